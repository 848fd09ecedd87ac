// Thirty-two bytes at a time with AVX2: the primitives of v16 for 256-bit
// registers.  Only included where the code is built for AVX2 (avx2.cpp).
// The byte shifts cross the two 128-bit halves, which AVX2's own byte
// shifts do not.
#pragma once

#include "blocks.h"

#if ZUV_AVX2_BUILD

namespace zuv {
namespace avx2 {

// Masks in the low 32 bits of a 64-bit word, so that 1 << 32 and a sentinel
// bit past the block stay defined.
struct v32 {
    using block = __m256i;
    using mask = uint64_t;
    static constexpr unsigned N = 32;
    static constexpr mask FULL = 0xFFFFFFFFu, EVEN = 0x55555555u;

    static block load(const uint8_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const block *>(p));
    }
    static void store(uint8_t *p, block v) { _mm256_storeu_si256(reinterpret_cast<block *>(p), v); }
    static block zero() { return _mm256_setzero_si256(); }
    static block splat(int b) { return _mm256_set1_epi8(char(b)); }
    static mask bits(block m) { return mask(uint32_t(_mm256_movemask_epi8(m))); }
    static block or_(block a, block b) { return _mm256_or_si256(a, b); }
    static block and_(block a, block b) { return _mm256_and_si256(a, b); }
    static block andnot(block a, block b) { return _mm256_andnot_si256(a, b); } // ~a & b
    static block eq(block a, block b) { return _mm256_cmpeq_epi8(a, b); }
    static block gt(block a, block b) { return _mm256_cmpgt_epi8(a, b); } // signed
    static block add(block a, block b) { return _mm256_add_epi8(a, b); }
    static block sub(block a, block b) { return _mm256_sub_epi8(a, b); }
    static block min_u(block a, block b) { return _mm256_min_epu8(a, b); }
    static block max_u(block a, block b) { return _mm256_max_epu8(a, b); }
    static block half(block a) { return _mm256_and_si256(_mm256_srli_epi16(a, 1), splat(0x7F)); }
    // Bytes of a where m has its high bit set (m FF), of b elsewhere (m 00).
    static block blend(block m, block a, block b) { return _mm256_blendv_epi8(b, a, m); }
    static block select(block m, block a, block b) { return _mm256_blendv_epi8(b, a, m); }
    // Byte i takes byte i - 1 (0 for the first), or byte i + 1 (0 for the last).
    static block prev(block a) {
        // [0, low half] then, per half, the last byte of the left one first.
        return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 15);
    }
    // Byte i takes byte i - 1, the first the last of `before`.
    static block prev_from(block a, block before) {
        return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(before, a, 0x21), 15);
    }
    static block next(block a) {
        // [high half, 0] then, per half, the first byte of the right one last.
        return _mm256_alignr_epi8(_mm256_permute2x128_si256(a, a, 0x81), a, 1);
    }
    // A mask back to bytes of 00 or FF: byte i picks byte i / 8 of the mask
    // and tests its bit i % 8.
    static block block_of(mask m) {
        const block spread = _mm256_shuffle_epi8(
            _mm256_set1_epi32(int(uint32_t(m))),
            _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
        const block bit = _mm256_set1_epi64x(int64_t(0x8040201008040201ull));
        return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
    }
};

} // namespace avx2
} // namespace zuv

#endif
