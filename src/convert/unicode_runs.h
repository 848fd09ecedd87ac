// The runs of legacy input into Unicode (to_unicode.h): the commonest
// characters of each reading taken many at a time before the per-character
// step, and the state they share with it.  Into UTF-8 the fixed steps of
// utf8_pairs.h where a chunk is dense and the pairs loop elsewhere, into
// UTF-16 the window steps of utf16_pairs.h, into the other forms the AVX2
// blocks (unicode_blocks.h) or a character at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/escape.h"
#include "../base/shift.h"
#include "../simd/arch.h"
#include "../unicode/cell_utf8.h"
#include "../unicode/unicode.h"
#include "ascii_run.h"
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

namespace utf8_impl {

template <unicode::profile P, unicode_form Form>
struct unicode_runs {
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

    // The commonest characters, read as step reads them, from p while
    // p < stop (p[1] readable): in JIS text the JIS X 0208 pairs, the ASCII
    // and the escapes between them (jis_run); in state 0 ASCII but ESC, SO
    // and SI, and in EUC-JP text (DEC too) the JIS X 0208 pairs and the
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
        if (sh == shift_state::single && (f & CODE_EUC))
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

    // EUC-JP text in state 0: ASCII, JIS X 0208 pairs and 8E kana.  In a
    // reading that may still be DEC Kanji (extended detection), the pairs
    // of bytes A1-FE read alike in both; the 8E kana, which rule DEC out,
    // are left to step.
    ZUV_ALWAYS_INLINE const uint8_t *euc_run(const uint8_t *p, const uint8_t *const stop,
                                             uint8_t *&out, const std::uint16_t *cells) {
        const uint8_t *const lim2 = whole_stop(stop, 2), *const limv =
                                                             whole_stop(stop, ASCII_WHOLE_BLOCK);
        const bool dec = f & CODE_DEC;
#if ZUV_SIMD
        const step_limits lims = limits_of(p, stop);
        bool pairs = false;
#endif
        while (p < stop) {
#if ZUV_SIMD
            if (const uint8_t *q = steps<false>(p, lims, out, pairs, dec); q != p) {
                p = q;
                continue;
            }
#endif
#if defined(ZUV_UNICODE_BLOCKS)
            if (!dec)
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
            } else if (b == 0x8E && c < 0x3F && !dec) {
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
        const step_limits lims = limits_of(p, stop);
#endif
        while (p < stop) {
#if ZUV_SIMD
            if (const uint8_t *q = steps<true>(p, lims, out, pairs); q != p) {
                p = q;
                continue;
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
    // Where the fixed steps of EUC-JP and Shift_JIS text may start: into
    // UTF-8 (utf8_pairs.h's mixed_runs, where the chunk is dense) before
    // utf8, into UTF-16 (utf16_pairs.h's) before utf16.
    struct step_limits {
        const uint8_t *utf8, *utf16;
    };
    step_limits limits_of(const uint8_t *p, const uint8_t *stop) {
        if constexpr (UTF8_PAIRS)
            return {dense_from(p, stop) ? whole_stop(stop, MIXED_READ) : start, start};
        else if constexpr (UTF16_PAIRS)
            return {start, whole_stop(stop, utf16_impl::WINDOW_READ)};
        else
            return {start, start};
    }
    // The fixed steps of the output form from p (Sjis: Shift_JIS text, else
    // EUC-JP), while p is before their limit; returns where they stopped.
    template <bool Sjis>
    ZUV_ALWAYS_INLINE const uint8_t *steps(const uint8_t *p, const step_limits &lims, uint8_t *&out,
                                           bool &pairs, bool no_kana = false) {
        if constexpr (UTF8_PAIRS) {
            if (p < lims.utf8)
                return mixed_runs<Sjis>(p, lims.utf8, out,
                                        Sjis ? utf8_cells->sjis : utf8_cells->jis, pairs);
        } else if constexpr (UTF16_PAIRS) {
            if (p < lims.utf16) {
                const std::uint32_t *const table = Sjis ? utf16_cells->sjis : utf16_cells->euc;
                return no_kana
                           ? utf16_impl::mixed_runs<Sjis, true>(p, lims.utf16, out, table, pairs)
                           : utf16_impl::mixed_runs<Sjis>(p, lims.utf16, out, table, pairs);
            }
        }
        return p;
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
};

} // namespace utf8_impl

} // namespace zuv::ZUV_ARCH_NS
