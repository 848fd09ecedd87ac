// The decoder and the detector's scans for processors with AVX2, BMI1 and
// BMI2 (thirty-two bytes a block), in namespace zuv::avx2.
//
// Everything this file shares with the rest of the library is included
// first, for any processor; only what is included between the target
// pragmas is built for AVX2, under its own names.
#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "../base/escape.h"
#include "../convert/output.h"
#include "../convert/utf8_common.h"
#include "../convert/writers.h"
#include "../simd/arch.h"
#include "../simd/blocks.h"
#include "../unicode/unicode.h"
#include "builds.h"

#if ZUV_AVX2_BUILD

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

#undef ZUV_ARCH_NS
#undef ZUV_VEC
#define ZUV_ARCH_NS avx2
#define ZUV_VEC v32
// The UTF-8 and UTF-16 output reads whole blocks of pairs (unicode_blocks.h).
#define ZUV_UNICODE_BLOCKS 1
// The 32-byte blocks before the code built on them: each header is included
// once per translation unit, and here its first inclusion must be the AVX2
// one.
// clang-format off
#include "../simd/blocks_avx2.h"
#include "../simd/block_ops.h"
#include "../convert/decode.h"
#include "../convert/unicode_decoders.h"
#include "../detect/scan.h"
#include "../detect/terminator.h"
// clang-format on

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace zuv {

namespace {
decode_fn legacy_decoder(int out_code) {
    return with_writers(out_code,
                        [](auto w) -> decode_fn { return avx2::decode_text<decltype(w)>; });
}
} // namespace

const kernel_set AVX2_KERNELS = {
    .id = kernels::avx2,
    .name = "avx2",
    .scan_line = avx2::scan_line,
    .legacy_decoder = legacy_decoder,
    .unicode_decoder = avx2::unicode_decoder,
    .find_terminator = avx2::find_terminator_blocks,
};

} // namespace zuv

#endif
