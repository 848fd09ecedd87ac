// The UTF-8 of each JIS X 0208 pair, ready to store: the tables of the
// decoders' pair loops into UTF-8 (to_unicode.h), one read and one 4-byte
// store a pair, the pair's bytes themselves the index.
#pragma once

#include <cstdint>

#include "unicode/unicode.h"

namespace zuv::unicode {

// An entry: bytes 0-2 (in memory order, as a little-endian 4-byte store
// writes them) the three UTF-8 bytes of a code point U+0800-U+FFFF, byte 3
// zero; CELL_UTF8_OTHER for anything else (no such pair, a cell without a
// code point, or one below U+0800), which the exact path reads.
constexpr std::uint32_t CELL_UTF8_OTHER = 0x80000000u;

struct cell_utf8_table {
    // Index lead | trail << 8: the pairs of leads 81-9F and E0-EF and
    // trails 40-7E and 80-FC (rows 0x21-0x7E).
    std::uint32_t sjis[0x10000];
    // Index row | cell << 8, row and cell 0x21-0x7E: JIS's pairs, and
    // EUC-JP's with their high bits flipped (a byte of either form outside
    // its range lands on CELL_UTF8_OTHER).
    std::uint32_t jis[0x10000];
};
static_assert(sizeof(cell_utf8_table) == 4 * 2 * 0x10000);

// The profile's tables, built from its cell table on the first call (in
// zeroed static storage: they add nothing to the library's size and cost
// about a tenth of a millisecond once); thread-safe.
const cell_utf8_table &cell_utf8(profile p) noexcept;

} // namespace zuv::unicode
