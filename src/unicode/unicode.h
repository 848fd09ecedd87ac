// Unicode for zuv's cells: the two mapping profiles and strict UTF-8.
//
// zuv's decoder hands each character over as a JIS X 0208 cell, a
// supplementary-plane cell or a half-width kana value; these functions give
// its code point, and the cell a code point is written as in a given byte
// form.  src/unicode/README.md lists where the profiles differ and the
// mappings that do not round-trip.
#pragma once

#include <cstdint>

#include "unicode/tables.h"

namespace zuv::unicode {

// whatwg: the WHATWG Encoding Standard's mappings and encoder choices.
// jis: the plain JIS X 0208 / JIS X 0212 mapping (wave dash U+301C, ...).
enum class profile : std::uint8_t { whatwg, jis };

// The byte form a cell came from or goes to.  DEC Kanji reads and writes
// like EUC-JP.
enum class byte_form : std::uint8_t { shift_jis, euc_jp, iso2022_jp, dec_kanji };
using source_kind = byte_form;
using target_kind = byte_form;

namespace detail {
constexpr bool in_94(int v) noexcept {
    return v >= 0x21 && v <= 0x7E;
}
constexpr int cell_index(int row, int cell) noexcept {
    return (row - 0x21) * 94 + (cell - 0x21);
}
} // namespace detail

// The code point of a JIS X 0208 cell (row and cell 0x21-0x7E), 0 when the
// profile maps none.  Every form reads the plane alike.
inline char32_t jis0208_to_unicode(profile p, int row, int cell) noexcept {
    if (!detail::in_94(row) || !detail::in_94(cell)) return 0;
    const std::uint16_t *t = p == profile::whatwg ? detail::whatwg_jis0208 : detail::jis_jis0208;
    return t[detail::cell_index(row, cell)];
}

// The code point of a supplementary-plane cell, 0 when unmapped.  From
// Shift_JIS (leads F0-FC, rows 0x21-0x3A) whatwg has the Private Use Area
// and the IBM extensions; every other case is JIS X 0212.
inline char32_t supplementary_to_unicode(profile p, source_kind from, int row, int cell) noexcept {
    if (!detail::in_94(row) || !detail::in_94(cell)) return 0;
    if (from == source_kind::shift_jis) {
        if (row > 0x3A) return 0;
        if (p == profile::whatwg) return detail::whatwg_sjis_user[detail::cell_index(row, cell)];
    }
    const std::uint16_t *t = p == profile::whatwg ? detail::whatwg_jis0212 : detail::jis_jis0212;
    return t[detail::cell_index(row, cell)];
}

// Half-width katakana value 0x21-0x5F (JIS X 0201 without the high bit) to
// U+FF61-U+FF9F, the same in both profiles; 0 outside that range.
constexpr char32_t kana_to_unicode(int k) noexcept {
    return k >= 0x21 && k <= 0x5F ? char32_t(0xFF61 + (k - 0x21)) : 0;
}

// What a code point is written as.  byte: that byte as is (ASCII, or 0x80
// in whatwg's Shift_JIS); roman: a JIS X 0201 Roman byte (ISO-2022-JP's
// U+00A5 and U+203E, after ESC ( J); kana: a half-width kana value
// 0x21-0x5F; jis0208, supplementary: a cell.
enum class plane : std::uint8_t { none, byte, roman, kana, jis0208, supplementary };

struct cell_choice {
    unicode::plane plane = unicode::plane::none;
    std::uint8_t row = 0;  // 0x21-0x7E for the two cell planes, else 0
    std::uint8_t cell = 0; // 0x21-0x7E, or the byte or kana value
    constexpr explicit operator bool() const noexcept { return plane != unicode::plane::none; }
    friend constexpr bool operator==(const cell_choice &, const cell_choice &) = default;
};

// The references' choice for a code point in a target form, plane::none
// where they write nothing.  Shift_JIS's supplementary cells are rows
// 0x21-0x3A, its leads F0-FC.
//
// The table entry behind it, for a code point of the BMP: bits 15-14 the
// kind (0 none, 1 a JIS X 0208 cell, 2 a supplementary cell, 3 the others),
// 13-7 the row and 6-0 the cell of a cell.
inline std::uint16_t encode_entry(profile p, target_kind to, char32_t cp) noexcept {
    const int form = to == target_kind::shift_jis ? 0 : to == target_kind::iso2022_jp ? 2 : 1;
    const int table = (p == profile::whatwg ? 0 : 3) + form;
    return detail::encode_pages[detail::encode_index[table][cp >> 8]].entries[cp & 0xFF];
}

inline cell_choice unicode_to_cell(profile p, target_kind to, char32_t cp) noexcept {
    if (cp > 0xFFFF) return {};
    const std::uint16_t e = encode_entry(p, to, cp);
    switch (e >> 14) {
    case 1: return {plane::jis0208, std::uint8_t(e >> 7 & 0x7F), std::uint8_t(e & 0x7F)};
    case 2: return {plane::supplementary, std::uint8_t(e >> 7 & 0x7F), std::uint8_t(e & 0x7F)};
    case 3: {
        static constexpr plane kinds[4] = {plane::byte, plane::roman, plane::kana, plane::none};
        return {kinds[e >> 8 & 3], 0, std::uint8_t(e & 0xFF)};
    }
    default: return {};
    }
}

// What an encoder takes beyond the profile's own choice unless its mapping
// is strict, plane::none where nothing applies: the other profile's code
// point of each JIS X 0208 cell where the two map different ones (01-33
// U+FF5E and U+301C, ...: README.md, "Where the profiles differ"), written
// as that cell, one way (decoding keeps the profile's); and, in whatwg,
// where x0212 (EUC-JP, DEC, zuv's JIS forms), a JIS X 0212 cell whatwg's
// decoder reads as cp.  Shift_JIS takes no JIS X 0212, but in whatwg the
// Private Use Area that its decoder reads from the user-defined leads
// F0-F9: U+E000 + 188 (lead - F0) + the trail's index, that is
// supplementary row 0x21 + i / 94, cell 0x21 + i % 94 for i = cp - U+E000,
// as Python's cp932 and iconv's CP932 write it.
inline cell_choice lenient_cell(profile p, target_kind to, char32_t cp, bool x0212) noexcept {
    if (cp > 0xFFFF) return {};
    if (p == profile::whatwg && to == target_kind::shift_jis && cp >= 0xE000 && cp <= 0xE757) {
        const auto row = std::uint8_t(0x21 + (cp - 0xE000) / 94),
                   cell = std::uint8_t(0x21 + (cp - 0xE000) % 94);
        if (supplementary_to_unicode(p, to, row, cell) == cp)
            return {plane::supplementary, row, cell};
        return {};
    }
    const profile q = p == profile::whatwg ? profile::jis : profile::whatwg;
    const std::uint16_t e = encode_entry(q, to, cp);
    const auto row = std::uint8_t(e >> 7 & 0x7F), cell = std::uint8_t(e & 0x7F);
    if (e >> 14 == 1) {
        const char32_t own = jis0208_to_unicode(p, row, cell);
        if (own != 0 && own != cp && jis0208_to_unicode(q, row, cell) == cp)
            return {plane::jis0208, row, cell};
    } else if (e >> 14 == 2 && p == profile::whatwg && x0212 && to != target_kind::shift_jis &&
               supplementary_to_unicode(p, to, row, cell) == cp) {
        return {plane::supplementary, row, cell};
    }
    return {};
}

// --- UTF-8 ------------------------------------------------------------------

struct utf8_decoded {
    char32_t cp;        // the scalar value, or U+FFFD for an error
    std::uint8_t bytes; // bytes consumed, 1-4
    bool valid;         // false for an error
};

// Decodes one scalar value from [p, end), p < end.  An error consumes the
// maximal subpart of a sequence (WHATWG's rule, and Unicode's "best
// practice"): a byte that cannot start a sequence, or the longest prefix of
// a valid sequence cut short by a byte that cannot follow or by the end.  So
// overlong forms, surrogates and values above U+10FFFF give one U+FFFD per
// byte, and a truncated sequence gives one U+FFFD.
constexpr utf8_decoded decode_utf8(const unsigned char *p, const unsigned char *end) noexcept {
    constexpr utf8_decoded error1{0xFFFD, 1, false};
    unsigned b0 = p[0];
    if (b0 < 0x80) return {b0, 1, true};
    int need;
    unsigned lo = 0x80, hi = 0xBF; // the second byte's range
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong below U+0800
        else if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90; // overlong below U+10000
        else if (b0 == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        return error1;
    }
    std::uint8_t n = 1;
    for (int i = 0; i < need; ++i, ++n) {
        if (p + n == end) return {0xFFFD, n, false};
        unsigned b = p[n];
        if (b < lo || b > hi) return {0xFFFD, n, false};
        lo = 0x80, hi = 0xBF;
        cp = cp << 6 | (b & 0x3F);
    }
    return {cp, n, true};
}

// Writes the UTF-8 form of a scalar value to out (room for 4 bytes) and
// returns its length, or 0 for a surrogate or a value above U+10FFFF.
constexpr int encode_utf8(char32_t cp, unsigned char *out) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) return 0;
    out[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
    out[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace zuv::unicode
