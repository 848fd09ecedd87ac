// The ASCII runs of the UTF-8 paths: bytes below 0x80 copied as they are,
// up to the first byte that is not (or, with Controls, that is ESC, SO or
// SI, which the JIS readings and writers treat apart).  The copy is exact:
// nothing is stored past the last byte copied, so that the output can end
// anywhere after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../base/codes.h"
#include "../simd/arch.h"
#include "../simd/blocks.h"
#include "utf8_common.h"

namespace zuv::ZUV_ARCH_NS::ascii {

// Roman: JIS-Roman's bytes 5C and 7E (yen sign, overline) end a run too.
template <bool Controls, bool Roman = false>
constexpr bool plain(unsigned b) {
    return b < 0x80 && (!Controls || b >= 0x20 || (b != ESC && (b & 0xFE) != SO)) &&
           (!Roman || (b != 0x5C && b != 0x7E));
}

#if ZUV_SIMD
// The bytes of a block that end a run: those from 0x80 up and, with
// Controls, ESC, SO and SI.
template <bool Controls, bool Roman = false>
ZUV_ALWAYS_INLINE unsigned run_ends(__m128i v) {
    __m128i ends = v;
    if constexpr (Roman)
        ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x5C)),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7E))));
    if constexpr (Controls)
        ends = _mm_or_si128(ends,
                            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(ESC))),
                                         _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))),
                                                        _mm_set1_epi8(char(SO)))));
    return unsigned(_mm_movemask_epi8(ends));
}
#endif

// Copies the run of plain bytes at p, before `stop`, to out; returns where
// it ends (at stop, or at a byte that is not plain).
template <bool Controls, bool Roman = false>
ZUV_ALWAYS_INLINE const uint8_t *copy(const uint8_t *p, const uint8_t *const stop, uint8_t *&out) {
#if ZUV_SIMD
    // Sixteen at a time: most runs of mostly-ASCII text are longer, and the
    // first byte that ends one is found from the block's mask.
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const unsigned m = run_ends<Controls, Roman>(v)) {
            const unsigned k = lowest_bit(m);
            copy_short(out, p, k);
            out += k;
            return p + k;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
        out += 16;
        p += 16;
    }
#else
    // Eight at a time.  A word is flagged only when one of its bytes is not
    // plain (a borrow flags bytes above a true match only), so the scan
    // that finds that byte stops inside the word.
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto zero_at = [](uint64_t w) { return (w - ones) & ~w & highs; };
    while (stop - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t ends = w & highs;
        if constexpr (Controls)
            ends |= zero_at(w ^ (ESC * ones)) | zero_at(w ^ (SO * ones)) | zero_at(w ^ (SI * ones));
        if constexpr (Roman) ends |= zero_at(w ^ (0x5C * ones)) | zero_at(w ^ (0x7E * ones));
        if (ends) {
            unsigned k = 0;
            while (plain<Controls, Roman>(p[k])) ++k;
            copy_short(out, p, k);
            out += k;
            return p + k;
        }
        std::memcpy(out, p, 8);
        out += 8;
        p += 8;
    }
#endif
    while (p < stop && plain<Controls, Roman>(*p)) *out++ = *p++;
    return p;
}

// The same run widened to UTF-16 code units (two bytes each, in the byte
// order of the machine, or swapped).
template <bool Controls, bool Swap = false, bool Roman = false>
ZUV_ALWAYS_INLINE const uint8_t *widen(const uint8_t *p, const uint8_t *const stop, uint8_t *&out) {
#if ZUV_SIMD
    while (stop - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if (const unsigned m = run_ends<Controls, Roman>(v)) {
            const unsigned k = lowest_bit(m);
            for (unsigned i = 0; i < k; ++i) out = put_unit<Swap>(out, p[i]);
            return p + k;
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i lo = Swap ? _mm_unpacklo_epi8(zero, v) : _mm_unpacklo_epi8(v, zero);
        const __m128i hi = Swap ? _mm_unpackhi_epi8(zero, v) : _mm_unpackhi_epi8(v, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), hi);
        out += 32;
        p += 16;
    }
#endif
    while (p < stop && plain<Controls, Roman>(*p)) out = put_unit<Swap>(out, *p++);
    return p;
}

} // namespace zuv::ZUV_ARCH_NS::ascii
