// The detector's scans, built once for each block width (arch.h): the
// machines over runs of fed bytes, and the search for control bytes.
#pragma once

#include <cstring>

#include "../base/codes.h"
#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/block_ops.h"

namespace zuv::ZUV_ARCH_NS {

#if ZUV_SIMD
using vec = block_ops<ZUV_VEC>;
#endif

constexpr uint64_t highs = 0x8080808080808080ull;

#if !ZUV_SIMD
constexpr uint64_t ones = 0x0101010101010101ull;

constexpr uint64_t has_zero(uint64_t w) {
    return (w - ones) & ~w & highs;
}
#endif

// The first SO, SI or ESC in [p, e), or e; `high` gathers the high bits of
// the bytes before it.
#if ZUV_SIMD
// FF at SO, SI and ESC.
inline vec::block control_bytes(vec::block v) {
    using V = vec;
    // SO and SI differ only in bit 0.
    return V::or_(V::eq(V::and_(v, V::splat(0xFE)), V::splat(SO)), V::eq(v, V::splat(ESC)));
}
#endif

inline const uint8_t *find_control(const uint8_t *p, const uint8_t *e, uint64_t &high) {
#if ZUV_SIMD
    using V = vec;
    V::block acc = V::zero();
    // Two blocks a turn while neither holds a control byte.
    while (size_t(e - p) >= 2 * V::N) {
        const V::block a = V::load(p), b = V::load(p + V::N);
        if (V::bits(V::or_(control_bytes(a), control_bytes(b)))) break;
        acc = V::or_(acc, V::or_(a, b));
        p += 2 * V::N;
    }
    while (size_t(e - p) >= V::N) {
        const V::block v = V::load(p);
        if (const V::mask c = V::bits(control_bytes(v))) {
            // Only the bytes before the control byte count.
            const unsigned k = lowest_bit(c);
            if ((V::bits(v) & ((V::mask(1) << k) - 1)) | V::bits(acc)) high |= 0x80;
            return p + k;
        }
        acc = V::or_(acc, v);
        p += V::N;
    }
    if (V::bits(acc)) high |= 0x80;
#else
    while (e - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t ctl = has_zero((w & ~ones) ^ (0x0E * ones)) | has_zero(w ^ (0x1B * ones));
        if (ctl) break;
        high |= w;
        p += 8;
    }
#endif
    for (; p < e; ++p) {
        const uint8_t b = *p;
        if (b == SO || b == SI || b == ESC) return p;
        high |= b;
    }
    return e;
}

// The first byte c in [p, e), or e.  Runs between escape sequences are often
// a few bytes long, which a call to memchr costs more than.
inline const uint8_t *find_byte(const uint8_t *p, const uint8_t *e, uint8_t c) {
#if ZUV_SIMD
    using V = vec;
    while (size_t(e - p) >= V::N) {
        if (const V::mask m = V::bits(V::eq(V::load(p), V::splat(c)))) return p + lowest_bit(m);
        p += V::N;
    }
    for (; p < e; ++p)
        if (*p == c) return p;
    return e;
#else
    const void *q = std::memchr(p, c, size_t(e - p));
    return q ? static_cast<const uint8_t *>(q) : e;
#endif
}

// The first position from p on that may hold a high byte: whole blocks of
// bytes below 0x80 are skipped.
inline const uint8_t *skip_low(const uint8_t *p, const uint8_t *e) {
#if ZUV_SIMD
    using V = vec;
    constexpr unsigned N = V::N;
    while (size_t(e - p) >= 4 * N) {
        const V::block a = V::or_(V::load(p), V::load(p + N));
        const V::block b = V::or_(V::load(p + 2 * N), V::load(p + 3 * N));
        if (V::bits(V::or_(a, b))) break;
        p += 4 * N;
    }
    while (size_t(e - p) >= N && !V::bits(V::load(p))) p += N;
#else
    while (e - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & highs) break;
        p += 8;
    }
#endif
    return p;
}

