// The one choice of the kernel set that runs: the best build the processor
// has, unless ZUV_KERNELS names another (a test suite runs each so).
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "builds.h"

namespace zuv {

std::atomic<const kernel_set *> running_kernels{nullptr};

namespace {

// The builds by kernels value; null where the target has none.
constexpr const kernel_set *BUILDS[] = {
    &PORTABLE_KERNELS,
#if ZUV_SSE2_BUILD
    &SSE2_KERNELS,
#else
    nullptr,
#endif
#if ZUV_AVX2_BUILD
    &AVX2_KERNELS,
#else
    nullptr,
#endif
};
static_assert(std::size(BUILDS) == KERNEL_BUILDS);

kernels processor_best() {
#if ZUV_AVX2_BUILD
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return kernels::avx2;
#endif
    return ZUV_SSE2_BUILD ? kernels::sse2 : kernels::portable;
}

kernels best_kernels() {
    static const kernels best = processor_best();
    return best;
}

// k, or the best the processor has if that is less.
const kernel_set &at_most_best(kernels k) {
    return *BUILDS[size_t(int(k) > int(best_kernels()) ? best_kernels() : k)];
}

const kernel_set &from_environment() {
    if (const char *e = std::getenv("ZUV_KERNELS"))
        for (const kernel_set *k : BUILDS)
            if (k && std::strcmp(e, k->name) == 0) return at_most_best(k->id);
    return at_most_best(kernels::avx2);
}

} // namespace

const kernel_set &choose_kernels() {
    const kernel_set &k = from_environment();
    running_kernels.store(&k, std::memory_order_relaxed);
    return k;
}

kernels force_kernels(kernels k) {
    const kernels was = active_kernels();
    running_kernels.store(&at_most_best(k), std::memory_order_relaxed);
    return was;
}

} // namespace zuv
