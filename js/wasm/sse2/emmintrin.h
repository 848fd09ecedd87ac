// The SSE2 intrinsics the library's sse2 build uses, written with
// WebAssembly's SIMD128 (wasm_simd128.h), so that the same block code builds
// for wasm32 with -msimd128 (js/wasm/CMakeLists.txt, ZUV_WASM_SIMD).  Each
// has the x86 instruction's meaning, lane for lane.
#pragma once

#if !defined(__wasm_simd128__)
#error "this emmintrin.h is for wasm32 with -msimd128 only"
#endif

#include <wasm_simd128.h>

typedef v128_t __m128i;

#define ZUV_SIMD128_FN static inline __attribute__((always_inline, nodebug))

ZUV_SIMD128_FN __m128i _mm_loadu_si128(const __m128i *p) {
    return wasm_v128_load(p);
}
ZUV_SIMD128_FN __m128i _mm_load_si128(const __m128i *p) {
    return wasm_v128_load(p);
}
ZUV_SIMD128_FN void _mm_storeu_si128(__m128i *p, __m128i v) {
    wasm_v128_store(p, v);
}
// The low eight bytes.
ZUV_SIMD128_FN void _mm_storel_epi64(__m128i *p, __m128i v) {
    wasm_v128_store64_lane(p, v, 0);
}
ZUV_SIMD128_FN __m128i _mm_setzero_si128(void) {
    return wasm_i64x2_const(0, 0);
}
ZUV_SIMD128_FN __m128i _mm_set1_epi8(char b) {
    return wasm_i8x16_splat(b);
}
ZUV_SIMD128_FN __m128i _mm_set1_epi16(short w) {
    return wasm_i16x8_splat(w);
}
// Arguments from the highest byte to the lowest, as in SSE2.
ZUV_SIMD128_FN __m128i _mm_set_epi8(char e15, char e14, char e13, char e12, char e11, char e10,
                                    char e9, char e8, char e7, char e6, char e5, char e4, char e3,
                                    char e2, char e1, char e0) {
    return wasm_i8x16_make(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15);
}
ZUV_SIMD128_FN __m128i _mm_cvtsi32_si128(int v) {
    return wasm_i32x4_make(v, 0, 0, 0);
}
// Bit i: the top bit of byte i.
ZUV_SIMD128_FN int _mm_movemask_epi8(__m128i v) {
    return (int)wasm_i8x16_bitmask(v);
}
ZUV_SIMD128_FN __m128i _mm_or_si128(__m128i a, __m128i b) {
    return wasm_v128_or(a, b);
}
ZUV_SIMD128_FN __m128i _mm_and_si128(__m128i a, __m128i b) {
    return wasm_v128_and(a, b);
}
// ~a & b (WebAssembly's andnot is a & ~b).
ZUV_SIMD128_FN __m128i _mm_andnot_si128(__m128i a, __m128i b) {
    return wasm_v128_andnot(b, a);
}
ZUV_SIMD128_FN __m128i _mm_cmpeq_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_eq(a, b);
}
ZUV_SIMD128_FN __m128i _mm_cmpgt_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_gt(a, b);
}
ZUV_SIMD128_FN __m128i _mm_cmplt_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_lt(a, b);
}
ZUV_SIMD128_FN __m128i _mm_add_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_add(a, b);
}
ZUV_SIMD128_FN __m128i _mm_sub_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_sub(a, b);
}
ZUV_SIMD128_FN __m128i _mm_min_epu8(__m128i a, __m128i b) {
    return wasm_u8x16_min(a, b);
}
ZUV_SIMD128_FN __m128i _mm_max_epu8(__m128i a, __m128i b) {
    return wasm_u8x16_max(a, b);
}
ZUV_SIMD128_FN __m128i _mm_srli_epi16(__m128i a, int n) {
    return wasm_u16x8_shr(a, (uint32_t)n);
}
// Each 16-bit lane of a, then of b, to a byte, saturated as unsigned.
ZUV_SIMD128_FN __m128i _mm_packus_epi16(__m128i a, __m128i b) {
    return wasm_u8x16_narrow_i16x8(a, b);
}
ZUV_SIMD128_FN __m128i _mm_unpacklo_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
ZUV_SIMD128_FN __m128i _mm_unpackhi_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
ZUV_SIMD128_FN __m128i _mm_unpacklo_epi16(__m128i a, __m128i b) {
    return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
ZUV_SIMD128_FN __m128i _mm_unpacklo_epi32(__m128i a, __m128i b) {
    return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5);
}

// Whole-register byte shifts: the count must be a constant, as in SSE2.
// Lanes of the zero vector (16-31) come in at the ends.
#define ZUV_SHUFFLE_FROM(a, b, k)                                                                  \
    wasm_i8x16_shuffle(a, b, (k) + 0, (k) + 1, (k) + 2, (k) + 3, (k) + 4, (k) + 5, (k) + 6,        \
                       (k) + 7, (k) + 8, (k) + 9, (k) + 10, (k) + 11, (k) + 12, (k) + 13,          \
                       (k) + 14, (k) + 15)
// Byte i of the result is byte i - n of a (zero below n).
#define _mm_slli_si128(a, n) ZUV_SHUFFLE_FROM(_mm_setzero_si128(), (a), 16 - (n))
// Byte i of the result is byte i + n of a (zero from 16 - n).
#define _mm_srli_si128(a, n) ZUV_SHUFFLE_FROM((a), _mm_setzero_si128(), (n))
