#include "unicode/cell_utf16.h"

namespace zuv::unicode {

namespace {

constexpr std::uint32_t utf16_entry(char32_t cp) {
    return cp ? std::uint32_t(cp) : CELL_UTF16_OTHER;
}

void build(cell_utf16_table &t, profile p) {
    const std::uint16_t *const cells =
        p == profile::whatwg ? detail::whatwg_jis0208 : detail::jis_jis0208;
    for (std::uint32_t &e : t.sjis) e = CELL_UTF16_OTHER;
    for (std::uint32_t &e : t.euc) e = CELL_UTF16_OTHER;
    for (int row = 0; row < 94; ++row)
        for (int cell = 0; cell < 94; ++cell)
            t.euc[(row + 0x21) | (cell + 0x21) << 8] = utf16_entry(cells[row * 94 + cell]);
    for (int k = 0; k <= 0x3E; ++k) t.euc[0x0E | (k + 0x21) << 8] = 0xFF61 + k;
    // Lead 81-9F, E0-EF as 0-46, trail 40-7E, 80-FC as 0-187 (sjis.h).
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        const int l = lead < 0xA0 ? lead - 0x81 : lead - 0xC1;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const int c = trail < 0x7F ? trail - 0x40 : trail - 0x41;
            t.sjis[lead | trail << 8] = utf16_entry(cells[l * 188 + c]);
        }
    }
}

template <profile P>
const cell_utf16_table &built() noexcept {
    static cell_utf16_table t;
    static const bool done = (build(t, P), true);
    (void)done;
    return t;
}

} // namespace

const cell_utf16_table &cell_utf16(profile p) noexcept {
    return p == profile::whatwg ? built<profile::whatwg>() : built<profile::jis>();
}

} // namespace zuv::unicode
