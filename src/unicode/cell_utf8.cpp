#include "unicode/cell_utf8.h"

namespace zuv::unicode {

namespace {

constexpr std::uint32_t utf8_entry(char32_t cp) {
    if (cp < 0x800) return CELL_UTF8_OTHER; // none (0), or two bytes
    return (0xE0u | cp >> 12) | (0x80u | (cp >> 6 & 0x3F)) << 8 | (0x80u | (cp & 0x3F)) << 16;
}
static_assert(utf8_entry(0x3042) == 0x8281E3u); // E3 81 82
static_assert(utf8_entry(0xFFFD) == 0xBDBFEFu);

void build(cell_utf8_table &t, profile p) {
    const std::uint16_t *const cells =
        p == profile::whatwg ? detail::whatwg_jis0208 : detail::jis_jis0208;
    for (std::uint32_t &e : t.sjis) e = CELL_UTF8_OTHER;
    for (std::uint32_t &e : t.jis) e = CELL_UTF8_OTHER;
    for (int row = 0; row < 94; ++row)
        for (int cell = 0; cell < 94; ++cell)
            t.jis[(row + 0x21) | (cell + 0x21) << 8] = utf8_entry(cells[row * 94 + cell]);
    // The pairs as the Shift_JIS reading indexes the same table: lead
    // 81-9F, E0-EF as 0-46, trail 40-7E, 80-FC as 0-187.
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        const int l = lead < 0xA0 ? lead - 0x81 : lead - 0xC1;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const int c = trail < 0x7F ? trail - 0x40 : trail - 0x41;
            t.sjis[lead | trail << 8] = utf8_entry(cells[l * 188 + c]);
        }
    }
}

template <profile P>
const cell_utf8_table &built() noexcept {
    static cell_utf8_table t;
    static const bool done = (build(t, P), true);
    (void)done;
    return t;
}

} // namespace

const cell_utf8_table &cell_utf8(profile p) noexcept {
    return p == profile::whatwg ? built<profile::whatwg>() : built<profile::jis>();
}

} // namespace zuv::unicode
