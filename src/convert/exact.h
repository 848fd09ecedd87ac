// Reading a text as exactly one named legacy form: where its next invalid
// sequence starts and how long it is, so that the arithmetic decoder takes
// the valid stretches and each invalid sequence becomes one replacement.
//
// The sequences, as the WHATWG decoders read them (a trail that does not
// fit is taken with its lead unless it is ASCII, which is read again):
//   EUC-JP     00-7F | A1-FE A1-FE | 8E A1-DF | 8F A1-FE A1-FE
//   Shift_JIS  00-7F | A1-DF | (81-9F E0-FC) (40-7E 80-FC)
//   DEC Kanji  00-7F | A1-FE A1-FE | A1-FE 21-7E
//   (in these three, ESC and SO are bytes of their own, not the start of a
//   shift: the decoder is handed them apart)
//   JIS        00-7F in single bytes; 21-7E 21-7E in a two-byte set, where
//              controls and space are single bytes; 21-5F after SO or
//              ESC ( I; the escape sequences of base/escape.h.  A byte above
//              7F is invalid in every set, but for JIS8's kana A1-DF in
//              single bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/codes.h"
#include "../base/escape.h"

namespace zuv {

struct invalid_span {
    size_t at, len; // len 0: none starts before the limit; `at` is where the next one would
    // Not invalid: ESC or SO in a form without escape sequences, which the
    // decoder would take for one; it is put out as the byte it is.
    bool control = false;
};

namespace exact_impl {

// An invalid lead followed by `next` (or the end): the trail goes with it
// unless it is ASCII.
inline size_t bad_lead(const uint8_t *p, size_t left) {
    return left >= 2 && p[1] >= 0x80 ? 2 : 1;
}

// The common case a table lookup at a time: ASCII, and the pairs (and for
// Shift_JIS the kana) that need no more look; where the first other byte
// is, which the machines below read.  Classes: 0 a byte of its own, 1 a
// lead of the simple pairs, 2 anything else.
struct fast_tables {
    uint8_t sjis[256], sjis_trail[256], euc[256], euc_trail[256];
};
constexpr fast_tables make_fast_tables() {
    fast_tables t{};
    for (int b = 0; b < 256; ++b) {
        t.sjis[b] = b == ESC || b == SO                                  ? 2
                    : b < 0x80 || in_range(b, 0xA1, 0xDF)                ? 0
                    : in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC) ? 1
                                                                         : 2;
        t.sjis_trail[b] = in_range(b, 0x40, 0x7E) || in_range(b, 0x80, 0xFC);
        t.euc[b] = b == ESC || b == SO ? 2 : b < 0x80 ? 0 : in_range(b, 0xA1, 0xFE) ? 1 : 2;
        t.euc_trail[b] = in_range(b, 0xA1, 0xFE);
    }
    return t;
}
inline constexpr fast_tables FAST = make_fast_tables();
static_assert(sizeof FAST.sjis == 256 && sizeof FAST.euc_trail == 256 && FAST.sjis[0xFD] == 2 &&
              FAST.euc[0x8E] == 2 && FAST.sjis[ESC] == 2 && FAST.euc[SO] == 2);

// How far [p, p + limit) goes in bytes of class 0 and class-1 leads with a
// trail the second table takes (which may lie up to p + n).
inline size_t fast_run(const uint8_t *cls, const uint8_t *trail, const uint8_t *p, size_t limit,
                       size_t n) {
    size_t i = 0;
    while (i < limit) {
        const uint8_t c = cls[p[i]];
        if (c == 0) {
            ++i;
        } else if (c == 1 && i + 1 < n && trail[p[i + 1]]) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

inline invalid_span euc(const uint8_t *p, size_t limit, size_t n) {
    size_t i = fast_run(FAST.euc, FAST.euc_trail, p, limit, n);
    while (i < limit) {
        const int b = p[i];
        if (b == ESC || b == SO) return {i, 1, true};
        const size_t left = n - i;
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int t = left >= 2 ? p[i + 1] : -1;
        if (b == 0x8E) {
            if (!in_range(t, 0xA1, 0xDF)) return {i, bad_lead(p + i, left)};
            i += 2;
        } else if (b == 0x8F) {
            if (!in_range(t, 0xA1, 0xFE)) return {i, bad_lead(p + i, left)};
            if (left < 3 || !in_range(p[i + 2], 0xA1, 0xFE))
                return {i, left >= 3 && p[i + 2] >= 0x80 ? 3u : 2u};
            i += 3;
        } else if (in_range(b, 0xA1, 0xFE)) {
            if (!in_range(t, 0xA1, 0xFE)) return {i, bad_lead(p + i, left)};
            i += 2;
        } else {
            return {i, 1};
        }
    }
    return {i, 0};
}

inline invalid_span sjis(const uint8_t *p, size_t limit, size_t n) {
    size_t i = fast_run(FAST.sjis, FAST.sjis_trail, p, limit, n);
    while (i < limit) {
        const int b = p[i];
        if (b == ESC || b == SO) return {i, 1, true};
        if (b < 0x80 || in_range(b, 0xA1, 0xDF)) {
            ++i;
            continue;
        }
        const size_t left = n - i;
        if (!in_range(b, 0x81, 0x9F) && !in_range(b, 0xE0, 0xFC)) return {i, 1};
        const int t = left >= 2 ? p[i + 1] : -1;
        if (!in_range(t, 0x40, 0x7E) && !in_range(t, 0x80, 0xFC)) return {i, bad_lead(p + i, left)};
        i += 2;
    }
    return {i, 0};
}

inline invalid_span dec(const uint8_t *p, size_t limit, size_t n) {
    size_t i = 0;
    while (i < limit) {
        const int b = p[i];
        if (b == ESC || b == SO) return {i, 1, true};
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int t = n - i >= 2 ? p[i + 1] : -1;
        if (!in_range(b, 0xA1, 0xFE)) return {i, 1};
        if (!in_range(t, 0xA1, 0xFE) && !in_range(t, 0x21, 0x7E))
            return {i, bad_lead(p + i, n - i)};
        i += 2;
    }
    return {i, 0};
}

// `shift` runs on from call to call as the decoder's does.
inline invalid_span jis(const uint8_t *p, size_t limit, size_t n, shift_state &shift, bool kana8) {
    size_t i = 0;
    while (i < limit) {
        const int b = p[i];
        const size_t left = n - i;
        if (b >= 0x80) {
            if (!kana8 || shift != shift_state::single || !in_range(b, 0xA1, 0xDF)) return {i, 1};
            ++i;
            continue;
        }
        if (b == ESC && shift != shift_state::so_kana) {
            // Matched on a copy: the text may end within the lookahead.
            uint8_t after[ESCAPE_LOOKAHEAD] = {};
            for (size_t k = 0; k < ESCAPE_LOOKAHEAD && k + 1 < left; ++k) after[k] = p[i + 1 + k];
            if (const escape_row *e = match_escape(after)) {
                shift = e->decoder_state;
                i += e->length;
                continue;
            }
        }
        switch (shift) {
        case shift_state::single:
            if (b == SO) shift = shift_state::so_kana;
            ++i;
            break;
        case shift_state::x0208:
        case shift_state::x0212:
            if (b <= 0x20 || b == 0x7F) {
                ++i;
            } else if (left >= 2 && in_range(p[i + 1], 0x21, 0x7E)) {
                i += 2;
            } else {
                return {i, 1};
            }
            break;
        default: // kana after SO or ESC ( I
            if (b == SI && shift == shift_state::so_kana)
                shift = shift_state::single;
            else if (in_range(b, 0x60, 0x7E))
                return {i, 1};
            ++i;
            break;
        }
    }
    return {i, 0};
}

} // namespace exact_impl

// The first invalid sequence that starts before p + limit in [p, p + n),
// read as the form `code` (CODE_EUC, CODE_SJIS, CODE_DEC, CODE_JIS or
// CODE_JIS8); nothing past p + n is read.  `shift` is the JIS shift state where the scan stops.
inline invalid_span find_invalid(int code, const uint8_t *p, size_t limit, size_t n,
                                 shift_state &shift) {
    switch (code) {
    case CODE_EUC: return exact_impl::euc(p, limit, n);
    case CODE_SJIS: return exact_impl::sjis(p, limit, n);
    case CODE_DEC: return exact_impl::dec(p, limit, n);
    default: return exact_impl::jis(p, limit, n, shift, code == CODE_JIS8);
    }
}

} // namespace zuv

namespace zuv {

// The first ESC or SO before p + limit, as find_invalid gives a control
// byte, for a reading whose sequences another machine checks.
inline invalid_span find_control(const uint8_t *p, size_t limit) {
    const void *esc = std::memchr(p, ESC, limit);
    const size_t e = esc ? size_t(static_cast<const uint8_t *>(esc) - p) : limit;
    const void *so = std::memchr(p, SO, e);
    const size_t k = so ? size_t(static_cast<const uint8_t *>(so) - p) : e;
    return k < limit ? invalid_span{k, 1, true} : invalid_span{limit, 0};
}

// The same for ASCII: the first byte above 0x7F (invalid) or ESC or SO
// (a control) before p + limit.
inline invalid_span find_high(const uint8_t *p, size_t limit) {
    for (size_t k = 0; k < limit; ++k) {
        if (p[k] >= 0x80) return {k, 1};
        if (p[k] == ESC || p[k] == SO) return {k, 1, true};
    }
    return {limit, 0};
}

// How many invalid sequences [p, p + n) holds read as the form `code`,
// counting no further than `most` (the count then is most + 1).  Without
// `extended`, as detection reads without it, the Shift_JIS user-defined
// leads F0-FC and EUC-JP's SS3 count as invalid too, and with `no_kana`
// the single-byte kana of Shift_JIS and JIS8.
inline size_t count_invalid(int code, const uint8_t *p, size_t n, size_t most, bool extended,
                            bool no_kana = false) {
    size_t bad = 0;
    if (no_kana && code == CODE_JIS8) // its 8-bit kana are all it has
        for (size_t i = 0; i < n; ++i)
            if (in_range(p[i], 0xA1, 0xDF) && ++bad > most) return bad;
    shift_state shift = shift_state::single;
    for (size_t i = 0; i < n;) {
        const invalid_span s = find_invalid(code, p + i, n - i, n - i, shift);
        if ((!extended || no_kana) && (code == CODE_SJIS || code == CODE_EUC)) {
            // The leads the reading without the extended codes refuses, a
            // valid sequence at a time.
            for (size_t k = i, e = i + s.at; k < e;) {
                const uint8_t b = p[k];
                if (b < 0x80 || (code == CODE_SJIS && in_range(b, 0xA1, 0xDF))) {
                    if (no_kana && b >= 0x80 && ++bad > most) return bad;
                    ++k;
                    continue;
                }
                if (!extended && ((code == CODE_SJIS && b >= 0xF0) || b == 0x8F)) {
                    if (++bad > most) return bad;
                }
                k += b == 0x8F ? 3 : 2;
            }
        }
        if (!s.len) break;
        if (!s.control && ++bad > most) break;
        i += s.at + s.len;
    }
    return bad;
}

} // namespace zuv
