// Legacy input to UTF-8 output: decoders with decode_text's signature that
// read the same byte structures as decoder::step, under the same shift
// states and candidate bits, and write each character's code point in a
// mapping profile.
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
// *shift holds the input state across chunks: 0-4 as in escape.h, 5 Roman
// (after ESC ( J), plus SHIFT_AFTER_ESCAPE while the last thing read was an
// escape sequence.
#pragma once

#include <cstddef>
#include <cstring>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "ascii_run.h"
#include "sjis.h"
#include "utf8_common.h"
#if defined(ZUV_UNICODE_BLOCKS)
#include "unicode_blocks.h"
#include "whole_store.h"
#endif

namespace zuv::ZUV_ARCH_NS {

constexpr int SHIFT_ROMAN = 5;
constexpr int SHIFT_AFTER_ESCAPE = 0x10;
// The longest look past a character's first byte: an escape sequence.
constexpr size_t TO_UTF8_LOOKAHEAD = ESCAPE_LOOKAHEAD;

namespace utf8_impl {

inline void put_utf8(out_ctx &o, char32_t cp) {
    o.cur += unicode::encode_utf8(cp, o.cur);
}

// A code point in UTF-8, or (Wide) in UTF-16: a surrogate pair above U+FFFF.
template <bool Wide>
inline void put_code_point(out_ctx &o, char32_t cp) {
    if constexpr (!Wide) {
        put_utf8(o, cp);
    } else if (cp < 0x10000) {
        o.cur = put_unit(o.cur, cp);
    } else {
        o.cur = put_unit(o.cur, 0xD7C0 + (cp >> 10));
        o.cur = put_unit(o.cur, 0xDC00 | (cp & 0x3FF));
    }
}

// Writes U+FFFD for the invalid sequence of `len` bytes at chunk offset
// `at`, or stops.
template <bool Wide = false>
inline void put_replacement(out_ctx &o, size_t at, size_t len) {
    if (zuv::detail::note_replaced(o, at, len)) put_code_point<Wide>(o, 0xFFFD);
}

// Wide: the same characters as UTF-16 code units (the library's internal
// output for hosts whose strings are UTF-16 or UCS-2).
template <unicode::profile P, bool Wide = false>
struct to_utf8 {
    out_ctx &o;
    flags f;
    int state;
    // Chunk offsets of positions: origin + (p - start); the text's bytes
    // end at `end` (the last positions are read from a padded copy).
    const uint8_t *start;
    size_t origin;
    const uint8_t *end;
    // Blocks that start before it may store past o.cur what the characters
    // after them write over (unicode_blocks.h; whole_store_limit).
    const uint8_t *whole_until = nullptr;

    using kind = unicode::source_kind;