inline bool euc_takes(const uint8_t *p, const uint8_t *e, bool extended, bool no_kana) {
    const uint8_t *slow_end = p;
    while (p < e) {
        if (p >= slow_end) {
            p = skip_low(p, e);
#if ZUV_SIMD
            // Blocks of low bytes and A1-FE pairs, at a fixed stride so that
            // the loads do not wait for the masks: a lead at a block's end
            // carries into the next block, whose first byte is its trail.
            using V = vec;
            using M = V::mask;
            constexpr unsigned N = V::N;
            M carry = 0;
            while (size_t(e - p) >= N) {
                const V::block v = V::load(p);
                const M high = V::bits(v);
                if (!high) { // back to the cheaper skip over low bytes
                    if (carry) return false;
                    p = skip_low(p + N, e);
                    continue;
                }
                const M pair = V::range_bits(v, 0xA1, 0xFE);
                if (high & ~pair) break;
                if (carry & ~pair) return false;
                const M leads = pair_leads<V>(pair & ~carry);
                if (leads & ~(pair >> 1) & (V::FULL >> 1)) return false;
                carry = leads >> (N - 1);
                p += N;
            }
            p -= carry; // the byte code below takes that pair
#endif
            // Anything else one byte at a time, for a block's length.
            slow_end = p + 16;
            if (p == e) break;
        }
        const uint8_t b = *p++;
        if (b < 0x80) continue;
        if (in_range(b, 0xA1, 0xFE)) {
            if (p == e || !in_range(*p, 0xA1, 0xFE)) return false;
            ++p;
        } else if (b == 0x8E && !no_kana) {
            if (p == e || !in_range(*p, 0xA1, extended ? 0xFE : 0xDF)) return false;
            ++p;
        } else if (!extended) {
            return false;
        } else if (b == 0x8F) {
            if (e - p < 2 || !in_range(p[0], 0xA1, 0xFE) || !in_range(p[1], 0xA1, 0xFE))
                return false;
            p += 2;
        } else if (b > 0x9F) { // A0 or FF; other C1 bytes are tolerated
            return false;
        }
    }
    return true;
}

inline bool dec_takes(const uint8_t *p, const uint8_t *e) {
    const uint8_t *slow_end = p;
    while (p < e) {
        if (p >= slow_end) {
            p = skip_low(p, e);
            slow_end = p + 16;
            if (p == e) break;
        }
        const uint8_t b = *p++;
        if (in_range(b, 0xA1, 0xFE)) {
            if (p == e || !in_range(*p & 0x7F, 0x21, 0x7E)) return false;
            ++p;
        } else if (b == 0xA0 || b == 0xFF) {
            return false;
        }
    }
    return true;
}

inline bool sjis_takes(const uint8_t *p, const uint8_t *e, bool extended, bool no_kana,
                       bool &no_lead) {
    const int last_lead = extended ? 0xFC : 0xEF;
    const uint8_t *slow_end = p;
    while (p < e) {
        if (p >= slow_end) {
            p = skip_low(p, e);
#if ZUV_SIMD
            // Blocks of low bytes, single-byte kana and pairs.  Every high
            // byte outside A1-DF leads a pair at a boundary.  A fixed
            // stride, as for EUC: a lead at a block's end carries into the
            // next block, whose first byte is its trail.
            using V = vec;
            using M = V::mask;
            constexpr unsigned N = V::N;
            M any_leads = 0, carry = 0;
            while (size_t(e - p) >= N) {
                const V::block v = V::load(p);
                const M high = V::bits(v);
                if (!high) { // back to the cheaper skip over low bytes
                    if (carry && (!in_range(*p, 0x40, 0xFC) || *p == 0x7F)) return false;
                    carry = 0;
                    p = skip_low(p + N, e);
                    continue;
                }
                const M kana = V::range_bits(v, 0xA1, 0xDF);
                const M leads = pair_leads<V>(high & ~kana & ~carry);
                // The byte ranges are joined before taking their masks.
                const M lead_ok =
                    V::bits(V::or_(V::in_range(v, 0x81, 0x9F), V::in_range(v, 0xE0, last_lead)));
                const M trail_ok =
                    V::bits(V::andnot(V::eq(v, V::splat(0x7F)), V::in_range(v, 0x40, 0xFC)));
                if (leads & ~lead_ok) return false;
                if (((leads << 1) | carry) & ~trail_ok & V::FULL) return false;
                if (no_kana && (kana & ~((leads << 1) | carry))) return false;
                any_leads |= leads;
                carry = leads >> (N - 1);
                p += N;
            }
            p -= carry; // the byte code below takes that pair
            // Only looked at when the text is taken, so once per stretch.
            if (any_leads) no_lead = false;
#endif
            slow_end = p + 16;
            if (p == e) break;
        }
        const uint8_t b = *p++;
        if (b < 0x80) continue;
        if (in_range(b, 0xA1, 0xDF)) {
            if (no_kana) return false;
        } else if (b == 0x80 || b == 0xA0 || b > last_lead) {
            return false;
        } else {
            no_lead = false;
            if (p == e || !in_range(*p, 0x40, 0xFC) || *p == 0x7F) return false;
            ++p;
        }
    }
    return true;
}

