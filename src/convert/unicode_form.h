// The forms of Unicode output: UTF-8, UTF-16 code units in either byte
// order (in the machine's, the output for hosts whose strings are UTF-16 or
// UCS-2), and ASCII, which lacks every code point above U+007F.  How each
// writes a code point, a JIS cell's code point, a half-width kana, a
// replacement and a run of ASCII.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "ascii_run.h"
#include "utf8_common.h"

namespace zuv::ZUV_ARCH_NS {

enum class unicode_form : uint8_t { utf8, utf16le, utf16be, ascii };
// The UTF-16 form in the machine's byte order, which the block code writes.
constexpr unicode_form utf16_host =
    std::endian::native == std::endian::big ? unicode_form::utf16be : unicode_form::utf16le;

constexpr bool is_utf16(unicode_form f) {
    return f == unicode_form::utf16le || f == unicode_form::utf16be;
}

namespace utf8_impl {

// A UTF-16 code unit in form Form.
template <unicode_form Form>
ZUV_ALWAYS_INLINE uint8_t *put_unit16(uint8_t *out, char32_t u) {
    return put_unit<Form != utf16_host>(out, u);
}

// What ASCII output writes for a code point above U+007F once it is counted
// (note_replaced): its decimal reference with UNMAPPED_NCR, else '?' (the
// geta mark, the default, is not ASCII).
inline void put_ascii_stand_in(out_ctx &o, char32_t cp) {
    if (o.unmapped != UNMAPPED_NCR) {
        *o.cur++ = '?';
        return;
    }
    char digits[8];
    int n = 0;
    do digits[n++] = char('0' + cp % 10);
    while (cp /= 10);
    *o.cur++ = '&';
    *o.cur++ = '#';
    while (n) *o.cur++ = uint8_t(digits[--n]);
    *o.cur++ = ';';
}

// A code point: in UTF-16 a surrogate pair above U+FFFF; in ASCII, above
// U+007F, the stand-in of a character already counted (a replacement).
template <unicode_form Form>
inline void put_code_point(out_ctx &o, char32_t cp) {
    if constexpr (Form == unicode_form::ascii) {
        if (cp < 0x80)
            *o.cur++ = uint8_t(cp);
        else
            put_ascii_stand_in(o, cp);
    } else if constexpr (Form == unicode_form::utf8) {
        o.cur += unicode::encode_utf8(cp, o.cur);
    } else if (cp < 0x10000) {
        o.cur = put_unit16<Form>(o.cur, cp);
    } else {
        o.cur = put_unit16<Form>(o.cur, 0xD7C0 + (cp >> 10));
        o.cur = put_unit16<Form>(o.cur, 0xDC00 | (cp & 0x3FF));
    }
}

// A valid character, the `len` bytes at chunk offset `at`: in ASCII above
// U+007F an unmappable one, counted, and written as out_ctx::unmapped says
// (or left out, or decoding stops).
template <unicode_form Form>
ZUV_ALWAYS_INLINE void put_scalar_at(out_ctx &o, char32_t cp, size_t at, size_t len) {
    if constexpr (Form == unicode_form::ascii)
        if (cp >= 0x80) {
            if (zuv::detail::note_replaced(o, at, len, true)) put_ascii_stand_in(o, cp);
            return;
        }
    put_code_point<Form>(o, cp);
}

// Writes U+FFFD for the invalid sequence of `len` bytes at chunk offset
// `at`, or stops.
template <unicode_form Form>
inline void put_replacement(out_ctx &o, size_t at, size_t len) {
    if (zuv::detail::note_replaced(o, at, len)) put_code_point<Form>(o, 0xFFFD);
}

// A cell's code point, U+0080 and above (below U+10000): in UTF-8 two or
// three bytes.
template <unicode_form Form>
inline uint8_t *put_cell(char32_t cp, uint8_t *out) {
    static_assert(Form != unicode_form::ascii, "ASCII has no cells: put_scalar_at");
    if constexpr (is_utf16(Form)) return put_unit16<Form>(out, cp);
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
template <unicode_form Form>
inline uint8_t *put_kana(unsigned k, uint8_t *out) {
    static_assert(Form != unicode_form::ascii, "ASCII has no kana: put_scalar_at");
    if constexpr (is_utf16(Form)) return put_unit16<Form>(out, 0xFF61 + k);
    out[0] = 0xEF;
    out[1] = uint8_t(k < 0x1F ? 0xBD : 0xBE);
    out[2] = uint8_t(k < 0x1F ? 0xA1 + k : 0x80 + (k - 0x1F));
    return out + 3;
}

// The run of ASCII from p while p < stop, as ascii::copy and ascii::widen
// take it (Controls: stopping at ESC, SO and SI; Roman: at 5C and 7E).
template <unicode_form Form, bool Controls, bool Roman = false>
ZUV_ALWAYS_INLINE const uint8_t *ascii_run(const uint8_t *p, const uint8_t *stop, uint8_t *&out) {
    if constexpr (is_utf16(Form))
        return ascii::widen<Controls, Form != utf16_host, Roman>(p, stop, out);
    else
        return ascii::copy<Controls, Roman>(p, stop, out);
}

} // namespace utf8_impl

} // namespace zuv::ZUV_ARCH_NS
