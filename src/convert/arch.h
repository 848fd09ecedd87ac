// Which build of the block code a translation unit holds.  The decoder and
// the detector are built twice on x86-64: for any processor (SSE2), and
// again for processors with AVX2, chosen at run time.  Each build lives in
// its own namespace, `base` (inline, so that zuv::decode_text names it) or
// `avx2`, so that no inline function of one build stands in for the other's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../interface/codes.h"

// The AVX2 build: x86-64 with GCC or Clang, which can build single functions
// for a processor the rest of the library does not assume.  (32-bit Windows
// keeps to the portable code.)
#if defined(__x86_64__) && !defined(_WIN32) && defined(__GNUC__) && !defined(ZUV_NO_WIDE)
#define ZUV_WIDE 1
#else
#define ZUV_WIDE 0
#endif

#if !defined(ZUV_ARCH_NS)
#define ZUV_ARCH_NS inline base
#define ZUV_VEC v16
#endif

namespace zuv {

struct out_ctx;
// Decodes a chunk (see decode_text); a non-null last argument decodes only
// the start of a longer chunk and tells how much it took.
using decode_fn = flags (*)(out_ctx &, const uint8_t *, size_t, flags, int *, size_t *);

// Whether the AVX2 build runs: the processor has AVX2, BMI1 and BMI2, and
// it is allowed.
bool wide_kernels();
// Allows or forbids the AVX2 build (it is allowed at the start); returns the
// previous setting.  For tests that run both builds on one machine.
bool allow_wide_kernels(bool allow);

#if ZUV_WIDE
// The AVX2 build's detector scan and decoder for an output code.
flags wide_scan_line(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                     flags wanted);
decode_fn wide_decoder(int out_code);
size_t wide_find_terminator(const uint8_t *p, size_t n);
#endif

} // namespace zuv
