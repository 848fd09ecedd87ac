// UTF-16 input into Shift_JIS and EUC-JP: the run of ASCII and of units
// with an entry in the output's direct table (direct_encode.h), which is
// indexed by the code point, and a unit from U+0800 up but for the
// surrogates is one.  What the table leaves to the per-character path
// (below U+0800 but ASCII, surrogates, half-width kana, no cell) ends the
// run, so the bytes are those of UTF-8 input, unit for unit.
#pragma once

#include <bit>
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

// Eight units from p (sixteen bytes there): each ASCII unit one byte, any
// other the two of its table entry, stored whatever they are and the cursor
// moved by the unit's length, so that where the kind changes costs no
// branch.  Each store is two bytes, the last one's second past the end of
// what is taken: within the room of what the input left could write
// (output_bound).  Returns whether every unit had a form here; if not, the
// block is to be taken again a unit at a time (cur as it was).
template <bool Le>
ZUV_ALWAYS_INLINE bool block8(const uint8_t *p, uint8_t *&cur, const uint16_t *tab) {
    uint8_t *c = cur;
    unsigned missing = 0;
    for (int k = 0; k < 8; ++k) {
        const unsigned u = unit_at<Le>(p + 2 * k);
        const unsigned e = tab[u];
        const bool ascii = u < 0x80;
        // An ASCII unit's byte first in the store, as the table's are.
        const unsigned a = std::endian::native == std::endian::little ? u : u << 8;
        missing |= unsigned(!ascii) & unsigned(e == 0);
        const uint16_t v = uint16_t(ascii ? a : e);
        std::memcpy(c, &v, 2);
        c += 2 - unsigned(ascii);
    }
    if (missing) return false;
    cur = c;
    return true;
}

// The run from p to at most end; returns where the
// per-character path is to go on.
template <bool Le>
ZUV_ALWAYS_INLINE const uint8_t *direct_run(out_ctx &o, const uint8_t *p, const uint8_t *end,
                                            const uint16_t *tab) {
    uint8_t *cur = o.cur;
    // One unit; false at one without a form here.
    const auto one = [&] {
        const unsigned u = unit_at<Le>(p);
        if (u < 0x80) {
            *cur++ = uint8_t(u);
        } else {
            const uint16_t e = tab[u];
            if (e == 0) return false;
            std::memcpy(cur, &e, 2);
            cur += 2;
        }
        p += 2;
        return true;
    };
    while (end - p >= 16) {
        if (block8<Le>(p, cur, tab)) {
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
