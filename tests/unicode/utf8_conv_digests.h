// FNV-1a (64 bits) of the references' output for the UTF-8 conversion
// tests, for runs without them (see test_utf8_conv.cpp).
#pragma once
#include <cstdint>

namespace zuv_test {
// encoding_rs decoding the sequence texts.
inline constexpr std::uint64_t whatwg_sjis_text_digest = 0x7E90218C30C7DACFu;
inline constexpr std::uint64_t whatwg_euc_text_digest = 0x665E41E03598C4CAu;
inline constexpr std::uint64_t whatwg_iso2022_text_digest = 0xC4EE85CF08B907CAu;
// The references' dump-encode without the lines zuv's JIS writers differ in
// by design (whatwg: the half-width kana).
inline constexpr std::uint64_t whatwg_encode_by_reference_digest = 0xAA3B7B1BC0783772u;
inline constexpr std::uint64_t jis_encode_by_reference_digest = 0x13871E8E1978FC59u;
} // namespace zuv_test
