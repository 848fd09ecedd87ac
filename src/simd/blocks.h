// Many input bytes at a time, for the decoder's fast runs and the detector:
// byte-class masks (bit i for byte i) and the pair arithmetic of the writers
// done on a whole block at once.  `v16` is sixteen bytes with SSE2; `v32`
// (blocks_avx2.h) is thirty-two with AVX2, built only into the code that is
// chosen at run time on processors that have it.  Without SSE2 the decoder
// copies plain bytes eight at a time and does the rest one character at a
// time.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "arch.h"

#if ZUV_AVX2_BUILD
#include <immintrin.h>
#endif

namespace zuv {

// Of a non-zero mask; 16- and 32-byte masks alike.
inline unsigned lowest_bit(uint64_t m) {
#if defined(__GNUC__)
    return unsigned(__builtin_ctzll(m));
#else
    unsigned i = 0;
    while (!(m & 1)) m >>= 1, ++i;
    return i;
#endif
}

inline unsigned highest_bit(uint64_t m) {
#if defined(__GNUC__)
    return 63 - unsigned(__builtin_clzll(m));
#else
    unsigned i = 63;
    while (!(m >> i)) --i;
    return i;
#endif
}

// Copies the k < 16 bytes at s to d and writes nothing past d + k: two
// stores of the widest size that fits, which overlap unless k is twice that
// size.
ZUV_ALWAYS_INLINE void copy_short(uint8_t *d, const uint8_t *s, unsigned k) {
    if (k >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + k - 8, s + k - 8, 8);
    } else if (k >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + k - 4, s + k - 4, 4);
    } else if (k >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + k - 2, s + k - 2, 2);
    } else if (k) {
        d[0] = s[0];
    }
}

// The lead bytes among `capable`, the bytes that start a pair when they stand
// at a character boundary, given that bit 0 does: in each run of such bytes
// the first, third, ... are leads.  A run is preceded by a byte that is no
// lead, so its first byte stands at a boundary.  V::EVEN has the bits of
// the even positions of a block.
template <class V>
ZUV_ALWAYS_INLINE typename V::mask pair_leads(typename V::mask capable) {
    using M = typename V::mask;
    const M starts = capable & ~(capable << 1);
    // Adding a run's start bit clears the run (the carry stops at the byte
    // after it), which picks out the runs that start at even positions.
    const M even_runs = capable & ~(capable + (starts & V::EVEN));
    const M odd_runs = capable & ~even_runs;
    return (even_runs & V::EVEN) | (odd_runs & (V::EVEN << 1));
}

// The masks of two blocks side by side in one word, the second's above the
// first's, for pair_leads over both at once.
template <class V>
struct double_mask {
    using mask = uint64_t;
    static constexpr mask FULL = V::N == 32 ? ~mask(0) : mask(0xFFFFFFFFu);
    static constexpr mask EVEN = 0x5555555555555555ull & FULL;
    static mask join(typename V::mask a, typename V::mask b) { return mask(a) | (mask(b) << V::N); }
};

#if defined(__SSE2__)

// Sixteen bytes; masks in the low 16 bits.
struct v16 {
    using block = __m128i;
    using mask = uint32_t;
    static constexpr unsigned N = 16;
    static constexpr mask FULL = 0xFFFF, EVEN = 0x5555;

    static block load(const uint8_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const block *>(p));
    }
    static void store(uint8_t *p, block v) { _mm_storeu_si128(reinterpret_cast<block *>(p), v); }
    static block zero() { return _mm_setzero_si128(); }
    static block splat(int b) { return _mm_set1_epi8(char(b)); }
    static mask bits(block m) { return mask(_mm_movemask_epi8(m)); }
    static block or_(block a, block b) { return _mm_or_si128(a, b); }
    static block and_(block a, block b) { return _mm_and_si128(a, b); }
    static block andnot(block a, block b) { return _mm_andnot_si128(a, b); } // ~a & b
    static block eq(block a, block b) { return _mm_cmpeq_epi8(a, b); }
    static block gt(block a, block b) { return _mm_cmpgt_epi8(a, b); } // signed
    static block add(block a, block b) { return _mm_add_epi8(a, b); }
    static block sub(block a, block b) { return _mm_sub_epi8(a, b); }
    static block min_u(block a, block b) { return _mm_min_epu8(a, b); }
    static block max_u(block a, block b) { return _mm_max_epu8(a, b); }
    static block half(block a) { return _mm_and_si128(_mm_srli_epi16(a, 1), splat(0x7F)); }
    // Bytes of a where m is FF, of b where it is 00.
    static block select(block m, block a, block b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    // Bytes of a where m has its high bit set, of b elsewhere.
    static block blend(block m, block a, block b) {
        return select(_mm_cmplt_epi8(m, zero()), a, b);
    }
    // Byte i takes byte i - 1 (0 for the first), or byte i + 1 (0 for the last).
    static block prev(block a) { return _mm_slli_si128(a, 1); }
    // Byte i takes byte i - 1, the first the last of `before`.
    static block prev_from(block a, block before) {
        return _mm_or_si128(_mm_slli_si128(a, 1), _mm_srli_si128(before, 15));
    }
    static block next(block a) { return _mm_srli_si128(a, 1); }
    // A mask back to bytes of 00 or FF.
    static block block_of(mask m) {
        block v = _mm_cvtsi32_si128(int(m));
        v = _mm_unpacklo_epi8(v, v);
        v = _mm_unpacklo_epi16(v, v);
        v = _mm_unpacklo_epi32(v, v);
        // Now bytes 0-7 hold the low half of m and 8-15 the high half.
        const block sel = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
        return _mm_cmpeq_epi8(_mm_and_si128(v, sel), sel);
    }
};

#endif

} // namespace zuv
