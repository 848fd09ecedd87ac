// The decoder and the detector's scans built a second time, for processors
// with AVX2 (thirty-two bytes a block), in namespace zuv::avx2; and the
// choice between the two builds.
//
// Everything this file shares with the rest of the library is included
// first, for any processor; only what is included between the target
// pragmas is built for AVX2, under its own names.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../base/codes.h"
#include "../base/escape.h"
#include "../convert/output.h"
#include "../convert/utf8_common.h"
#include "../convert/writers.h"
#include "../simd/arch.h"
#include "../simd/blocks.h"
#include "../unicode/unicode.h"

namespace zuv {

namespace {
// -1 not yet known; else a kernels value.
std::atomic<int> best{-1};
std::atomic<int> chosen{-1};

kernels processor_best() {
#if ZUV_WIDE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return kernels::avx2;
#endif
#if defined(__SSE2__)
    return kernels::sse2;
#else
    return kernels::portable;
#endif
}

kernels best_kernels() {
    int b = best.load(std::memory_order_relaxed);
    if (b < 0) {
        b = int(processor_best());
        best.store(b, std::memory_order_relaxed);
    }
    return kernels(b);
}

kernels at_most_best(kernels k) {
    return int(k) > int(best_kernels()) ? best_kernels() : k;
}

kernels from_environment() {
    const char *e = std::getenv("ZUV_KERNELS");
    if (!e) return best_kernels();
    if (std::strcmp(e, "portable") == 0) return kernels::portable;
    if (std::strcmp(e, "sse2") == 0) return at_most_best(kernels::sse2);
    return best_kernels();
}
} // namespace

kernels active_kernels() {
    int c = chosen.load(std::memory_order_relaxed);
    if (c < 0) {
        c = int(from_environment());
        chosen.store(c, std::memory_order_relaxed);
    }
    return kernels(c);
}

kernels force_kernels(kernels k) {
    const kernels was = active_kernels();
    chosen.store(int(at_most_best(k)), std::memory_order_relaxed);
    return was;
}

bool wide_kernels() {
    return active_kernels() == kernels::avx2;
}

bool allow_wide_kernels(bool allow) {
    const bool was = wide_kernels();
    force_kernels(allow ? kernels::avx2 : kernels::sse2);
    return was;
}

} // namespace zuv

#if ZUV_WIDE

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
#include "../simd/blocks_wide.h"
#include "../simd/block_ops.h"
#include "../convert/decode.h"
#include "../convert/utf8.h"
#include "../detect/scan.h"
#include "../detect/terminator.h"
// clang-format on

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace zuv {

flags wide_scan_line(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                     flags wanted) {
    return avx2::scan_line(buf, len, extended, no_kana, shift, wanted);
}

size_t wide_find_terminator(const uint8_t *p, size_t n) {
    return avx2::find_terminator_blocks(p, n);
}

decode_fn wide_decoder(int out_code) {
    return with_writers(out_code,
                        [](auto w) -> decode_fn { return avx2::decode_text<decltype(w)>; });
}

decode_fn wide_utf8_decoder(int out_code, bool utf8_input, int profile) {
    return avx2::utf8_decoder(out_code, utf8_input, profile);
}

} // namespace zuv

#endif
