// The kernel sets each build of the block code fills in, for the choice in
// dispatch.cpp.  A build the target cannot have is not declared.
#pragma once

#include "../simd/arch.h"

namespace zuv {

extern const kernel_set PORTABLE_KERNELS;
#if ZUV_SSE2_BUILD
extern const kernel_set SSE2_KERNELS;
#endif
#if ZUV_AVX2_BUILD
extern const kernel_set AVX2_KERNELS;
#endif

} // namespace zuv
