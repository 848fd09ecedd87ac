// Sixteen input bytes at a time, for the decoder's fast runs: byte-class
// masks (bit i for byte i) and the pair arithmetic of the writers done on all
// bytes at once.  Only built with SSE2; without it the decoder copies plain
// bytes eight at a time and does the rest one character at a time.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuv {

inline unsigned lowest_bit(uint32_t m) {
#if defined(__GNUC__)
    return unsigned(__builtin_ctz(m));
#else
    unsigned i = 0;
    while (!(m & 1)) m >>= 1, ++i;
    return i;
#endif
}

inline unsigned highest_bit(uint32_t m) {
#if defined(__GNUC__)
    return 31 - unsigned(__builtin_clz(m));
#else
    unsigned i = 31;
    while (!(m >> i)) --i;
    return i;
#endif
}

// The lead bytes among `capable`, the bytes that start a pair when they stand
// at a character boundary, given that bit 0 does: in each run of such bytes
// the first, third, ... are leads.  A run is preceded by a byte that is no
// lead, so its first byte stands at a boundary.
inline uint32_t pair_leads(uint32_t capable) {
    const uint32_t starts = capable & ~(capable << 1);
    // Adding a run's start bit clears the run (the carry stops at the byte
    // after it), which picks out the runs that start at even positions.
    const uint32_t even_runs = capable & ~(capable + (starts & 0x5555));
    const uint32_t odd_runs = capable & ~even_runs;
    return (even_runs & 0x5555) | (odd_runs & 0xAAAA);
}

// Stores the first k (< 16) of 16 bytes: the output never gets more bytes
// than the characters put there.
inline void put_prefix(uint8_t *&cur, const uint8_t *bytes, unsigned k) {
    unsigned i = 0;
    if (k & 8) std::memcpy(cur + i, bytes + i, 8), i += 8;
    if (k & 4) std::memcpy(cur + i, bytes + i, 4), i += 4;
    if (k & 2) std::memcpy(cur + i, bytes + i, 2), i += 2;
    if (k & 1) cur[i] = bytes[i];
    cur += k;
}

#if defined(__SSE2__)

using block = __m128i;

inline block load_block(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline block splat(int b) {
    return _mm_set1_epi8(char(b));
}
inline uint32_t bits_of(block m) {
    return uint32_t(_mm_movemask_epi8(m));
}
// Bytes lo..hi, as unsigned values.
inline block in_range_block(block v, int lo, int hi) {
    const block d = _mm_sub_epi8(v, splat(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(d, splat(hi - lo)), d);
}
inline uint32_t range_bits(block v, int lo, int hi) {
    return bits_of(in_range_block(v, lo, hi));
}
// Bytes below 0x80 that no machine and no writer reacts to: all but ESC and
// SO (SI in state 0 is an ordinary byte).
// The sign bit is set in the bytes that are not plain.
inline block plain_test(block v) {
    const block ctl = _mm_or_si128(_mm_cmpeq_epi8(v, splat(0x1B)), _mm_cmpeq_epi8(v, splat(0x0E)));
    return _mm_or_si128(v, ctl);
}
inline uint32_t plain_bits(block v) {
    return ~bits_of(plain_test(v)) & 0xFFFF;
}
// A 16-bit mask back to bytes of 00 or FF.
inline block block_of(uint32_t m) {
    block v = _mm_cvtsi32_si128(int(m));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);
    // Now bytes 0-7 hold the low half of m and 8-15 the high half.
    const block sel = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    return _mm_cmpeq_epi8(_mm_and_si128(v, sel), sel);
}
inline block select(block m, block a, block b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
inline void put_block(uint8_t *&cur, block v, unsigned k) {
    if (k == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cur), v);
        cur += 16;
        return;
    }
    alignas(16) uint8_t tmp[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(tmp), v);
    put_prefix(cur, tmp, k);
}

// Shift_JIS bytes of JIS X 0208 pairs (row, cell) standing at the lead and
// trail positions of r (all values 0x21-0x7E), as sjis_kanji computes them.
inline block sjis_from_rows(block r, block leads) {
    // lead = (row - 1) / 2 + (row <= 0x5E ? 0x71 : 0xB1)
    const block half = _mm_and_si128(_mm_srli_epi16(_mm_sub_epi8(r, splat(1)), 1), splat(0x7F));
    const block high_row = _mm_and_si128(_mm_cmpgt_epi8(r, splat(0x5E)), splat(0x40));
    const block lead = _mm_add_epi8(half, _mm_add_epi8(splat(0x71), high_row));
    // trail = odd row ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E
    const block prev = _mm_slli_si128(r, 1);
    const block odd = _mm_cmpeq_epi8(_mm_and_si128(prev, splat(1)), splat(1));
    const block odd_add = _mm_sub_epi8(splat(0x1F), _mm_cmpgt_epi8(r, splat(0x5F)));
    const block trail = _mm_add_epi8(r, select(odd, odd_add, splat(0x7E)));
    return select(leads, lead, trail);
}

// JIS X 0208 rows and cells (0x21-0x7E) of valid Shift_JIS pairs at the lead
// and trail positions of v, as sjis_to_jis computes them.
inline block rows_from_sjis(block v, block leads) {
    // row = 2 * lead - (lead <= 0x9F ? 0xE1 : 0x161), and + 1 for a trail
    // of 0x9F and above; the low eight bits suffice.
    const block low_lead = _mm_cmpeq_epi8(_mm_min_epu8(v, splat(0x9F)), v);
    const block next_high = _mm_srli_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, splat(0x9F)), v), 1);
    block row = _mm_sub_epi8(_mm_add_epi8(v, v), select(low_lead, splat(0xE1), splat(0x61)));
    row = _mm_sub_epi8(row, next_high);
    // cell = trail >= 0x9F ? trail - 0x7E : trail - (trail <= 0x7F ? 0x1F : 0x20)
    const block high = _mm_cmpeq_epi8(_mm_max_epu8(v, splat(0x9F)), v);
    const block above7f = _mm_cmpeq_epi8(_mm_max_epu8(v, splat(0x80)), v);
    const block sub = select(high, splat(0x7E), _mm_sub_epi8(splat(0x1F), above7f));
    const block cell = _mm_sub_epi8(v, sub);
    return select(leads, row, cell);
}

#endif

} // namespace zuv
