// The generated mapping tables (tables.cpp); unicode.h is their interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv::unicode::detail {

// Cell tables: index (row - 0x21) * 94 + (cell - 0x21), 0 where unmapped.
// Every code point the references map to or from a cell is in the BMP.
extern const std::uint16_t whatwg_jis0208[94 * 94];
extern const std::uint16_t whatwg_jis0212[94 * 94];
// Shift_JIS leads F0-FC as zuv's supplementary rows 0x21-0x3A.
extern const std::uint16_t whatwg_sjis_user[26 * 94];

// The jis profile's cell tables are whatwg's with a few cells changed:
// tables.cpp keeps only the changes and builds the whole tables from them
// at compile time, so a lookup is still one read of a full table.
struct cell_table {
    std::uint16_t cells[94 * 94];
};
extern const cell_table jis_jis0208_table;
extern const cell_table jis_jis0212_table;
inline constexpr const std::uint16_t (&jis_jis0208)[94 * 94] = jis_jis0208_table.cells;
inline constexpr const std::uint16_t (&jis_jis0212)[94 * 94] = jis_jis0212_table.cells;

// A changed cell: its JIS code (row << 8 | cell) and its code point.
struct cell_change {
    std::uint16_t code;
    std::uint16_t cp;
};

// Whether changes are listed by rising code, each a cell 0x21-0x7E /
// 0x21-0x7E; tables.cpp asserts it of every list.
template <std::size_t N>
constexpr bool sorted_cells(const cell_change (&changes)[N]) {
    int last = -1;
    for (const cell_change &c : changes) {
        const int row = c.code >> 8, cell = c.code & 0xFF;
        if (c.code <= last || row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return false;
        last = c.code;
    }
    return true;
}

// A base table with those changes made, for constant expressions.
template <std::size_t N>
consteval cell_table changed_cells(const std::uint16_t (&base)[94 * 94],
                                   const cell_change (&changes)[N]) {
    cell_table t{};
    for (int i = 0; i < 94 * 94; ++i) t.cells[i] = base[i];
    for (const cell_change &c : changes)
        t.cells[((c.code >> 8) - 0x21) * 94 + ((c.code & 0xFF) - 0x21)] = c.cp;
    return t;
}

// Encoding: encode_pages[encode_index[table][cp >> 8]].entries[cp & 0xFF],
// with table = profile * 3 + (Shift_JIS, EUC-JP, ISO-2022-JP).  Pages that
// are alike are stored once; page 0 is all zeros.  An entry is 0 (unmapped)
// or
//   bits 15-14 = 1 (JIS X 0208) or 2 (supplementary): row in bits 13-7,
//                cell in bits 6-0;
//   bits 15-14 = 3: one byte of kind bits 9-8 (0 as is, 1 JIS X 0201
//                Roman, 2 kana) and value bits 7-0.
struct encode_page {
    std::uint16_t entries[256];
};
extern const encode_page encode_pages[];
extern const std::uint16_t encode_index[6][256];

// The pages only the jis tables use are built at compile time, each from
// another page (that of the same high byte in the table it follows) and the
// entries that differ, listed by rising code point: those of built page k
// run from its `first` to the next one's.
struct entry_change {
    std::uint16_t cp;
    std::uint16_t entry;
};
struct built_page {
    std::uint16_t base; // an earlier page
    std::uint16_t first;
};

// Whether built pages, numbered from `given` on, take earlier pages and
// list their changes as above, all of one high byte; tables.cpp asserts it.
template <std::size_t NB, std::size_t NC>
constexpr bool sorted_pages(std::size_t given, const built_page (&built)[NB],
                            const entry_change (&changes)[NC]) {
    if (built[0].first != 0) return false;
    for (std::size_t k = 0; k < NB; ++k) {
        const std::size_t end = k + 1 < NB ? built[k + 1].first : NC;
        if (built[k].base >= given + k || built[k].first > end || end > NC) return false;
        for (std::size_t i = built[k].first + 1; i < end; ++i)
            if (changes[i].cp <= changes[i - 1].cp || changes[i].cp >> 8 != changes[i - 1].cp >> 8)
                return false;
    }
    return true;
}

// Page `id` of the pool: one of the `given` pages, or a built one.
template <std::size_t NG, std::size_t NB, std::size_t NC>
constexpr encode_page pool_page(const encode_page (&given)[NG], const built_page (&built)[NB],
                                const entry_change (&changes)[NC], std::size_t id) {
    if (id < NG) return given[id];
    const std::size_t k = id - NG, end = k + 1 < NB ? built[k + 1].first : NC;
    encode_page page = pool_page(given, built, changes, built[k].base);
    for (std::size_t i = built[k].first; i < end; ++i)
        page.entries[changes[i].cp & 0xFF] = changes[i].entry;
    return page;
}

} // namespace zuv::unicode::detail
