// UTF-8 input to a legacy output: a decoder with decode_text's signature
// that reads scalar values, looks up the cell each is written as in the
// output's form and profile (unicode_to_cell), and hands it to the writer
// family, so that each output writes its own shift sequences and kana forms.
//
// Where the JIS outputs part from the references' ISO-2022-JP encoders, by
// design: half-width kana go to W::kana, the output's own kana form (whatwg
// would write full-width cells).  U+00A5 and U+203E go to W::roman, 5C and
// 7E after ESC ( J as the references write them.  Unless the mapping is
// strict, a value the profile's encoder lacks may still have a cell
// (unicode::lenient_cell: the other profile's code points, JIS X 0212).  In
// Shift_JIS output, cells of the user-defined leads (whatwg: the IBM
// extensions FA-FC; jis: JIS X 0212 rows 0x21-0x3A) go to W::user.  The
// writers' substitution flag still turns supplementary cells into the white
// square.  A value with no cell, or an invalid sequence, is written as
// out_ctx::unmapped says (utf8_common.h).
#pragma once

#include <cstddef>
#include <cstring>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "ascii_run.h"
#include "direct_runs.h"
#include "utf8_common.h"
#include "writers.h"

namespace zuv::ZUV_ARCH_NS {

// The longest look past a character's first byte.
constexpr size_t FROM_UTF8_LOOKAHEAD = 3;

namespace utf8_impl {

// Whether the writers put a single byte out as it is, keeping their state.
template <class W>
bool writes_plain(const out_ctx &o) {
    if constexpr (W::code == OUT_DEC) return o.pending_kana == 0;
    if constexpr ((W::code & CODE_JIS) != 0) return o.out_state == 0;
    return true;
}

template <class W>
constexpr unicode::target_kind target_of() {
    if constexpr (W::code == OUT_SJIS) return unicode::target_kind::shift_jis;
    if constexpr (W::code == OUT_DEC) return unicode::target_kind::dec_kanji;
    if constexpr ((W::code & CODE_JIS) != 0) return unicode::target_kind::iso2022_jp;
    return unicode::target_kind::euc_jp;
}

// A character without a form, the `len` bytes at chunk offset `at`, code
// point cp (U+FFFD for an invalid sequence, unmappable false); false when
// decoding stops there.
template <class W>
bool put_unmapped(out_ctx &o, size_t at, size_t len, char32_t cp, bool unmappable = false) {
    if (!zuv::detail::note_replaced(o, at, len, unmappable)) return !o.stopped;
    switch (o.unmapped) {
    case UNMAPPED_QUESTION: W::ascii(o, '?'); break;
    case UNMAPPED_NCR: {
        char digits[8];
        int n = 0;
        do digits[n++] = char('0' + cp % 10);
        while (cp /= 10);
        W::ascii(o, '&');
        W::ascii(o, '#');
        while (n) W::ascii(o, digits[--n]);
        W::ascii(o, ';');
        break;
    }
    default: W::kanji(o, 0x22, 0x2E); break; // geta
    }
    return true;
}

// A scalar value the runs did not take, the `len` bytes at chunk offset
// `at`: its cell in the output's form, its kana, or (unmapped) what
// out_ctx::unmapped says; false when decoding stops there.
template <class W, unicode::profile P>
bool put_scalar(out_ctx &o, char32_t cp, size_t at, size_t len) {
    constexpr unicode::target_kind to = target_of<W>();
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        // Strict, RFC 1468's encoder has no half-width kana to widen.
        if (W::code == OUT_JISI && o.widen_kana && o.strict_mapping)
            return put_unmapped<W>(o, at, len, cp, true);
        W::kana(o, int(cp - 0xFF40));
        return true;
    }
    unicode::cell_choice c = unicode::unicode_to_cell(P, to, cp);
    if (!c && !o.strict_mapping) c = unicode::lenient_cell(P, to, cp, !o.no_x0212);
    switch (c.plane) {
    case unicode::plane::byte: W::ascii(o, c.cell); break;
    case unicode::plane::roman:
        if constexpr ((W::code & CODE_JIS) != 0)
            W::roman(o, c.cell);
        else
            W::ascii(o, c.cell);
        break;
    case unicode::plane::kana: W::kana(o, c.cell); break;
    case unicode::plane::jis0208: W::kanji(o, c.row, c.cell); break;
    case unicode::plane::supplementary:
        // In Shift_JIS, the cells of the user-defined leads.
        if constexpr (to == unicode::target_kind::shift_jis)
            W::user(o, c.row, c.cell);
        else
            W::kanji2(o, c.row, c.cell);
        break;
    case unicode::plane::none: return put_unmapped<W>(o, at, len, cp, true);
    }
    return true;
}

// For the JIS outputs (EUC-JP and Shift_JIS have direct_run): the run of
// ASCII bytes and valid three-byte sequences (U+0800 and above, no
// surrogate) of JIS X 0208 cells from p while p < stop, each cell one read
// of the direct table (direct_encode.h), written as W::ascii and W::kanji
// write them, with the cursor and the shift state in locals.  Returns where
// anything else starts, and a character in another shift state than single
// bytes or JIS X 0208.
// A shift sequence of a jis_cell_run: one 4-byte store for the 3-byte ones
// (the byte past it is the next character's, which follows at once).
ZUV_ALWAYS_INLINE uint8_t *put_run_seq(uint8_t *cur, const uint8_t *s, int n) {
    if (n != 3) return zuv::detail::put_seq(cur, s, n);
    std::memcpy(cur, s, 4);
    return cur + 3;
}
static_assert(sizeof jis_sequences::in >= 4 && sizeof jis_sequences::out >= 4);

template <class W>
const uint8_t *jis_cell_run(out_ctx &o, const uint8_t *p, const uint8_t *stop, const uint8_t *end,
                            const std::uint16_t *direct) {
    static_assert((W::code & CODE_JIS) != 0);
    uint8_t *cur = o.cur;
    int state = o.out_state;
    if (state > 1) return p;
    while (p < stop) {
        const unsigned b = p[0];
        if (b < 0x80) {
            if (!ascii::plain<true>(b)) break;
            if (state == 1) {
                cur = put_run_seq(cur, o.seq.out, o.seq.out_len);
                state = 0;
            }
            // A single byte between characters (a space, a line feed) is
            // stored as it is: the run's copy would branch on its length.
            if (end - p > 1 && p[1] >= 0x80) {
                *cur++ = uint8_t(b);
                ++p;
                continue;
            }
            p = ascii::copy<true>(p, stop, cur);
            continue;
        }
        // 1110xxxx 10xxxxxx 10xxxxxx, its three bytes checked at once; the
        // table leaves overlong sequences, surrogates and half-width kana
        // (the output's kana form) to the caller.
        if (end - p < 4) break;
        uint32_t w;
        std::memcpy(&w, p, 4);
        if ((w & 0xC0C0F0u) != 0x8080E0u) break;
        const std::uint16_t e = direct[direct_index(w)];
        if (e == 0) break;
        if (state == 0) {
            cur = put_run_seq(cur, o.seq.in, o.seq.in_len);
            state = 1;
        }
        std::memcpy(cur, &e, 2);
        cur += 2;
        p += 3;
    }
    o.cur = cur;
    o.out_state = state;
    return p;
}

} // namespace utf8_impl