    void put(char32_t cp) {
        state &= ~SHIFT_AFTER_ESCAPE;
        put_code_point<Wide>(o, cp);
    }
    // The invalid sequence of n positions at p; returns n, what its step
    // takes.
    size_t bad(const uint8_t *p, size_t n) {
        state &= ~SHIFT_AFTER_ESCAPE;
        const size_t real = size_t(end - p);
        put_replacement<Wide>(o, origin + size_t(p - start), n < real ? n : real);
        return n;
    }
    // A code point from a table for the n positions at p, U+FFFD where it
    // has none; returns n.
    size_t put_or_bad(char32_t cp, const uint8_t *p, size_t n) {
        if (!cp) return bad(p, n);
        put(cp);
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
    // p[TO_UTF8_LOOKAHEAD] must be readable.
    size_t step(const uint8_t *p) {
        const int b = p[0];
        const int sh = state & ~SHIFT_AFTER_ESCAPE;
        if (b == ESC && sh != 3) { // in SO kana, ESC is a plain byte, as for step
            if (const escape_row *row = match_escape(p + 1)) {
                // Two escapes in a row: an error, and the second still counts.
                if (state & SHIFT_AFTER_ESCAPE) bad(p, row->length);
                state = (row == &escape_table[4] ? SHIFT_ROMAN : shift_int(row->decoder_state)) |
                        SHIFT_AFTER_ESCAPE;
                f |= CODE_JIS;
                return row->length;
            }
            if (sh == 0 && !jis_text()) {
                put(ESC);
                return 1;
            }
            return bad(p, 1); // the bytes after it are read again
        }
        switch (sh) {
        case 0:
        case SHIFT_ROMAN:
            if (b >= 0x80) return high(p);
            if (b == SO) {
                f |= CODE_JIS;
                state = 3;
                return 1;
            }
            if (b == SI && jis_text())
                bad(p, 1);
            else if (sh == SHIFT_ROMAN && (b == 0x5C || b == 0x7E))
                put(b == 0x5C ? 0xA5 : 0x203E);
            else
                put(char32_t(b));
            return 1;
        case 1:
        case 2: {
            // A line feed too is an error here, as in encoding_rs.
            if (!in_range(b, 0x21, 0x7E)) return bad(p, 1);
            const int t = p[1];
            if (t == ESC) return bad(p, 1); // an error, and the escape is read
            if (!in_range(t, 0x21, 0x7E)) return bad(p, 2);
            return put_or_bad(sh == 1
                                  ? unicode::jis0208_to_unicode(P, b, t)
                                  : unicode::supplementary_to_unicode(P, kind::iso2022_jp, b, t),
                              p, 2);
        }
        case 3:
            if (b == SI) {
                state = 0;
                return 1;
            }
            return kana_byte(p);
        default: // 4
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

    // The commonest characters, read as step reads them, from p while
    // p < stop (p[1] readable): in JIS text the JIS X 0208 pairs, the ASCII
    // and the escapes between them; in state 0
    // ASCII but ESC, SO and SI, and in Shift_JIS text the kana and the pairs
    // of leads 81-9F and E0-EF, in EUC-JP text (without DEC) the JIS X 0208
    // pairs and the 8E kana.  Stops before anything else and before a cell
    // without a code point, for step to read; returns where it stopped.
    const uint8_t *plain_run(const uint8_t *p, const uint8_t *const stop) {
        const uint8_t *const from = p;
        const int sh = state & ~SHIFT_AFTER_ESCAPE;
        const std::uint16_t *const cells = P == unicode::profile::whatwg
                                               ? unicode::detail::whatwg_jis0208
                                               : unicode::detail::jis_jis0208;
        uint8_t *out = o.cur;
        if (sh == 1 ||
            (sh == 0 && (f & CODE_JIS) && (*p == ESC || !(f & (CODE_EUC | CODE_SJIS))))) {
            // JIS text: the pairs after ESC $ B, the ASCII after ESC ( B, and
            // those two escapes between them, each only after a character
            // (two escapes in a row are an error, which step reads).
            int s = sh;
            bool after_char = !(state & SHIFT_AFTER_ESCAPE);
            for (;;) {
                const uint8_t *const run_from = p;
                if (s == 1) {
                    while (p < stop) {
                        const unsigned b = p[0] - 0x21u, t = p[1] - 0x21u;
                        if (b >= 94 || t >= 94) break;
                        const char32_t cp = cells[b * 94 + t];
                        if (!cp) break;
                        out = put_cell(cp, out);
                        p += 2;
                    }
                } else {
                    p = ascii_run(p, stop, out);
                }
                if (p != run_from) after_char = true;
                if (!after_char || stop - p < 3 || p[0] != ESC || p[2] != 'B') break;
                if (s == 1 && p[1] == '(')
                    s = 0;
                else if (s == 0 && p[1] == '$')
                    s = 1;
                else
                    break;
                p += 3;
                after_char = false;
            }
            if (p != from) {
                state = s | (after_char ? 0 : SHIFT_AFTER_ESCAPE);
                o.cur = out;
            }
            return p;
        }
        if (sh == 0 && (f & EUC_LIKE) == CODE_EUC) {
            while (p < stop) {
#if defined(ZUV_UNICODE_BLOCKS)
                if (const size_t n = block<unicode_blocks::form::euc_jp>(p, stop, out, cells)) {
                    p += n;
                    continue;
                }
#endif
                const int b = p[0];
                if (b < 0x80) {
                    if (!ascii::plain<true>(b)) break;
                    p = ascii_run(p, stop, out);
                    continue;
                }
                const unsigned r = b - 0xA1u, c = p[1] - 0xA1u;
                if (r < 94 && c < 94) {
                    const char32_t cp = cells[r * 94 + c];
                    if (!cp) break;
                    out = put_cell(cp, out);
                } else if (b == 0x8E && c < 0x3F) {
                    out = put_kana(c, out);
                } else {
                    break;
                }
                p += 2;
            }
        } else if (sh == 0 && !(f & EUC_LIKE) && (f & CODE_SJIS)) {
            while (p < stop) {
#if defined(ZUV_UNICODE_BLOCKS)
                if (const size_t n = block<unicode_blocks::form::shift_jis>(p, stop, out, cells)) {
                    p += n;
                    continue;
                }
#endif
                const int b = p[0];
                if (b < 0x80) {
                    if (!ascii::plain<true>(b)) break;
                    p = ascii_run(p, stop, out);
                    continue;
                }
                if (in_range(b, 0xA1, 0xDF)) {
                    out = put_kana(unsigned(b - 0xA1), out);
                    ++p;
                    continue;
                }
                // Rows 0x21-0x7E: leads 81-9F and E0-EF, trails 40-7E and 80-FC.
                const unsigned lead = b < 0xA0 ? b - 0x81u : b - 0xC1u;
                const int t = p[1];
                const unsigned trail = t < 0x7F ? t - 0x40u : t - 0x41u;
                if (lead >= 47 || trail >= 188 || t == 0x7F) break;
                const char32_t cp = cells[lead * 188 + trail];
                if (!cp) break;
                f &= ~CODE_JIS8;
                out = put_cell(cp, out);
                p += 2;
            }
        }
        if (p != from) {
            state = sh; // a character came after the escape
            o.cur = out;
        }
        return p;
    }

#if defined(ZUV_UNICODE_BLOCKS)
    // The block at p read whole (unicode_blocks.h), when 32 bytes are left
    // before stop; returns the bytes it took, 0 for none.  A Shift_JIS pair
    // rules out JIS8.
    template <unicode_blocks::form F>
    ZUV_ALWAYS_INLINE size_t block(const uint8_t *p, const uint8_t *stop, uint8_t *&out,
                                   const std::uint16_t *cells) {
        if (stop - p < 32) return 0;
        bool pairs = false;
        const size_t n =
            unicode_blocks::read_block<F, Wide>(p, out, p + 32 <= whole_until, cells, pairs);
        if (F == unicode_blocks::form::shift_jis && pairs) f &= ~CODE_JIS8;
        return n;
    }
#endif

    ZUV_ALWAYS_INLINE static const uint8_t *ascii_run(const uint8_t *p, const uint8_t *stop,
                                                      uint8_t *&out) {
        if constexpr (Wide)
            return ascii::widen<true>(p, stop, out);
        else
            return ascii::copy<true>(p, stop, out);
    }
    // A cell's code point, U+0080 and above, in two or three bytes.
    static uint8_t *put_cell(char32_t cp, uint8_t *out) {
        if constexpr (Wide) return put_unit(out, cp);
        if (cp < 0x800) {
            out[0] = uint8_t(0xC0 | cp >> 6);
            out[1] = uint8_t(0x80 | (cp & 0x3F));
            return out + 2;
        }
        out[0] = uint8_t(0xE0 | cp >> 12);
        out[1] = uint8_t(0x80 | (cp >> 6 & 0x3F));
        out[2] = uint8_t(0x80 | (cp & 0x3F));
        return out + 3;
    }
    // Half-width kana k (0 for U+FF61 .. 0x3E for U+FF9F).
    static uint8_t *put_kana(unsigned k, uint8_t *out) {
        if constexpr (Wide) return put_unit(out, 0xFF61 + k);
        out[0] = 0xEF;
        out[1] = uint8_t(k < 0x1F ? 0xBD : 0xBE);
        out[2] = uint8_t(k < 0x1F ? 0xA1 + k : 0x80 + (k - 0x1F));
        return out + 3;
    }

    // A byte 80-FF in state 0.
    size_t high(const uint8_t *p) {
        if (f & EUC_LIKE) return (f & CODE_DEC) ? euc_like(p) : euc_jp(p);
        const int b = p[0];
        if (f & (CODE_SJIS | CODE_JIS8)) {
            if ((f & CODE_SJIS) && !in_range(b, 0xA1, 0xDF)) {
                f &= ~CODE_JIS8;
                return shift_jis(p);
            }
            return in_range(b, 0xA1, 0xDF) ? kana(b & 0x7F, p, 1) : bad(p, 1);
        }
        return bad(p, 1);
    }

    // The length of an invalid sequence that ends with byte t: the standard
    // reads an ASCII byte again.
    static size_t upto(size_t n, int t) {
        return t < 0x80 ? n - 1 : n;
    }

    // EUC-JP's decoder from a byte 80-FF.
    size_t euc_jp(const uint8_t *p) {
        const int b = p[0], t = p[1];
        if (b == 0x8E) return in_range(t, 0xA1, 0xDF) ? kana(t & 0x7F, p, 2) : bad(p, upto(2, t));
        if (b == 0x8F) {
            if (!in_range(t, 0xA1, 0xFE)) return bad(p, upto(2, t));
            const int u = p[2];
            if (!in_range(u, 0xA1, 0xFE)) return bad(p, upto(3, u));
            return put_or_bad(
                unicode::supplementary_to_unicode(P, kind::euc_jp, t & 0x7F, u & 0x7F), p, 3);
        }
        if (in_range(b, 0xA1, 0xFE)) {
            if (!in_range(t, 0xA1, 0xFE)) return bad(p, upto(2, t));
            return put_or_bad(unicode::jis0208_to_unicode(P, b & 0x7F, t & 0x7F), p, 2);
        }
        return bad(p, 1);
    }

    // An EUC-like reading with DEC, as decoder::euc_like reads it, and the
    // same candidate bits ruled out.
    size_t euc_like(const uint8_t *p) {
        const int b = p[0], t = p[1];
        if (in_range(b, 0xA1, 0xFE)) {
            if (t < 0x80) { // a DEC supplementary character
                f &= ~CODE_EUC;
                if (!in_range(t, 0x21, 0x7E)) return bad(p, 1);
                return put_or_bad(
                    unicode::supplementary_to_unicode(P, kind::dec_kanji, b & 0x7F, t), p, 2);
            }
            return put_or_bad(
                in_range(t, 0xA1, 0xFE) ? unicode::jis0208_to_unicode(P, b & 0x7F, t & 0x7F) : 0, p,
                2);
        }
        if (f & CODE_EUC) {
            if (b == 0x8E && in_range(t, 0xA1, 0xFE)) {
                f &= ~CODE_DEC;
                return kana(t & 0x7F, p, 2);
            }
            if (b == 0x8F && in_range(t, 0xA1, 0xFE) && in_range(p[2], 0xA1, 0xFE)) {
                f &= ~CODE_DEC;
                return put_or_bad(
                    unicode::supplementary_to_unicode(P, kind::euc_jp, t & 0x7F, p[2] & 0x7F), p,
                    3);
            }
        }
        return bad(p, 1);
    }

    // Shift_JIS's decoder from a byte 80-FF other than A1-DF.
    size_t shift_jis(const uint8_t *p) {
        const int b = p[0];
        if (b == 0x80 && P == unicode::profile::whatwg) {
            put(0x80);
            return 1;
        }
        if (!in_range(b, 0x81, 0x9F) && !in_range(b, 0xE0, 0xFC)) return bad(p, 1);
        const int t = p[1];
        if (in_range(t, 0x40, 0x7E) || in_range(t, 0x80, 0xFC)) {
            const jis_pair j = sjis_to_jis(b, t);
            const char32_t cp =
                j.supplementary
                    ? unicode::supplementary_to_unicode(P, kind::shift_jis, j.row, j.cell)
                    : unicode::jis0208_to_unicode(P, j.row, j.cell);
            if (cp) {
                put(cp);
                return 2;
            }
        }
        return bad(p, upto(2, t));
    }
};

} // namespace utf8_impl

// Decodes [buf, buf + len) to UTF-8 at o.cur, at most 3 bytes per input
// byte; the chunk contract is decode_text's.  With UNMAPPED_ERROR in
// o.unmapped, stops at the first invalid sequence (o.stopped, and with
// `used` all of the chunk counts as taken).
template <unicode::profile P, bool Wide = false>
flags decode_to_utf8(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift,
                     size_t *used) {
    if (o.stopped) {
        if (used) *used = len;
        return f;
    }
    utf8_impl::to_utf8<P, Wide> d{o, f, *shift, buf, 0, buf + len};
#if defined(ZUV_UNICODE_BLOCKS)
    // Every character puts out a byte or more but those whole_store_limit
    // counts as silent, unless an error is to stop decoding.
    if (len > 2 * TO_UTF8_LOOKAHEAD + 8 && o.unmapped != UNMAPPED_ERROR)
        d.whole_until = whole_store_limit(buf, buf + len - (used ? TO_UTF8_LOOKAHEAD + 8 : 0));
#endif
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    if (len > TO_UTF8_LOOKAHEAD) {
        const uint8_t *const safe = end - TO_UTF8_LOOKAHEAD;
        while (p < safe && !o.stopped) {
            if (*p < 0x80 && (d.state & ~SHIFT_AFTER_ESCAPE) == 0) {
                uint8_t *cur = o.cur;
                const uint8_t *q = d.ascii_run(p, safe, cur);
                o.cur = cur;
                if (q != p) {
                    d.state = 0; // a character came after the escape
                    p = q;
                    if (p >= safe) break;
                }
            }
            // The runs take nothing in the other states, nor in 7-bit text
            // without an EUC, Shift_JIS or JIS reading.
            const int sh = d.state & ~SHIFT_AFTER_ESCAPE;
            if (sh == 1 || (sh == 0 && (d.f & (CODE_EUC | CODE_SJIS | CODE_JIS)))) {
                const uint8_t *q = d.plain_run(p, safe);
                if (q != p) {
                    p = q;
                    continue;
                }
            }
            p += d.step(p);
        }
    }
    if (used) {
        *used = o.stopped ? len : size_t(p - buf);
    } else if (p < end && !o.stopped) {
        // The last positions run on a copy padded with line feeds.
        uint8_t tail[2 * TO_UTF8_LOOKAHEAD + 1];
        std::memset(tail, LF, sizeof tail);
        const size_t rest = size_t(end - p);
        std::memcpy(tail, p, rest);
        d.start = tail;
        d.origin = size_t(p - buf);
        const uint8_t *q = tail;
        d.end = tail + rest;
        while (q < tail + rest && !o.stopped) q += d.step(q);
    }
    *shift = d.state;
    return d.f;
}

// UTF-8 input to UTF-8 output: valid sequences as they are, each invalid one
// (its maximal subpart) U+FFFD, a byte order mark at the start of the text
// dropped.  *shift is 0 before the start of the text and 1 after it.  Wide:
// the same characters in UTF-16.
template <bool Wide = false>
flags utf8_to_utf8(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift, size_t *used) {
    if (o.stopped) {
        if (used) *used = len;
        return f;
    }
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    // With `used`, a sequence is taken only when the whole of it is here.
    const uint8_t *const stop = !used ? end : len > TO_UTF8_LOOKAHEAD ? end - TO_UTF8_LOOKAHEAD : p;
    if (*shift == 0 && (!used || p < stop)) {
        if (len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
        *shift = 1;
    }
    while (p < stop) {
        if (p[0] < 0x80) {
            uint8_t *cur = o.cur;
            if constexpr (Wide)
                p = ascii::widen<false>(p, stop, cur);
            else
                p = ascii::copy<false>(p, stop, cur);
            o.cur = cur;
            continue;
        }
        f |= CODE_8BIT; // the text is UTF-8 beyond ASCII
        const unicode::utf8_decoded d = unicode::decode_utf8(p, end);
        if (d.valid) {
            if constexpr (Wide) {
                utf8_impl::put_code_point<true>(o, d.cp);
            } else {
                std::memcpy(o.cur, p, d.bytes);
                o.cur += d.bytes;
            }
        } else if (!zuv::detail::note_replaced(o, size_t(p - buf), d.bytes)) {
            break;
        } else {
            utf8_impl::put_code_point<Wide>(o, 0xFFFD);
        }
        p += d.bytes;
    }
    if (used) *used = o.stopped ? len : size_t(p - buf);
    return f;
}

// The decoder for UTF-8 output: from the legacy forms in a profile, or from
// UTF-8 input.
inline decode_fn utf8_output_decoder(unicode::profile p, bool utf8_input) {
    if (utf8_input) return utf8_to_utf8<false>;
    return p == unicode::profile::jis ? decode_to_utf8<unicode::profile::jis>
                                      : decode_to_utf8<unicode::profile::whatwg>;
}

// The same for UTF-16 output.
inline decode_fn utf16_output_decoder(unicode::profile p, bool utf8_input) {
    if (utf8_input) return utf8_to_utf8<true>;
    return p == unicode::profile::jis ? decode_to_utf8<unicode::profile::jis, true>
                                      : decode_to_utf8<unicode::profile::whatwg, true>;
}

} // namespace zuv::ZUV_ARCH_NS
