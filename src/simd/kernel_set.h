// The builds of the block code and the one choice among them.  Each build
// (src/kernels/portable.cpp, sse2.cpp, avx2.cpp) fills in a kernel_set with
// its own functions; src/kernels/dispatch.cpp picks one, once, by processor
// and by the environment variable ZUV_KERNELS, and every caller goes
// through the set that runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "../base/codes.h"

namespace zuv {

struct out_ctx;
// Decodes a chunk (see decode_text); a non-null last argument decodes only
// the start of a longer chunk and tells how much it took.
using decode_fn = flags (*)(out_ctx &, const uint8_t *, size_t, flags, int *, size_t *);

// The builds, each named so in code, tests, ZUV_KERNELS and the docs:
// portable (a byte or a word at a time, the reference of the others), sse2
// (16-byte blocks, any x86-64) and avx2 (32-byte blocks, processors with
// AVX2, BMI1 and BMI2).  All give the same bytes.  The order is the order
// of preference.
enum class kernels : uint8_t { portable, sse2, avx2 };
constexpr size_t KERNEL_BUILDS = 3;

struct kernel_set {
    kernels id;
    const char *name; // as ZUV_KERNELS names it
    // The detector's scan of one line (detect_wanted).
    flags (*scan_line)(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                       flags wanted);
    // The decoder of legacy input into a legacy output code.
    decode_fn (*legacy_decoder)(int out_code);
    // The decoder when either side is Unicode: in_code CODE_UTF8, or any
    // other for legacy input (profile 0 whatwg, 1 jis).
    decode_fn (*unicode_decoder)(int out_code, int in_code, int profile);
    // The search for the first NUL or 0xFF (find_terminator).
    size_t (*find_terminator)(const uint8_t *p, size_t n);
};

// The set that runs: null until the first call chooses it.
extern std::atomic<const kernel_set *> running_kernels;
const kernel_set &choose_kernels();

// The set that runs: the best the processor has, or the one ZUV_KERNELS
// names (portable, sse2, avx2) at the first call, so that a test suite can
// run each.
inline const kernel_set &active_set() {
    const kernel_set *k = running_kernels.load(std::memory_order_relaxed);
    return k ? *k : choose_kernels();
}
inline kernels active_kernels() {
    return active_set().id;
}
// Runs the build k from now on (one the processor lacks gives the best it
// has); returns the previous one.  For tests.
kernels force_kernels(kernels k);

} // namespace zuv