// What the loop of scan_line does for 7-bit text in shift states other than
// 3, a block at a time: escape sequences and the stretches between them.
// Stops at a stretch of state 0 with a high byte, at SO, and before the last
// block, where the loop takes over: up to there every run of fed bytes held
// only low bytes, which the machines take whatever they are.  SI in state 0
// only ends a run, which matters to the machines alone.
inline const uint8_t *scan_escapes(const uint8_t *p, const uint8_t *e, shift_state &s, flags &r) {
#if ZUV_SIMD
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    // Escapes at the end of a block look past it.
    while (s != shift_state::so_kana && size_t(e - p) >= N + ESCAPE_LOOKAHEAD) {
        const V::block v = V::load(p);
        const M esc = V::bits(V::eq(v, V::splat(ESC)));
        const M so = V::bits(V::eq(v, V::splat(SO)));
        const M high = V::bits(v);
        if (!(high | so)) {
            // Only 7-bit bytes and no SO: what the escapes do in between
            // changes nothing but the state, which the last one decides.  (A
            // sequence can hold an ESC only as ESC & @ ESC $ B, whose inner
            // ESC $ B leaves the same state and the same end.)
            if (!esc) {
                p += N;
                continue;
            }
            const unsigned j = highest_bit(esc);
            if (const escape_row *row = match_escape(p + j + 1)) {
                s = row->detector_state;
                r |= CODE_JIS;
                p += j + row->length > N ? j + row->length : N;
                continue;
            }
        }
        unsigned i = 0;
        for (;;) {
            const M from = (V::FULL >> i) << i;
            if (s == shift_state::single) {
                const unsigned t = lowest_bit(((esc | so) & from) | (M(1) << N));
                if (high & from & ((M(1) << t) - 1)) return p + i;
                if (t < N && ((so >> t) & 1)) return p + t;
                i = t;
            } else {
                i = lowest_bit((esc & from) | (M(1) << N));
            }
            if (i == N) {
                p += N;
                break;
            }
            // An ESC at i; one that starts no sequence is an ordinary byte.
            if (const escape_row *row = match_escape(p + i + 1)) {
                s = row->detector_state;
                r |= CODE_JIS;
                i += row->length;
            } else {
                ++i;
            }
            if (i >= N) {
                p += i;
                break;
            }
        }
    }
#else
    (void)e, (void)s, (void)r;
#endif
    return p;
}

// The sequence that the ESC at x, before e, starts, or nullptr.  Past the
// end of the line it sees line feeds, which no sequence contains.
inline const escape_row *escape_before(const uint8_t *x, const uint8_t *e) {
    uint8_t tail[ESCAPE_LOOKAHEAD];
    const uint8_t *after = x + 1;
    if (size_t(e - after) < ESCAPE_LOOKAHEAD) {
        std::memset(tail, LF, sizeof tail);
        std::memcpy(tail, after, size_t(e - after));
        after = tail;
    }
    return match_escape(after);
}

