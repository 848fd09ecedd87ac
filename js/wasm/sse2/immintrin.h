// See emmintrin.h: the SSE2 subset over SIMD128; nothing wider.
#pragma once

#include "emmintrin.h"

// The 32-byte type and the AVX2 functions that code for both block widths
// names in branches the 16-byte build discards: declared for the parser,
// never defined.
typedef struct {
    __m128i lo, hi;
} __m256i;
__m256i _mm256_add_epi8(__m256i a, __m256i b);
__m256i _mm256_load_si256(const __m256i *p);
__m256i _mm256_set1_epi8(char b);
