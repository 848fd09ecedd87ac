// Which build of the block code a translation unit holds.  The decoder and
// the detector are built twice on x86-64: for any processor (SSE2), and
// again for processors with AVX2, chosen at run time.  Each build lives in
// its own namespace, `base` (inline, so that zuv::decode_text names it) or
// `avx2`, so that no inline function of one build stands in for the other's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"

// The AVX2 build: x86-64 with GCC or Clang, which can build single functions
// for a processor the rest of the library does not assume.  (32-bit Windows
// keeps to the portable code.)
#if defined(__x86_64__) && !defined(_WIN32) && defined(__GNUC__) && !defined(ZUV_NO_WIDE)
#define ZUV_WIDE 1
#else
#define ZUV_WIDE 0
#endif

// For the small functions of the block code that must inline into their
// loops: a cursor passed by reference stays in a register only then.
#if defined(__GNUC__)
#define ZUV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ZUV_ALWAYS_INLINE inline
#endif

#if !defined(ZUV_ARCH_NS)
#define ZUV_ARCH_NS inline base
#define ZUV_VEC v16
#endif

// Whether this translation unit's build of the block code uses vectors: not
// without SSE2 (32-bit Windows), nor in the portable build, which is the
// reference of the others and what such a processor runs.
#if defined(__SSE2__) && !defined(ZUV_NO_SIMD)
#define ZUV_SIMD 1
#else
#define ZUV_SIMD 0
#endif

namespace zuv {

struct out_ctx;
// Decodes a chunk (see decode_text); a non-null last argument decodes only
// the start of a longer chunk and tells how much it took.
using decode_fn = flags (*)(out_ctx &, const uint8_t *, size_t, flags, int *, size_t *);

// The builds of the block code: portable (a byte or a word at a time),
// sse2 (16-byte blocks, any x86-64) and avx2 (32-byte blocks, processors
// with AVX2, BMI1 and BMI2).  All give the same bytes.
enum class kernels : uint8_t { portable, sse2, avx2 };
// The build that runs: the best the processor has, or the one the
// environment variable ZUV_KERNELS names (portable, sse2, avx2) at the first
// call, so that a test suite can run each.
kernels active_kernels();
// Runs the build k from now on (one the processor lacks gives the best it
// has); returns the previous one.  For tests.
kernels force_kernels(kernels k);

// Whether the AVX2 build runs.
bool wide_kernels();
// Allows or forbids the AVX2 build (sse2 instead); returns whether it was
// allowed.  For tests that run both builds on one machine.
bool allow_wide_kernels(bool allow);

// The portable build's detector scan, decoder and terminator search, on
// processors whose own build has vectors (otherwise that build is portable).
#if defined(__SSE2__)
#define ZUV_PORTABLE_BUILD 1
flags portable_scan_line(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                         flags wanted);
decode_fn portable_decoder(int out_code);
// The decoder when either side is UTF-8 (profile 0 whatwg, 1 jis).
decode_fn portable_utf8_decoder(int out_code, bool utf8_input, int profile);
size_t portable_find_terminator(const uint8_t *p, size_t n);
#else
#define ZUV_PORTABLE_BUILD 0
#endif

#if ZUV_WIDE
// The AVX2 build's detector scan and decoder for an output code.
flags wide_scan_line(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                     flags wanted);
decode_fn wide_decoder(int out_code);
decode_fn wide_utf8_decoder(int out_code, bool utf8_input, int profile);
size_t wide_find_terminator(const uint8_t *p, size_t n);
#endif

} // namespace zuv
