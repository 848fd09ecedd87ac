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
#include "../unicode/cell_utf8.h"
#include "../unicode/unicode.h"
#include "ascii_run.h"
#include "high_read.h"
#include "sjis.h"
#include "unicode_form.h"
#include "utf16_pairs.h"
#include "utf8_common.h"
#include "utf8_pairs.h"
#if defined(ZUV_UNICODE_BLOCKS)
#include "unicode_blocks.h"
#endif

namespace zuv::ZUV_ARCH_NS {

// The flag of *shift beside the shift_state.
constexpr int SHIFT_AFTER_ESCAPE = 0x10;
// The longest look past a character's first byte: an escape sequence.
constexpr size_t TO_UNICODE_LOOKAHEAD = ESCAPE_LOOKAHEAD;

namespace utf8_impl {

template <unicode::profile P, unicode_form Form>
struct to_unicode {
    out_ctx &o;
    flags f;
    // The input shift state, and SHIFT_AFTER_ESCAPE while the last thing
    // read was an escape sequence: one int, as *shift carries it (two
    // fields cost step-bound text such as JIS with SO kana 4 % more
    // instructions).
    int state;
    // Chunk offsets of positions: origin + (p - start); the text's bytes
    // end at `end` (the last positions are read from a padded copy).
    const uint8_t *start;
    size_t origin;
    const uint8_t *end;
    // Blocks that start before it may store past o.cur what the characters
    // after them write over (unicode_blocks.h, utf8_pairs, ascii_whole;
    // whole_store_limit).
    const uint8_t *whole_until = nullptr;

    // Into UTF-8 the pairs that map to three bytes run through utf8_pairs
    // (into UTF-16 the AVX2 blocks were faster: dense Shift_JIS 2.1 against
    // 1.7 GB/s, EUC-JP 2.7 against 1.6).
    static constexpr bool UTF8_PAIRS =
        Form == unicode_form::utf8 && std::endian::native == std::endian::little;
    const unicode::cell_utf8_table *utf8_cells = UTF8_PAIRS ? &unicode::cell_utf8(P) : nullptr;
    // Into UTF-16 in the machine's order, utf16_pairs's runs.
    static constexpr bool UTF16_PAIRS =
        Form == unicode_form::utf16le && std::endian::native == std::endian::little;
    const unicode::cell_utf16_table *utf16_cells = UTF16_PAIRS ? &unicode::cell_utf16(P) : nullptr;

    using kind = unicode::source_kind;

    // Whether the chunk's text looks dense (a fifth or more of its first
    // bytes above 0x7F), where mixed_runs pays: in mostly-ASCII text, whose
    // runs of pairs are short and far apart, the separate runs measured
    // 17 % faster.  Told once a chunk, from the first run.
    int dense = -1;
    bool dense_from(const uint8_t *p, const uint8_t *stop) {
        if (dense < 0) {
            constexpr size_t SAMPLE = 256;
            const size_t n = size_t(stop - p) < SAMPLE ? size_t(stop - p) & ~size_t(7) : SAMPLE;
            unsigned high = 0;
            for (size_t i = 0; i < n; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                high += unsigned(__builtin_popcountll(w & 0x8080808080808080ull));
            }
            dense = n && 5 * high >= n;
        }
        return dense;
    }

    shift_state set() const { return shift_of(state & ~SHIFT_AFTER_ESCAPE); }
    bool after_escape() const { return state & SHIFT_AFTER_ESCAPE; }
    void enter(shift_state s, bool escape = false) {
        state = shift_int(s) | (escape ? SHIFT_AFTER_ESCAPE : 0);
    }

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

    // The commonest characters, read as step reads them, from p while
    // p < stop (p[1] readable): in JIS text the JIS X 0208 pairs, the ASCII
    // and the escapes between them (jis_run); in state 0 ASCII but ESC, SO
    // and SI, and in EUC-JP text (without DEC) the JIS X 0208 pairs and the
    // 8E kana (euc_run), in Shift_JIS text the kana and the pairs of leads
    // 81-9F and E0-EF (sjis_run).  Stops before anything else and before a
    // cell without a code point, for step to read; returns where it stopped.
    const uint8_t *plain_run(const uint8_t *p, const uint8_t *const stop) {
        const shift_state sh = set();
        const std::uint16_t *const cells = P == unicode::profile::whatwg
                                               ? unicode::detail::whatwg_jis0208
                                               : unicode::detail::jis_jis0208;
        if (sh == shift_state::x0208 || (sh == shift_state::roman && (f & CODE_JIS)) ||
            (sh == shift_state::single && (f & CODE_JIS) &&
             (*p == ESC || !(f & (CODE_EUC | CODE_SJIS)))))
            return jis_run(p, stop, cells);
        const uint8_t *const from = p;
        uint8_t *out = o.cur;
        if (sh == shift_state::single && (f & EUC_LIKE) == CODE_EUC)
            p = euc_run(p, stop, out, cells);
        else if (sh == shift_state::single && !(f & EUC_LIKE) && (f & CODE_SJIS))
            p = sjis_run(p, stop, out, cells);
        if (p != from) {
            enter(sh); // a character came after the escape
            o.cur = out;
        }
        return p;
    }

