// The UTF-16 code unit of each JIS X 0208 pair, for the decoders' pair
// steps into UTF-16 (convert/utf16_pairs.h): one read and one 2-byte store
// a pair, the pair's bytes themselves the index.
#pragma once

#include <cstdint>

#include "unicode/unicode.h"

namespace zuv::unicode {

// An entry: the low 16 bits the code point (every cell maps into the Basic
// Multilingual Plane), the rest zero; CELL_UTF16_OTHER for no such pair or
// a cell without a code point, which the exact path reads.  (A 32-bit
// entry whose flag a shift brings out beat 16-bit entries tested against
// zero: dense Shift_JIS 2.8 against 2.7 GB/s.)
constexpr std::uint32_t CELL_UTF16_OTHER = 0x80000000u;

struct cell_utf16_table {
    // Indexed as cell_utf8_table's: lead | trail << 8 for Shift_JIS,
    // EUC-JP's pairs with their high bits cleared, row | cell << 8
    // (0x21-0x7E), and its kana 8E A1-DF as 0E | 21-5F << 8.
    std::uint32_t sjis[0x10000];
    std::uint32_t euc[0x10000];
};

// The profile's tables, built on the first call in zeroed static storage,
// as cell_utf8's; thread-safe.
const cell_utf16_table &cell_utf16(profile p) noexcept;

} // namespace zuv::unicode
