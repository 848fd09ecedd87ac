// Directly indexed encode tables for UTF-8 input into Shift_JIS, EUC-JP and
// the JIS forms:
// the two bytes each BMP code point is written as, read with one load where
// the encode tables (unicode.h) take two and the pair arithmetic a third.
// Built once, on first use, from the encode tables, so that the fast runs
// write exactly what the per-character path does.
#pragma once

#include <cstdint>

#include "../unicode/unicode.h"

namespace zuv {

// Entry cp: the output's two bytes as stored (the first in the low byte),
// or 0 where the per-character path must decide: no JIS X 0208 cell,
// below U+0800, surrogates, half-width kana, and every other output.
inline constexpr unsigned DIRECT_ENCODE_ENTRIES = 0x10000;

// to: target_kind::shift_jis, euc_jp or iso2022_jp (the JIS X 0208 pair's
// 7-bit bytes).  128 KB each, six at most.
const std::uint16_t *direct_encode_table(unicode::profile p, unicode::target_kind to);

// The same for UTF-16 input, by the code unit (into Shift_JIS and EUC-JP):
// entry u the bytes unit u is written as (the low half, as stored, the
// first byte first in memory) and their count (bits 16-17), ASCII one byte
// and the direct table's units two, or DIRECT_NO_FORM where the
// per-character path decides.  One load gives the bytes and the step.
inline constexpr std::uint32_t DIRECT_NO_FORM = 0xFFFFFFFFu;
const std::uint32_t *direct_unit_table(unicode::profile p, unicode::target_kind to);

} // namespace zuv
