// The block operations both widths share, built on a width's primitives
// (v16, or v32 in the AVX2 build): byte ranges, the plain-byte test and the
// Shift_JIS pair arithmetic.  Built into each translation unit's own
// namespace (arch.h), so that every build of them keeps its instruction set.
#pragma once

#include <cstddef>
#include <cstring>

#include "arch.h"
#include "blocks.h"

#if ZUV_SIMD

namespace zuv::ZUV_ARCH_NS {

template <class V>
struct block_ops : V {
    using typename V::block;
    using typename V::mask;
    using V::and_, V::andnot, V::eq, V::min_u, V::max_u, V::or_, V::splat, V::sub, V::add,
        V::select;

    // Bytes lo..hi, as unsigned values.
    static block in_range(block v, int lo, int hi) {
        const block d = sub(v, splat(lo));
        return eq(min_u(d, splat(hi - lo)), d);
    }
    static mask range_bits(block v, int lo, int hi) { return V::bits(in_range(v, lo, hi)); }
    // Bytes below 0x80 that no machine and no writer reacts to: all but ESC
    // and SO (SI in state 0 is an ordinary byte).  The sign bit is set in the
    // bytes that are not plain.
    static block plain_test(block v) { return or_(v, or_(eq(v, splat(0x1B)), eq(v, splat(0x0E)))); }
    static mask plain_bits(block v) { return ~V::bits(plain_test(v)) & V::FULL; }
    // Bytes at or above b (unsigned).
    static block at_least(block v, int b) { return eq(max_u(v, splat(b)), v); }
    static block at_most(block v, int b) { return eq(min_u(v, splat(b)), v); }

    // Copies the k <= N bytes at s to d and writes nothing past d + k (as
    // copy_short, with 16-byte stores too in 32-byte blocks).
    static ZUV_ALWAYS_INLINE void copy_exact(uint8_t *d, const uint8_t *s, unsigned k) {
        if constexpr (V::N == 32) {
            if (k >= 16) {
                std::memcpy(d, s, 16);
                std::memcpy(d + k - 16, s + k - 16, 16);
                return;
            }
        }
        copy_short(d, s, k);
    }
    // Stores the first k <= N bytes of v at d, and nothing past them.
    static ZUV_ALWAYS_INLINE void store_first(uint8_t *d, block v, unsigned k) {
        if (k == V::N) return V::store(d, v);
        alignas(32) uint8_t t[V::N];
        V::store(t, v);
        copy_exact(d, t, k);
    }
    // Copies n bytes, a block at a time and the rest exactly.
    static ZUV_ALWAYS_INLINE void copy_blocks(uint8_t *d, const uint8_t *s, size_t n) {
        for (; n >= V::N; n -= V::N, d += V::N, s += V::N) V::store(d, V::load(s));
        copy_exact(d, s, unsigned(n));
    }

    // Shift_JIS bytes of JIS X 0208 pairs (row, cell) standing at the lead
    // and trail positions of r (all values 0x21-0x7E), as sjis_kanji
    // computes them.  A trail at byte 0 takes its row from the last byte of
    // `before`.
    static block sjis_from_rows(block r, block leads) {
        return sjis_from_rows(r, leads, V::zero());
    }
    static block sjis_from_rows(block r, block leads, block before) {
        // lead = (row - 1) / 2 + (row <= 0x5E ? 0x71 : 0xB1)
        const block half = V::half(sub(r, splat(1)));
        const block high_row = and_(V::gt(r, splat(0x5E)), splat(0x40));
        const block lead = add(half, add(splat(0x71), high_row));
        // trail = odd row ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E
        const block odd = eq(and_(V::prev_from(r, before), splat(1)), splat(1));
        const block odd_add = sub(splat(0x1F), V::gt(r, splat(0x5F)));
        const block trail = add(r, select(odd, odd_add, splat(0x7E)));
        return select(leads, lead, trail);
    }

    // JIS X 0208 rows and cells (0x21-0x7E) of valid Shift_JIS pairs at the
    // lead and trail positions of v, as sjis_to_jis computes them.
    static block rows_from_sjis(block v, block leads) {
        return rows_from_sjis(v, leads, V::next(at_least(v, 0x9F)));
    }
    // The same where `next_high` holds, at each byte, whether the byte
    // after it is 0x9F or above: a lead at the block's end takes its trail
    // from the next block.
    static block rows_from_sjis(block v, block leads, block next_high) {
        // row = 2 * lead - (lead <= 0x9F ? 0xE1 : 0x161), and + 1 for a trail
        // of 0x9F and above; the low eight bits suffice.
        const block high = at_least(v, 0x9F);
        block row = sub(add(v, v), select(at_most(v, 0x9F), splat(0xE1), splat(0x61)));
        row = sub(row, next_high);
        // cell = trail >= 0x9F ? trail - 0x7E : trail - (trail <= 0x7F ? 0x1F : 0x20)
        const block sub_cell = select(high, splat(0x7E), sub(splat(0x1F), at_least(v, 0x80)));
        const block cell = sub(v, sub_cell);
        return select(leads, row, cell);
    }
};

} // namespace zuv::ZUV_ARCH_NS

#endif