    // JIS text: the pairs after ESC $ B (or ESC $ @), the ASCII after
    // ESC ( B, the JIS-Roman after ESC ( J but its 5C and 7E, and those
    // escapes between them, each only after a character (two escapes in a
    // row are an error, which step reads).
    ZUV_ALWAYS_INLINE const uint8_t *jis_run(const uint8_t *p, const uint8_t *const stop,
                                             const std::uint16_t *cells) {
        const uint8_t *const from = p;
        uint8_t *out = o.cur;
        const uint8_t *const lim2 = whole_stop(stop, 2), *const limv =
                                                             whole_stop(stop, ASCII_WHOLE_BLOCK);
        shift_state s = set();
        bool after_char = !after_escape();
        for (;;) {
            const uint8_t *const run_from = p;
            if (s == shift_state::x0208) {
                for (;;) {
                    if constexpr (UTF8_PAIRS)
                        if (p < stop) p = utf8_pairs<0>(p, stop, lim2, out, utf8_cells->jis);
                    if (p >= stop) break;
                    const unsigned b = p[0] - 0x21u, t = p[1] - 0x21u;
                    if (b >= 94 || t >= 94) break;
                    const char32_t cp = cells[b * 94 + t];
                    if (!cp) break;
                    out = put_cell<Form>(cp, out);
                    p += 2;
                }
            } else if (s == shift_state::roman) {
                p = ascii_run<Form, true, true>(p, stop, out);
            } else {
                p = ascii_run_of<Form>(p, stop, limv, out);
            }
            if (p != run_from) after_char = true;
            if (!after_char || stop - p < 3 || p[0] != ESC) break;
            // As step reads them (escape.h): ESC $ @ as ESC $ B.
            if (p[1] == '$' && (p[2] == 'B' || p[2] == '@'))
                s = shift_state::x0208;
            else if (p[1] == '(' && (p[2] == 'B' || p[2] == 'J'))
                s = p[2] == 'B' ? shift_state::single : shift_state::roman;
            else
                break;
            p += 3;
            after_char = false;
        }
        if (p != from) {
            enter(s, !after_char);
            o.cur = out;
        }
        return p;
    }

    // EUC-JP text in state 0: ASCII, JIS X 0208 pairs and 8E kana.
    ZUV_ALWAYS_INLINE const uint8_t *euc_run(const uint8_t *p, const uint8_t *const stop,
                                             uint8_t *&out, const std::uint16_t *cells) {
        const uint8_t *const lim2 = whole_stop(stop, 2), *const limv =
                                                             whole_stop(stop, ASCII_WHOLE_BLOCK);
#if ZUV_SIMD
        const uint8_t *const limm = dense_from(p, stop) ? whole_stop(stop, MIXED_READ) : start;
        const uint8_t *const limw = whole_stop(stop, utf16_impl::WINDOW_READ);
        bool pairs = false;
#endif
        while (p < stop) {
#if ZUV_SIMD
            if constexpr (UTF8_PAIRS) {
                if (p < limm) {
                    if (const uint8_t *q = mixed_runs<false>(p, limm, out, utf8_cells->jis, pairs);
                        q != p) {
                        p = q;
                        continue;
                    }
                }
            }
            if constexpr (UTF16_PAIRS) {
                if (const uint8_t *q = utf16_runs<false>(p, limw, out, pairs); q != p) {
                    p = q;
                    continue;
                }
            }
#endif
#if defined(ZUV_UNICODE_BLOCKS)
            if (const size_t n = block<unicode_blocks::form::euc_jp>(p, stop, out, cells)) {
                p += n;
                continue;
            }
#endif
            const int b = p[0];
            if (b < 0x80) {
                if (!ascii::plain<true>(b)) break;
                p = ascii_run_of<Form>(p, stop, limv, out);
                continue;
            }
            if constexpr (UTF8_PAIRS) {
                if (const uint8_t *q = utf8_pairs<0x8080>(p, stop, lim2, out, utf8_cells->jis);
                    q != p) {
                    p = q;
                    continue;
                }
            }
            const unsigned r = b - 0xA1u, c = p[1] - 0xA1u;
            if (r < 94 && c < 94) {
                const char32_t cp = cells[r * 94 + c];
                if (!cp) break;
                out = put_cell<Form>(cp, out);
            } else if (b == 0x8E && c < 0x3F) {
                out = put_kana<Form>(c, out);
            } else {
                break;
            }
            p += 2;
        }
        return p;
    }

