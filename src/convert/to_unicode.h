// Legacy input to Unicode output, UTF-8 or UTF-16 (unicode_form.h):
// decoders with decode_text's signature that read the same byte structures
// as decoder::step, under the same shift states and candidate bits, and
// write each character's code point in a mapping profile.  A byte 80-FF in
// state 0 is read by read_high (high_read.h), as the legacy decoder reads
// it; the 7-bit states have rules of their own here (docs/performance.md,
// "One reader per output kind").
//
// The readings the WHATWG Encoding Standard defines follow its decoders,
// error rules included, in both profiles (the jis profile only maps cells
// through its own tables):
//   EUC-JP     an EUC reading without DEC, for bytes 80-FF in state 0;
//   Shift_JIS  a Shift_JIS reading (whatwg: 80 is U+0080, leads F0-F9 the
//              Private Use Area, FA-FC the IBM extensions; jis: F0-FC are
//              JIS X 0212 rows 0x21-0x3A);
//   ISO-2022-JP  the escapes, Roman (5C U+00A5, 7E U+203E), JIS X 0208
//              with its lead/trail rules (only 21-7E, a line feed
//              included, and a lead before ESC an error of its own),
//              katakana after ESC ( I (whatwg), the output flag that makes
//              two escapes in a row an error.
// An error gives one U+FFFD; where the standard puts an ASCII byte back,
// that byte is read again.  The other forms are read as decoder::step reads
// them, cell for cell, an invalid one giving U+FFFD: DEC Kanji (an EUC-like
// reading with DEC), 8-bit kana (JIS8 alone), SO ... SI kana, kana after
// ESC ( I in the jis profile, and the escapes zuv takes that the standard
// lacks (ESC & @ ESC $ B, ESC ( H, ESC $ ( D to JIS X 0212).  With no
// candidate bit, bytes 80-FF give U+FFFD.
//
// *shift holds the input state across chunks: a shift_state (roman after
// ESC ( J), plus SHIFT_AFTER_ESCAPE while the last thing read was an escape
// sequence.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "../base/escape.h"
#include "../base/shift.h"
#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "ascii_run.h"
#include "high_read.h"
#include "sjis.h"
#include "unicode_form.h"
#include "unicode_runs.h"
#include "utf8_common.h"

namespace zuv::ZUV_ARCH_NS {

// The longest look past a character's first byte: an escape sequence.
constexpr size_t TO_UNICODE_LOOKAHEAD = ESCAPE_LOOKAHEAD;

namespace utf8_impl {

template <unicode::profile P, unicode_form Form>
struct to_unicode : unicode_runs<P, Form> {
    using runs = unicode_runs<P, Form>;
    using runs::after_escape, runs::end, runs::enter, runs::f, runs::o, runs::origin, runs::set,
        runs::start, runs::state;
    using kind = unicode::source_kind;

    void put(char32_t cp) {
        state &= ~SHIFT_AFTER_ESCAPE;
        put_code_point<Form>(o, cp);
    }
    // A character of the n positions at p that may be above U+007F (which
    // ASCII output lacks, counting each with its offset); into the other
    // forms, put.
    ZUV_ALWAYS_INLINE void put_at(char32_t cp, const uint8_t *p, size_t n) {
        if constexpr (Form == unicode_form::ascii) {
            state &= ~SHIFT_AFTER_ESCAPE;
            put_scalar_at<Form>(o, cp, origin + size_t(p - start), n);
        } else {
            put(cp);
        }
    }
    // The invalid sequence of n positions at p; returns n, what its step
    // takes.
    size_t bad(const uint8_t *p, size_t n) {
        state &= ~SHIFT_AFTER_ESCAPE;
        const size_t real = size_t(end - p);
        put_replacement<Form>(o, origin + size_t(p - start), n < real ? n : real);
        return n;
    }
    // A code point from a table for the n positions at p, U+FFFD where it
    // has none; returns n.
    size_t put_or_bad(char32_t cp, const uint8_t *p, size_t n) {
        if (!cp) return bad(p, n);
        put_at(cp, p, n);
        return n;
    }
    size_t kana(int k, const uint8_t *p, size_t n) {
        return put_or_bad(unicode::kana_to_unicode(k), p, n);
    }
    // 7-bit text with escapes, the ISO-2022-JP decoder's own ground: an
    // escape it does not know, and SI, are errors there, and plain bytes
    // elsewhere.
    bool jis_text() const { return (f & CODE_JIS) && !(f & CODE_8BIT); }

