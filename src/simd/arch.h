// Which build of the block code a translation unit holds (kernel_set.h
// names them).  On x86-64 the decoder and the detector are built three
// times: portable (no vectors), sse2 (any x86-64) and avx2 (chosen at run
// time on processors that have it).  Each build lives in its own namespace,
// so that no inline function of one build stands in for another's; a
// translation unit that names none gets the processor's baseline build,
// `sse2` (or `portable` without SSE2), as an inline namespace, so that
// zuv::decode_text names it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "kernel_set.h"

// The avx2 build: x86-64 with GCC or Clang, which can build single
// functions for a processor the rest of the library does not assume.
// (32-bit Windows keeps to the portable build.)
#if defined(__x86_64__) && !defined(_WIN32) && defined(__GNUC__) && !defined(ZUV_NO_AVX2)
#define ZUV_AVX2_BUILD 1
#else
#define ZUV_AVX2_BUILD 0
#endif
// The sse2 build: wherever the compiler may assume SSE2.
#if defined(__SSE2__)
#define ZUV_SSE2_BUILD 1
#else
#define ZUV_SSE2_BUILD 0
#endif

// For the small functions of the block code that must inline into their
// loops: a cursor passed by reference stays in a register only then.
#if defined(__GNUC__)
#define ZUV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ZUV_ALWAYS_INLINE inline
#endif

#if !defined(ZUV_ARCH_NS)
#if ZUV_SSE2_BUILD
#define ZUV_ARCH_NS inline sse2
#else
#define ZUV_ARCH_NS inline portable
#endif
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
