// The generated mapping tables (tables.cpp); unicode.h is their interface.
#pragma once

#include <cstdint>

namespace zuv::unicode::detail {

// Cell tables: index (row - 0x21) * 94 + (cell - 0x21), 0 where unmapped.
// Every code point the references map to or from a cell is in the BMP.
extern const std::uint16_t whatwg_jis0208[94 * 94];
extern const std::uint16_t whatwg_jis0212[94 * 94];
// Shift_JIS leads F0-FC as zuv's supplementary rows 0x21-0x3A.
extern const std::uint16_t whatwg_sjis_user[26 * 94];
extern const std::uint16_t jis_jis0208[94 * 94];
extern const std::uint16_t jis_jis0212[94 * 94];

// Encoding: encode_pages[encode_index[table][cp >> 8]][cp & 0xFF], with
// table = profile * 3 + (Shift_JIS, EUC-JP, ISO-2022-JP).  Pages that are
// alike are stored once; page 0 is all zeros.  An entry is 0 (unmapped) or
//   bits 15-14 = 1 (JIS X 0208) or 2 (supplementary): row in bits 13-7,
//                cell in bits 6-0;
//   bits 15-14 = 3: one byte of kind bits 9-8 (0 as is, 1 JIS X 0201
//                Roman, 2 kana) and value bits 7-0.
extern const std::uint16_t encode_pages[][256];
extern const std::uint16_t encode_index[6][256];

} // namespace zuv::unicode::detail