    // Shift_JIS text in state 0: ASCII, kana and the pairs of JIS X 0208
    // rows 0x21-0x7E (leads 81-9F and E0-EF, trails 40-7E and 80-FC).
    ZUV_ALWAYS_INLINE const uint8_t *sjis_run(const uint8_t *p, const uint8_t *const stop,
                                              uint8_t *&out, const std::uint16_t *cells) {
        const uint8_t *const lim2 = whole_stop(stop, 2), *const limv =
                                                             whole_stop(stop, ASCII_WHOLE_BLOCK);
        bool pairs = false;
#if ZUV_SIMD
        const uint8_t *const limm = dense_from(p, stop) ? whole_stop(stop, MIXED_READ) : start;
        const uint8_t *const limw = whole_stop(stop, utf16_impl::WINDOW_READ);
#endif
        while (p < stop) {
#if ZUV_SIMD
            if constexpr (UTF8_PAIRS) {
                if (p < limm) {
                    if (const uint8_t *q = mixed_runs<true>(p, limm, out, utf8_cells->sjis, pairs);
                        q != p) {
                        p = q;
                        continue;
                    }
                }
            }
            if constexpr (UTF16_PAIRS) {
                if (const uint8_t *q = utf16_runs<true>(p, limw, out, pairs); q != p) {
                    p = q;
                    continue;
                }
            }
#endif
#if defined(ZUV_UNICODE_BLOCKS)
            if (const size_t n = block<unicode_blocks::form::shift_jis>(p, stop, out, cells)) {
                p += n;
                continue;
            }
#endif
            const int b = p[0];
            if (b < 0x80) {
                if (!ascii::plain<true>(b)) break;
                p = ascii_run_of<Form>(p, stop, limv, out);
                continue;
            }
            if (in_range(b, 0xA1, 0xDF)) {
                out = put_kana<Form>(unsigned(b - 0xA1), out);
                ++p;
                continue;
            }
            if constexpr (UTF8_PAIRS) {
                if (const uint8_t *q = utf8_pairs<0>(p, stop, lim2, out, utf8_cells->sjis);
                    q != p) {
                    pairs = true;
                    p = q;
                    continue;
                }
            }
            const unsigned lead = b < 0xA0 ? b - 0x81u : b - 0xC1u;
            const int t = p[1];
            const unsigned trail = t < 0x7F ? t - 0x40u : t - 0x41u;
            if (lead >= 47 || trail >= 188 || t == 0x7F) break;
            const char32_t cp = cells[lead * 188 + trail];
            if (!cp) break;
            f &= ~CODE_JIS8;
            out = put_cell<Form>(cp, out);
            p += 2;
        }
        if (pairs) f &= ~CODE_JIS8;
        return p;
    }

    // The positions p < it from which a store may take n bytes before stop
    // and write past them (before whole_until): start when there are none.
    const uint8_t *whole_stop(const uint8_t *stop, size_t n) const {
        return utf8_impl::whole_stop(start, whole_until, stop, n);
    }

    // The run of ASCII from p (p < stop, *p plain, ESC, SO and SI ending it)
    // while p < stop: into UTF-8 before lim by ascii_whole.
    template <unicode_form F>
    ZUV_ALWAYS_INLINE static const uint8_t *ascii_run_of(const uint8_t *p,
                                                         const uint8_t *const stop,
                                                         const uint8_t *const lim, uint8_t *&out) {
        if constexpr (UTF8_PAIRS) {
            if (p < lim) {
                p = ascii_whole(p, lim, out);
                if (p < lim) return p;
            }
        }
        return ascii_run<F, true>(p, stop, out);
    }

#if ZUV_SIMD
    // utf16_pairs's runs from p while p < lim (into UTF-16 only).
    template <bool Sjis>
    ZUV_ALWAYS_INLINE const uint8_t *utf16_runs(const uint8_t *p, const uint8_t *lim, uint8_t *&out,
                                                bool &pairs) const {
        if constexpr (!UTF16_PAIRS) return p;
        if (p >= lim) return p;
        return utf16_impl::mixed_runs<Sjis>(p, lim, out,
                                            Sjis ? utf16_cells->sjis : utf16_cells->euc, pairs);
    }
#endif

#if defined(ZUV_UNICODE_BLOCKS)
    // The block at p read whole (unicode_blocks.h), when 32 bytes are left
    // before stop; returns the bytes it took, 0 for none.  A Shift_JIS pair
    // rules out JIS8.
    template <unicode_blocks::form F>
    ZUV_ALWAYS_INLINE size_t block(const uint8_t *p, const uint8_t *stop, uint8_t *&out,
                                   const std::uint16_t *cells) {
        // The blocks write UTF-16 in the machine's order only.
        if (stop - p < 32 || Form == unicode_form::utf16be || UTF8_PAIRS) return 0;
        bool pairs = false;
        const size_t n = unicode_blocks::read_block<F, Form == unicode_form::utf16le>(
            p, out, p + 32 <= whole_until, cells, pairs);
        if (F == unicode_blocks::form::shift_jis && pairs) f &= ~CODE_JIS8;
        return n;
    }
#endif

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
