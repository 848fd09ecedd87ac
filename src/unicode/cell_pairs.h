// What the pair tables of the decoders' fixed steps (cell_utf8.h,
// cell_utf16.h) share: a profile's JIS X 0208 cells walked by the indexes
// those tables use, and a table built once on first use.
#pragma once

#include <cstdint>

#include "unicode/unicode.h"

namespace zuv::unicode::detail {

// f(index, code point, 0 for none) for each cell: row | cell << 8, row and
// cell 0x21-0x7E (JIS's bytes; EUC-JP's with their high bits cleared).
template <class F>
void each_jis_pair(profile p, F f) {
    const std::uint16_t *const cells = p == profile::whatwg ? whatwg_jis0208 : jis_jis0208;
    for (int row = 0; row < 94; ++row)
        for (int cell = 0; cell < 94; ++cell)
            f((row + 0x21) | (cell + 0x21) << 8, char32_t(cells[row * 94 + cell]));
}

// f(lead | trail << 8, code point) for each Shift_JIS pair of rows
// 0x21-0x7E: lead 81-9F, E0-EF as 0-46, trail 40-7E, 80-FC as 0-187.
template <class F>
void each_sjis_pair(profile p, F f) {
    const std::uint16_t *const cells = p == profile::whatwg ? whatwg_jis0208 : jis_jis0208;
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        const int l = lead < 0xA0 ? lead - 0x81 : lead - 0xC1;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const int c = trail < 0x7F ? trail - 0x40 : trail - 0x41;
            f(lead | trail << 8, char32_t(cells[l * 188 + c]));
        }
    }
}

// The table T of profile P, built by Build on the first call in zeroed
// static storage (nothing in the library's file; about a tenth of a
// millisecond once); thread-safe, as a static's initialization is.
template <class T, profile P, void (*Build)(T &, profile)>
const T &built_once() noexcept {
    static T t;
    static const bool done = (Build(t, P), true);
    (void)done;
    return t;
}

} // namespace zuv::unicode::detail
