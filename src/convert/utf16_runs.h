// UTF-16 input into Shift_JIS and EUC-JP: the run of ASCII and of units
// with an entry in the output's direct table (direct_encode.h), which is
// indexed by the code point, and a unit from U+0800 up but for the
// surrogates is one.  What the table leaves to the per-character path
// (below U+0800 but ASCII, surrogates, half-width kana, no cell) ends the
// run, so the bytes are those of UTF-8 input, unit for unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__wasm_simd128__)
#include <emmintrin.h>
#endif

#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "direct_encode.h"
#include "output.h"

namespace zuv::ZUV_ARCH_NS::utf16_impl {

// The unit at p in the byte order Le says.
template <bool Le>
ZUV_ALWAYS_INLINE unsigned unit_at(const uint8_t *p) {
    return Le ? unsigned(p[0]) | unsigned(p[1]) << 8 : unsigned(p[0]) << 8 | unsigned(p[1]);
}

// What block8 found: a unit without a form here (nothing taken), or
// units each with one, all ASCII or not.
constexpr int MISSING = 0, SOME_KANJI = 1, ALL_ASCII = 2;

// Eight units from p (sixteen bytes there), each stored as its entry says
// and the cursor moved by its count, so that where ASCII and kanji change
// costs no branch.  Each store is two bytes, an ASCII unit's second past
// what it takes: within the room of what the input left could write
// (output_bound).  With MISSING the block is to be taken again a unit at
// a time (cur as it was).
template <bool Le>
ZUV_ALWAYS_INLINE int block8(const uint8_t *p, uint8_t *&cur, const uint32_t *tab) {
    uint8_t *c = cur;
    uint32_t any = 0;
    for (int k = 0; k < 8; ++k) {
        const uint32_t e = tab[unit_at<Le>(p + 2 * k)];
        any |= e;
        const uint16_t v = uint16_t(e);
        std::memcpy(c, &v, 2);
        c += e >> 16 & 3;
    }
    if (any == DIRECT_NO_FORM) return MISSING;
    cur = c;
    return any >> 16 == 1 ? ALL_ASCII : SOME_KANJI;
}

// Eight ASCII units from p narrowed to their bytes a vector at a time, if
// all are; false (nothing stored) if not.  In the WebAssembly module only,
// where it takes dense text from 2320 to 2550 MB/s; natively the table's
// loads are cheaper and the branch costs more than it saves (3520 to 3180).
template <bool Le>
ZUV_ALWAYS_INLINE bool ascii8(const uint8_t *p, uint8_t *&cur) {
#if ZUV_SIMD && defined(__wasm_simd128__)
    if constexpr (Le) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(cur), _mm_packus_epi16(v, v));
        cur += 8;
        return true;
    }
#endif
    (void)p;
    (void)cur;
    return false;
}

// The run from p to at most end; returns where the per-character path is
// to go on.
template <bool Le>
ZUV_ALWAYS_INLINE const uint8_t *direct_run(out_ctx &o, const uint8_t *p, const uint8_t *end,
                                            const uint32_t *tab) {
    uint8_t *cur = o.cur;
    // One unit; false at one without a form here.
    const auto one = [&] {
        const uint32_t e = tab[unit_at<Le>(p)];
        if (e == DIRECT_NO_FORM) return false;
        const uint16_t v = uint16_t(e);
        std::memcpy(cur, &v, e >> 17 ? 2 : 1);
        cur += e >> 16;
        p += 2;
        return true;
    };
    while (end - p >= 16) {
        const int got = block8<Le>(p, cur, tab);
        if (got == ALL_ASCII) {
            // Perhaps a run of ASCII: on a vector at a time while it lasts.
            p += 16;
            while (end - p >= 16 && ascii8<Le>(p, cur)) p += 16;
            continue;
        }
        if (got == SOME_KANJI) {
            p += 16;
            continue;
        }
        // A unit of the eight has no form here: to it one at a time.
        while (one()) {
        }
        o.cur = cur;
        return p;
    }
    while (end - p >= 2 && one()) {
    }
    o.cur = cur;
    return p;
}

} // namespace zuv::ZUV_ARCH_NS::utf16_impl