// Text of 7-bit bytes without SO, from a state other than 3: every run of
// fed bytes holds only low bytes, which the machines take whatever they are,
// and only the escape sequences move the state, to that of the last one.  A
// sequence holds an ESC only as ESC & @ ESC $ B, whose inner ESC $ B leaves
// the same state, and any other ESC is an ordinary byte: the last ESC that
// starts a sequence decides.  Returns false, having changed nothing, when
// the text holds a high byte or SO.  Reads only [p, e).
inline bool seven_bit_text(const uint8_t *p, const uint8_t *e, shift_state &s, flags &r) {
#if ZUV_SIMD
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    // Text shorter than a block goes the usual way.
    if (size_t(e - p) < N) return false;
    const auto escapes = [](V::block v) { return V::bits(V::eq(v, V::splat(ESC))); };
    const auto stops = [](V::block v) { return V::bits(V::or_(v, V::eq(v, V::splat(SO)))); };
    const uint8_t *q = p;
    const uint8_t *esc_end = nullptr; // the end of the last blocks seen with an ESC
    while (size_t(e - q) >= 2 * N) {
        const V::block a = V::load(q), b = V::load(q + N);
        const V::block so = V::or_(V::eq(a, V::splat(SO)), V::eq(b, V::splat(SO)));
        if (V::bits(V::or_(V::or_(a, b), so))) return false;
        if (V::bits(V::or_(V::eq(a, V::splat(ESC)), V::eq(b, V::splat(ESC))))) esc_end = q + 2 * N;
        q += 2 * N;
    }
    // The rest in a block or two, the last ending at e.
    if (size_t(e - q) >= N) {
        const V::block v = V::load(q);
        if (stops(v)) return false;
        if (escapes(v)) esc_end = q + N;
    }
    const V::block v = V::load(e - N);
    if (stops(v)) return false;
    if (escapes(v)) esc_end = e;
    // The ESCs from the last back, a block at a time.
    const escape_row *row = nullptr;
    for (const uint8_t *x = esc_end; !row && x && x > p;) {
        const uint8_t *b = size_t(x - p) >= N ? x - N : p;
        M m = escapes(V::load(b)) & ((M(1) << (x - b)) - 1);
        while (m && !row) {
            const unsigned j = highest_bit(m);
            row = escape_before(b + j, e);
            m &= ~(M(1) << j);
        }
        x = b;
    }
    if (row) {
        s = row->detector_state;
        r |= CODE_JIS;
    }
    return true;
#else
    (void)p, (void)e, (void)s, (void)r;
    return false;
#endif
}

inline flags scan_line(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                       flags wanted) {
    flags r = 0;
    bool euc = wanted & CODE_EUC;
    bool dec = extended && (wanted & CODE_DEC);
    bool sjis = wanted & (CODE_SJIS | CODE_JIS8);
    bool no_lead = true;
    shift_state s = shift_of(*shift);
    const uint8_t *p = buf, *const e = buf + len;
    if (s != shift_state::so_kana && seven_bit_text(p, e, s, r)) p = e;
    while (p < e) {
        p = scan_escapes(p, e, s, r);
        if (s == shift_state::single) {
            uint64_t high = 0;
            const uint8_t *run = p;
            p = find_control(p, e, high);
            if (high & highs) {
                r |= CODE_8BIT;
                if (euc) euc = euc_takes(run, p, extended, no_kana);
                if (dec) dec = dec_takes(run, p);
                if (sjis) sjis = sjis_takes(run, p, extended, no_kana, no_lead);
            }
            if (p == e) break;
            // A control byte in state 0 is fed, which only ends characters:
            // the run just checked already accounts for that.
            const uint8_t b = *p;
            if (b == SO) {
                r |= CODE_JIS;
                s = shift_state::so_kana;
                ++p;
                continue;
            }
            if (b == SI) {
                ++p;
                continue;
            }
        } else if (s == shift_state::so_kana) {
            // Only SI matters; ESC is not looked at.
            p = find_byte(p, e, SI);
            if (p == e) break;
            ++p;
            s = shift_state::single;
            continue;
        } else {
            // Every byte is skipped until an ESC.
            p = find_byte(p, e, ESC);
            if (p == e) break;
        }
        // An ESC in state 0, 1, 2 or 4.
        if (const escape_row *row = escape_before(p, e)) {
            s = row->detector_state;
            r |= CODE_JIS;
            p += row->length;
        } else {
            ++p; // fed as an ordinary byte, whatever the state
        }
    }
    *shift = shift_int(s);
    if (euc) r |= CODE_EUC;
    if (dec) r |= CODE_DEC;
    if (sjis) {
        r |= CODE_SJIS;
        if (!no_kana && no_lead) r |= CODE_JIS8;
    }
    return r & (wanted | ~CANDIDATES);
}

} // namespace zuv::ZUV_ARCH_NS
