/*
 * Builds, once per profile, tables from a byte pair to its three UTF-8 bytes packed in one word,
 * or a flag.
 */
#include "unicode/cell_utf8.h"

#include "unicode/cell_pairs.h"

namespace zuv::unicode {

namespace {

constexpr std::uint32_t utf8_entry(char32_t cp) {
    if (cp < 0x800) return CELL_UTF8_OTHER; // none (0), or two bytes
    // Cells are 16-bit, so three bytes suffice and bit 31, the flag, stays clear.
    return (0xE0u | cp >> 12) | (0x80u | (cp >> 6 & 0x3F)) << 8 | (0x80u | (cp & 0x3F)) << 16;
}
static_assert(utf8_entry(0x3042) == 0x8281E3u); // E3 81 82
static_assert(utf8_entry(0xFFFD) == 0xBDBFEFu);

void build(cell_utf8_table &t, profile p) {
    // Flags go in first: the walks skip indexes such as trail 7F, whose zeroed entries would
    // otherwise pass for characters.
    for (std::uint32_t &e : t.sjis) e = CELL_UTF8_OTHER;
    for (std::uint32_t &e : t.jis) e = CELL_UTF8_OTHER;
    detail::each_jis_pair(p, [&t](int i, char32_t cp) { t.jis[i] = utf8_entry(cp); });
    detail::each_sjis_pair(p, [&t](int i, char32_t cp) { t.sjis[i] = utf8_entry(cp); });
}

} // namespace

const cell_utf8_table &cell_utf8(profile p) noexcept {
    return p == profile::whatwg ? detail::built_once<cell_utf8_table, profile::whatwg, build>()
                                : detail::built_once<cell_utf8_table, profile::jis, build>();
}

} // namespace zuv::unicode
