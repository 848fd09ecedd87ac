// The search for the first NUL or 0xFF, built once for each block width
// (arch.h).  It reads whole aligned blocks, as the C library's string
// functions do, and none past the block that holds the first terminator: it
// never touches a page that holds no byte of the text before the terminator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../convert/arch.h"
#include "../convert/block_ops.h"

// Some bytes of an aligned block may lie outside the caller's object: the
// sanitizers must not take that for an access to another object.
#if defined(__clang__) || defined(__GNUC__)
#define ZUV_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))
#else
#define ZUV_WHOLE_BLOCKS
#endif

namespace zuv::ZUV_ARCH_NS {

#if defined(__SSE2__)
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
    const V::block one = V::splat(1);
    const auto plus1 = [&](size_t at) {
        return V::add(V::load(reinterpret_cast<const uint8_t *>(base + at)), one);
    };
    const auto hits = [&](V::block t) { return V::bits(V::eq(V::min_u(t, one), t)); };
    const auto found = [&](size_t at, M m) {
        const size_t i = at + lowest_bit(m);
        return (i < end ? i : end) - skip;
    };
    if (const M m = hits(plus1(0)) >> skip << skip) return found(0, m);
    size_t at = N;
    // Four blocks a turn from a boundary of four: they never cross a page.
    while (at < end && ((base + at) & (4 * N - 1))) {
        if (const M m = hits(plus1(at))) return found(at, m);
        at += N;
    }
    while (at < end && end - at >= 4 * N) {
        const V::block a = plus1(at), b = plus1(at + N), c = plus1(at + 2 * N),
                       d = plus1(at + 3 * N);
        if (hits(V::min_u(V::min_u(a, b), V::min_u(c, d)))) {
            if (const M m = hits(a)) return found(at, m);
            if (const M m = hits(b)) return found(at + N, m);
            if (const M m = hits(c)) return found(at + 2 * N, m);
            return found(at + 3 * N, hits(d));
        }
        at += 4 * N;
    }
    for (; at < end; at += N)
        if (const M m = hits(plus1(at))) return found(at, m);
    return n;
}
#endif

} // namespace zuv::ZUV_ARCH_NS
