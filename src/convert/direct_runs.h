// UTF-8 input into Shift_JIS and EUC-JP: the run of ASCII and three-byte
// sequences whose code point has an entry in the output's direct table
// (direct_encode.h), one load each: the index is the code point, by `pext`
// where the build has BMI2, else by arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../simd/arch.h"
#include "ascii_run.h"
#include "direct_encode.h"
#include "utf8_common.h"

#if defined(ZUV_UNICODE_BLOCKS)
#include <immintrin.h>
#endif

namespace zuv::ZUV_ARCH_NS::utf8_impl {

// The code point of the three-byte sequence in the low bytes of w (the first
// byte lowest), whatever the marker bits say: an index of the direct table.
ZUV_ALWAYS_INLINE unsigned direct_index(uint32_t w) {
#if defined(ZUV_UNICODE_BLOCKS)
    return _pext_u32(__builtin_bswap32(w), 0x0F3F3F00u);
#else
    return (w & 0x0F) << 12 | (w >> 2 & 0xFC0) | (w >> 16 & 0x3F);
#endif
}

// The run from p while p < stop (end: the chunk's end, which a sequence's
// check may read up to), as the per-character path writes it; returns where
// anything else starts.
ZUV_ALWAYS_INLINE const uint8_t *direct_run(out_ctx &o, const uint8_t *p, const uint8_t *stop,
                                            const uint8_t *end, const uint16_t *tab) {
    // Every position before `safe` has four bytes to read.
    if (end - p < 4) return p;
    const uint8_t *const safe = end - 3 < stop ? end - 3 : stop;
    uint8_t *cur = o.cur;
    while (p < safe) {
        const unsigned b = p[0];
        if (b < 0x80) {
            // A single byte between characters (a space, a line feed) is
            // stored as it is: the run's copy would branch on its length.
            if (p[1] >= 0x80) {
                *cur++ = uint8_t(b);
                ++p;
            } else {
                p = ascii::copy<false>(p, safe, cur);
            }
            continue;
        }
        uint32_t w;
        std::memcpy(&w, p, 4);
        if ((w & 0xC0C0F0u) != 0x8080E0u) break;
        const uint16_t e = tab[direct_index(w)];
        if (e == 0) break;
        std::memcpy(cur, &e, 2);
        cur += 2;
        p += 3;
    }
    o.cur = cur;
    return p;
}

} // namespace zuv::ZUV_ARCH_NS::utf8_impl
