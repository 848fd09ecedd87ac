/*
 * Builds, once per profile, tables from a byte pair to its UTF-16 unit, with a flag at each index
 * that has no character.
 */
#include "unicode/cell_utf16.h"

#include "unicode/cell_pairs.h"

namespace zuv::unicode {

namespace {

constexpr std::uint32_t utf16_entry(char32_t cp) {
    return cp ? std::uint32_t(cp) : CELL_UTF16_OTHER;
}

void build(cell_utf16_table &t, profile p) {
    for (std::uint32_t &e : t.sjis) e = CELL_UTF16_OTHER;
    for (std::uint32_t &e : t.euc) e = CELL_UTF16_OTHER;
    detail::each_jis_pair(p, [&t](int i, char32_t cp) { t.euc[i] = utf16_entry(cp); });
    // Kana 8E B1 loses its high bits to index 0x310E: k = 0x10, U+FF71. Row 0x0E is below 0x21, so
    // no pair is overwritten.
    for (int k = 0; k <= 0x3E; ++k) t.euc[0x0E | (k + 0x21) << 8] = 0xFF61 + k;
    detail::each_sjis_pair(p, [&t](int i, char32_t cp) { t.sjis[i] = utf16_entry(cp); });
}

} // namespace

const cell_utf16_table &cell_utf16(profile p) noexcept {
    return p == profile::whatwg ? detail::built_once<cell_utf16_table, profile::whatwg, build>()
                                : detail::built_once<cell_utf16_table, profile::jis, build>();
}

} // namespace zuv::unicode