    // One character at p; returns how many positions it took.  p[1] ..
    // p[TO_UNICODE_LOOKAHEAD] must be readable.
    size_t step(const uint8_t *p) {
        const int b = p[0];
        const shift_state sh = set();
        if (b == ESC &&
            sh != shift_state::so_kana) { // in SO kana, ESC is a plain byte, as for step
            if (const escape_row *row = match_escape(p + 1)) {
                // Two escapes in a row: an error, and the second still counts.
                if (after_escape()) bad(p, row->length);
                enter(row == &escape_table[4] ? shift_state::roman : row->decoder_state, true);
                f |= CODE_JIS;
                return row->length;
            }
            if (sh == shift_state::single && !jis_text()) {
                put(ESC);
                return 1;
            }
            return bad(p, 1); // the bytes after it are read again
        }
        switch (sh) {
        case shift_state::single:
        case shift_state::roman:
            if (b >= 0x80) return high(p);
            if (b == SO) {
                f |= CODE_JIS;
                enter(shift_state::so_kana);
                return 1;
            }
            if (b == SI && jis_text())
                bad(p, 1);
            else if (sh == shift_state::roman && (b == 0x5C || b == 0x7E))
                put_at(b == 0x5C ? 0xA5 : 0x203E, p, 1);
            else
                put(char32_t(b));
            return 1;
        case shift_state::x0208:
        case shift_state::x0212: {
            // A line feed too is an error here, as in encoding_rs.
            if (!in_range(b, 0x21, 0x7E)) return bad(p, 1);
            const int t = p[1];
            if (t == ESC) return bad(p, 1); // an error, and the escape is read
            if (!in_range(t, 0x21, 0x7E)) return bad(p, 2);
            return put_or_bad(sh == shift_state::x0208
                                  ? unicode::jis0208_to_unicode(P, b, t)
                                  : unicode::supplementary_to_unicode(P, kind::iso2022_jp, b, t),
                              p, 2);
        }
        case shift_state::so_kana:
            if (b == SI) {
                enter(shift_state::single);
                return 1;
            }
            return kana_byte(p);
        default: // esc_kana
            if (P == unicode::profile::jis) return kana_byte(p);
            return in_range(b, 0x21, 0x5F) ? kana(b, p, 1) : bad(p, 1);
        }
    }

    // A byte in a 7-bit kana state as step reads it: controls and space as
    // they are, 21-7E a kana value.
    size_t kana_byte(const uint8_t *p) {
        const int b = p[0];
        if (b <= 0x20 || b == 0x7F) {
            put(char32_t(b));
            return 1;
        }
        return b > 0x7F ? bad(p, 1) : kana(b, p, 1);
    }

    // A byte 80-FF in state 0, read as the legacy outputs read it
    // (high_read.h): its code point, or U+FFFD for the invalid sequence the
    // WHATWG decoders see there.
    size_t high(const uint8_t *p) {
        high_sink to{*this, p};
        return read_high(p, f, to);
    }

    // The Unicode side of read_high.
    struct high_sink {
        to_unicode &d;
        const uint8_t *p;
        ZUV_ALWAYS_INLINE size_t kanji(int r, int c, unsigned, unsigned bad) {
            if (bad) return d.bad(p, bad);
            return d.put_or_bad(unicode::jis0208_to_unicode(P, r, c), p, 2);
        }
        ZUV_ALWAYS_INLINE size_t kanji2_euc(int r, int c, unsigned) {
            return d.put_or_bad(unicode::supplementary_to_unicode(P, kind::euc_jp, r, c), p, 3);
        }
        ZUV_ALWAYS_INLINE size_t kanji2_dec(int r, int c, unsigned bad) {
            if (bad) return d.bad(p, bad);
            return d.put_or_bad(unicode::supplementary_to_unicode(P, kind::dec_kanji, r, c), p, 2);
        }
        // Shift_JIS's decoder: whatwg reads 80 as U+0080; a pair without a
        // code point reads an ASCII trail again.
        ZUV_ALWAYS_INLINE size_t sjis(jis_pair j, unsigned bad) {
            if (P == unicode::profile::whatwg && p[0] == 0x80) {
                d.put_at(0x80, p, 1);
                return 1;
            }
            if (bad) return d.bad(p, bad);
            const char32_t cp =
                j.supplementary
                    ? unicode::supplementary_to_unicode(P, kind::shift_jis, j.row, j.cell)
                    : unicode::jis0208_to_unicode(P, j.row, j.cell);
            if (!cp) return d.bad(p, p[1] < 0x80 ? 1 : 2);
            d.put_at(cp, p, 2);
            return 2;
        }
        ZUV_ALWAYS_INLINE size_t kana(int k, unsigned len, unsigned bad) {
            return bad ? d.bad(p, bad) : d.kana(k, p, len);
        }
        ZUV_ALWAYS_INLINE size_t stray(int, unsigned bad) { return d.bad(p, bad); }
        ZUV_ALWAYS_INLINE size_t byte(int) { return d.bad(p, 1); }
    };
};

} // namespace utf8_impl

} // namespace zuv::ZUV_ARCH_NS
