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

#include "../simd/arch.h"
#include "output.h"

namespace zuv::ZUV_ARCH_NS::utf16_impl {

// The unit at p in the byte order Le says.
template <bool Le>
ZUV_ALWAYS_INLINE unsigned unit_at(const uint8_t *p) {
    return Le ? unsigned(p[0]) | unsigned(p[1]) << 8 : unsigned(p[0]) << 8 | unsigned(p[1]);
}

// The run from p to at most end (an even distance); returns where the
// per-character path is to go on.
template <bool Le>
ZUV_ALWAYS_INLINE const uint8_t *direct_run(out_ctx &o, const uint8_t *p, const uint8_t *end,
                                            const uint16_t *tab) {
    uint8_t *cur = o.cur;
    while (end - p >= 2) {
        const unsigned u = unit_at<Le>(p);
        if (u < 0x80) {
            // Runs of ASCII four units at a time; a space or a line feed
            // between kanji falls through to the single store.
            if (end - p >= 8) {
                const unsigned u1 = unit_at<Le>(p + 2), u2 = unit_at<Le>(p + 4),
                               u3 = unit_at<Le>(p + 6);
                if ((u | u1 | u2 | u3) < 0x80) {
                    cur[0] = uint8_t(u);
                    cur[1] = uint8_t(u1);
                    cur[2] = uint8_t(u2);
                    cur[3] = uint8_t(u3);
                    cur += 4;
                    p += 8;
                    continue;
                }
            }
            *cur++ = uint8_t(u);
            p += 2;
            continue;
        }
        const uint16_t e = tab[u];
        if (e == 0) break;
        std::memcpy(cur, &e, 2);
        cur += 2;
        p += 2;
    }
    o.cur = cur;
    return p;
}

} // namespace zuv::ZUV_ARCH_NS::utf16_impl