// Decodes the UTF-8 of [buf, buf + len) into the legacy writers W.  A byte
// order mark at the start of the text is skipped; *shift is 0 before the
// start and 1 after it.  With `used`, stops at the first character that
// starts within the last FROM_UTF8_LOOKAHEAD bytes, so that every sequence
// taken is whole.  Output: at most UTF8_IN_MAX_OUTPUT_PER_BYTE bytes per
// input byte, and what the DEC writers hold.  f comes back as it came.
template <class W, unicode::profile P>
flags decode_from_utf8(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift,
                       size_t *used) {
    constexpr unicode::target_kind to = utf8_impl::target_of<W>();
    constexpr bool jis_out = (W::code & CODE_JIS) != 0;
    if (o.stopped) {
        if (used) *used = len;
        return f;
    }
    const utf8_window w = utf8_window_of(buf, len, used, FROM_UTF8_LOOKAHEAD, shift);
    const uint8_t *p = w.p;
    const uint8_t *const end = buf + len;
    const uint8_t *const stop = w.stop;
    const uint16_t *direct = nullptr; // the direct table, once a character needs it
    while (p < stop) {
        // Runs of ASCII where the writers put a byte out as it is: EUC and
        // Shift_JIS always, DEC with no kana held, JIS in its single-byte
        // set and but for its controls.
        if (p[0] < 0x80 && utf8_impl::writes_plain<W>(o)) {
            uint8_t *cur = o.cur;
            p = ascii::copy<jis_out>(p, stop, cur);
            o.cur = cur;
            if (p >= stop) break;
        }
        const int b = p[0];
        // ASCII writes itself, but for the controls ISO-2022-JP keeps.
        if (b < 0x80 && !(jis_out && (b == ESC || b == SO || b == SI))) {
            W::ascii(o, b);
            ++p;
            continue;
        }
        f |= CODE_8BIT; // the text is UTF-8 beyond ASCII
        if constexpr (W::code == OUT_SJIS || W::code == OUT_EUC) {
            if (!direct) direct = direct_encode_table(P, to);
            const uint8_t *q = utf8_impl::direct_run(o, p, stop, end, direct);
            if (q != p) {
                p = q;
                continue;
            }
        } else if constexpr (jis_out) {
            if (!direct) direct = direct_encode_table(P, to);
            const uint8_t *q = utf8_impl::jis_cell_run<W>(o, p, stop, end, direct);
            if (q != p) {
                p = q;
                continue;
            }
        }
        const unicode::utf8_decoded d = unicode::decode_utf8(p, end);
        const char32_t cp = d.cp;
        bool ok = true;
        if (!d.valid) {
            ok = utf8_impl::put_unmapped<W>(o, size_t(p - buf), d.bytes, 0xFFFD, false);
        } else {
            ok = utf8_impl::put_scalar<W, P>(o, cp, size_t(p - buf), d.bytes);
        }
        if (!ok) break;
        p += d.bytes;
    }
    if (used) *used = o.stopped ? len : size_t(p - buf);
    return f;
}

namespace utf8_impl {
template <unicode::profile P>
decode_fn from_utf8_for(int out_code) {
    return with_writers(out_code,
                        [](auto w) -> decode_fn { return decode_from_utf8<decltype(w), P>; });
}
} // namespace utf8_impl

// The decoder for UTF-8 input into a legacy output code (writers.h).
inline decode_fn utf8_input_decoder(int out_code, unicode::profile p) {
    return p == unicode::profile::jis
               ? utf8_impl::from_utf8_for<unicode::profile::jis>(out_code)
               : utf8_impl::from_utf8_for<unicode::profile::whatwg>(out_code);
}

} // namespace zuv::ZUV_ARCH_NS
