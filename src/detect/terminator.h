// The search for the first NUL or 0xFF, built once for each block width
// (arch.h).  It reads whole aligned blocks, as the C library's string
// functions do, and none past the block that holds the first terminator: it
// never touches a page that holds no byte of the text before the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

#if ZUV_SIMD
#include <immintrin.h>
#endif

#include "../simd/arch.h"
#include "../simd/block_ops.h"

// Some bytes of an aligned block may lie outside the caller's object: the
// sanitizers must not take that for an access to another object.
#if defined(__clang__) || defined(__GNUC__)
#define ZUV_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))
#else
#define ZUV_WHOLE_BLOCKS
#endif

namespace zuv::ZUV_ARCH_NS {

#if ZUV_SIMD
// One aligned block at address a, each byte plus 1.  Written with the
// intrinsics themselves, inside functions the sanitizers leave alone, so
// that no instrumented helper does the load.
template <class V>
ZUV_WHOLE_BLOCKS ZUV_ALWAYS_INLINE typename V::block plus1(uintptr_t a) {
    if constexpr (V::N == 16)
        return _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(a)), _mm_set1_epi8(1));
    else
        return _mm256_add_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(a)),
                               _mm256_set1_epi8(1));
}

// The bytes of a block of b + 1 that were 00 or FF: those now at most 1.
template <class V>
ZUV_ALWAYS_INLINE typename V::mask terminator_hits(typename V::block t) {
    return V::bits(V::eq(V::min_u(t, V::splat(1)), t));
}

// Index of the first 00 or FF in the n bytes at p, or n.  A byte b is one of
// them when b + 1 (mod 256) is at most 1, which four blocks test together
// through their minimum.
ZUV_WHOLE_BLOCKS inline size_t find_terminator_blocks(const uint8_t *p, size_t n) {
    using V = block_ops<ZUV_VEC>;
    using M = V::mask;
    constexpr size_t N = V::N;
    if (n == 0) return 0;
    // Offsets are counted from the aligned block that holds p, as addresses.
    const size_t skip = uintptr_t(p) & (N - 1);
    const uintptr_t base = uintptr_t(p) - skip;
    const size_t end = skip + n < skip ? SIZE_MAX : skip + n; // n may be SIZE_MAX
    size_t at = 0, found_at = 0;
    M m = terminator_hits<V>(plus1<V>(base)) >> skip << skip;
    if (m) goto found;
    at = N;
    // Four blocks a turn from a boundary of four: they never cross a page.
    while (at < end && ((base + at) & (4 * N - 1))) {
        if ((m = terminator_hits<V>(plus1<V>(base + at)))) {
            found_at = at;
            goto found;
        }
        at += N;
    }
    while (at < end && end - at >= 4 * N) {
        const V::block a = plus1<V>(base + at), b = plus1<V>(base + at + N),
                       c = plus1<V>(base + at + 2 * N), d = plus1<V>(base + at + 3 * N);
        if (terminator_hits<V>(V::min_u(V::min_u(a, b), V::min_u(c, d)))) {
            found_at = at;
            if (!(m = terminator_hits<V>(a))) {
                found_at += N;
                if (!(m = terminator_hits<V>(b))) {
                    found_at += N;
                    if (!(m = terminator_hits<V>(c))) {
                        found_at += N;
                        m = terminator_hits<V>(d);
                    }
                }
            }
            goto found;
        }
        at += 4 * N;
    }
    for (; at < end; at += N) {
        if ((m = terminator_hits<V>(plus1<V>(base + at)))) {
            found_at = at;
            goto found;
        }
    }
    return n;
found:
    const size_t i = found_at + lowest_bit(m);
    return (i < end ? i : end) - skip;
}
#endif

} // namespace zuv::ZUV_ARCH_NS
