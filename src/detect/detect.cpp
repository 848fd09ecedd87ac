// The detector runs three machines over the bytes that lie outside 7-bit
// shift modes (the "fed" bytes):
//   EUC   A1-FE A1-FE; 8E A1-DF (A1-FE extended) unless no_kana; extended
//         also 8F A1-FE A1-FE and lone C1 bytes 80-9F.
//   DEC   (extended only) A1-FE then a byte whose low seven bits are 21-7E.
//   SJIS  single bytes A1-DF (unless no_kana); leads 81-9F, E0-EF (E0-FC
//         extended) then a trail 40-FC other than 7F.
// A machine that meets a byte it cannot take is out for the rest of the line,
// and so is one left inside a character at the end of the line.
//
// Every fed control byte (SO, SI, ESC) ends any character a machine is
// inside, and in a state other than 0 no machine is inside one.  So a line
// splits into runs of fed bytes between control bytes, each machine takes or
// rejects each run as a whole, and the runs can be checked one machine at a
// time.
#include "detect.h"

#include <cstring>

#include "../convert/blocks.h"
#include "escape.h"

namespace zuv {

namespace {

constexpr uint64_t highs = 0x8080808080808080ull;

#if !defined(__SSE2__)
constexpr uint64_t ones = 0x0101010101010101ull;

constexpr uint64_t has_zero(uint64_t w) {
    return (w - ones) & ~w & highs;
}
#endif

// The first SO, SI or ESC in [p, e), or e; `high` gathers the high bits of
// the bytes before it.
const uint8_t *find_control(const uint8_t *p, const uint8_t *e, uint64_t &high) {
#if defined(__SSE2__)
    block acc = _mm_setzero_si128();
    const auto control = [](block v) {
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, splat(SO)), _mm_cmpeq_epi8(v, splat(SI))),
            _mm_cmpeq_epi8(v, splat(ESC)));
    };
    while (e - p >= 16) {
        const block v = load_block(p);
        if (const uint32_t ctl = bits_of(control(v))) {
            // Only the bytes before the control byte count.
            const unsigned k = lowest_bit(ctl);
            if ((bits_of(v) & ((1u << k) - 1)) | bits_of(acc)) high |= 0x80;
            return p + k;
        }
        acc = _mm_or_si128(acc, v);
        p += 16;
    }
    if (bits_of(acc)) high |= 0x80;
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
#if defined(__SSE2__)
    while (e - p >= 16) {
        if (const uint32_t m = bits_of(_mm_cmpeq_epi8(load_block(p), splat(c))))
            return p + lowest_bit(m);
        p += 16;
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
#if defined(__SSE2__)
    while (e - p >= 64) {
        const block a = _mm_or_si128(load_block(p), load_block(p + 16));
        const block b = _mm_or_si128(load_block(p + 32), load_block(p + 48));
        if (bits_of(_mm_or_si128(a, b))) break;
        p += 64;
    }
    while (e - p >= 16 && !bits_of(load_block(p))) p += 16;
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

bool euc_takes(const uint8_t *p, const uint8_t *e, bool extended, bool no_kana) {
    const uint8_t *slow_end = p;
    while (p < e) {
        if (p >= slow_end) {
            p = skip_low(p, e);
#if defined(__SSE2__)
            // Blocks of low bytes and A1-FE pairs; a lead whose trail lies
            // past the block starts the next one.
            while (e - p >= 16) {
                const block v = load_block(p);
                const uint32_t high = bits_of(v);
                if (!high) { // back to the cheaper skip over low bytes
                    p = skip_low(p + 16, e);
                    continue;
                }
                const uint32_t pair = range_bits(v, 0xA1, 0xFE);
                if (high & ~pair) break;
                const uint32_t leads = pair_leads(pair);
                if (leads & ~(pair >> 1) & 0x7FFF) return false;
                p += (leads & 0x8000) ? 15 : 16;
            }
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

bool dec_takes(const uint8_t *p, const uint8_t *e) {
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

bool sjis_takes(const uint8_t *p, const uint8_t *e, bool extended, bool no_kana, bool &no_lead) {
    const int last_lead = extended ? 0xFC : 0xEF;
    const uint8_t *slow_end = p;
    while (p < e) {
        if (p >= slow_end) {
            p = skip_low(p, e);
#if defined(__SSE2__)
            // Blocks of low bytes, single-byte kana and pairs.  Every high
            // byte outside A1-DF leads a pair at a boundary.
            uint32_t any_leads = 0;
            while (e - p >= 16) {
                const block v = load_block(p);
                const uint32_t high = bits_of(v);
                if (!high) { // back to the cheaper skip over low bytes
                    p = skip_low(p + 16, e);
                    continue;
                }
                const uint32_t kana = range_bits(v, 0xA1, 0xDF);
                const uint32_t leads = pair_leads(high & ~kana);
                // The byte ranges are joined before taking their masks.
                const uint32_t lead_ok = bits_of(_mm_or_si128(in_range_block(v, 0x81, 0x9F),
                                                              in_range_block(v, 0xE0, last_lead)));
                const uint32_t trail_ok = bits_of(_mm_andnot_si128(_mm_cmpeq_epi8(v, splat(0x7F)),
                                                                   in_range_block(v, 0x40, 0xFC)));
                if (leads & ~lead_ok) return false;
                if (leads & ~(trail_ok >> 1) & 0x7FFF) return false;
                if (no_kana && (kana & ~(leads << 1))) return false;
                any_leads |= leads;
                p += (leads & 0x8000) ? 15 : 16;
            }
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

} // namespace

flags detect_wanted(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                    flags wanted) {
    flags r = 0;
    bool euc = wanted & CODE_EUC;
    bool dec = extended && (wanted & CODE_DEC);
    bool sjis = wanted & (CODE_SJIS | CODE_JIS8);
    bool no_lead = true;
    int s = *shift;
    const uint8_t *p = buf, *const e = buf + len;
    while (p < e) {
        if (s == 0) {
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
                s = 3;
                ++p;
                continue;
            }
            if (b == SI) {
                ++p;
                continue;
            }
        } else if (s == 3) {
            // Only SI matters; ESC is not looked at.
            p = find_byte(p, e, SI);
            if (p == e) break;
            ++p;
            s = 0;
            continue;
        } else {
            // Every byte is skipped until an ESC.
            p = find_byte(p, e, ESC);
            if (p == e) break;
        }
        // An ESC in state 0, 1, 2 or 4.  Past the end of the line it sees
        // line feeds, which no sequence contains.
        uint8_t tail[ESCAPE_LOOKAHEAD];
        const uint8_t *after = p + 1;
        if (size_t(e - after) < ESCAPE_LOOKAHEAD) {
            std::memset(tail, LF, sizeof tail);
            std::memcpy(tail, after, size_t(e - after));
            after = tail;
        }
        if (const escape_row *row = match_escape(after)) {
            s = row->detector_state;
            r |= CODE_JIS;
            p += row->length;
        } else {
            ++p; // fed as an ordinary byte, whatever the state
        }
    }
    *shift = s;
    if (euc) r |= CODE_EUC;
    if (dec) r |= CODE_DEC;
    if (sjis) {
        r |= CODE_SJIS;
        if (!no_kana && no_lead) r |= CODE_JIS8;
    }
    return r & (wanted | ~CANDIDATES);
}

flags detect_codes(const uint8_t *buf, size_t len, int extended, int no_kana, int *shift) {
    return detect_wanted(buf, len, extended != 0, no_kana != 0, shift, CANDIDATES);
}

bool check_line(check_state &c, const uint8_t *line, size_t len) {
    const flags r = detect_wanted(line, len, c.extended, false, &c.shift, c.word & CANDIDATES);
    c.word = fold_detect(c.word, r);
    return !((c.word & CODE_8BIT) && !(c.word & CANDIDATES));
}

} // namespace zuv
