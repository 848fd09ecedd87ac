// UTF-8 input into Shift_JIS and EUC-JP: the run of ASCII and three-byte
// sequences whose code point has an entry in the output's direct table
// (direct_encode.h), one load each.  With vectors, blocks whose bytes are
// ASCII and whole three-byte sequences are taken a block of starts at a
// time: the starts come from the block's masks, so no branch decides a
// character's length (the branch on the length, mispredicted where ASCII
// and kanji alternate every few characters, was what bound the run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../simd/arch.h"
#include "../simd/blocks.h"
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

#if ZUV_SIMD
// Blocks of V::N starts from p while the window (two blocks) lies before
// stop: a block of ASCII and valid three-byte sequences start by start, each storing two bytes (an
// ASCII byte's second is overwritten by the next character's).  Returns at a block of anything
// else, or at the first sequence without an entry, with cur after what it
// wrote.  The bytes stored past cur are always written over after: every
// character the per-character path puts out writes a byte or more, unless
// decoding stops or drops, where the caller does not come here.
template <class V>
ZUV_ALWAYS_INLINE const uint8_t *direct_blocks(const uint8_t *p, const uint8_t *const stop,
                                               uint8_t *&out, const uint16_t *tab) {
    using M = uint64_t;
    uint8_t *cur = out;
    const typename V::block c0 = V::splat(0xC0), x80 = V::splat(0x80), f0 = V::splat(0xF0),
                            e0 = V::splat(0xE0);
    constexpr M STARTS = V::N == 32 ? 0xFFFFFFFFull : 0xFFFFull;
    while (stop - p >= ptrdiff_t(2 * V::N)) {
        const typename V::block a = V::load(p), b = V::load(p + V::N);
        const M high = double_mask<V>::join(V::bits(a), V::bits(b));
        // Runs of eight ASCII bytes or more go to the exact copy.
        if ((high & 0xFF) == 0) break;
        const M cont = double_mask<V>::join(V::bits(V::eq(V::and_(a, c0), x80)),
                                            V::bits(V::eq(V::and_(b, c0), x80)));
        const M lead3 = double_mask<V>::join(V::bits(V::eq(V::and_(a, f0), e0)),
                                             V::bits(V::eq(V::and_(b, f0), e0))) &
                        STARTS;
        // Each lead's two bytes after it are continuations, and nothing else
        // is; the bytes covered run from the first without a gap past the
        // block's last start.
        const M tails = lead3 << 1 | lead3 << 2;
        M starts = (~high | lead3) & STARTS;
        const M cover = starts | tails;
        if (lead3 == 0 || (cover & (cover + 1)) != 0 || !(cover >> (V::N - 1) & 1) ||
            (cont & cover) != tails)
            break;
        // Past the block's last character, or its last sequence where eight
        // ASCII bytes or more follow.
        const unsigned last_end = highest_bit(lead3) + 3;
        unsigned taken = highest_bit(cover) + 1;
        const bool leave = taken - last_end >= 8;
        if (leave) {
            starts &= (M(1) << last_end) - 1;
            taken = last_end;
        }
        do {
            const uint8_t *q = p + lowest_bit(starts);
            starts &= starts - 1;
            uint32_t w;
            std::memcpy(&w, q, 4);
            const unsigned b0 = w & 0xFF;
            const uint16_t e = tab[direct_index(w)];
            const bool ascii = b0 < 0x80;
            if (!ascii && e == 0) {
                out = cur;
                return q;
            }
            const uint16_t v = ascii ? uint16_t(b0) : e;
            std::memcpy(cur, &v, 2);
            cur += 2 - ascii;
        } while (starts);
        p += taken;
        if (leave) break;
    }
    out = cur;
    return p;
}
#endif

// The run from p while p < stop (end: the chunk's end, which a sequence's
// check may read up to), as the per-character path writes it; returns where
// anything else starts.  `blocks`: whether the block loop may store past
// what it writes (not when decoding stops or drops).
ZUV_ALWAYS_INLINE const uint8_t *direct_run(out_ctx &o, const uint8_t *p, const uint8_t *stop,
                                            const uint8_t *end, const uint16_t *tab) {
    uint8_t *cur = o.cur;
#if ZUV_SIMD
    const bool blocks = o.unmapped < UNMAPPED_ERROR;
#endif
    while (p < stop) {
        const unsigned b = p[0];
        if (b < 0x80) {
            // A single byte between characters (a space, a line feed) is
            // stored as it is: the run's copy would branch on its length.
            if (end - p > 1 && p[1] >= 0x80) {
                *cur++ = uint8_t(b);
                ++p;
            } else {
                p = ascii::copy<false>(p, stop, cur);
            }
            continue;
        }
#if ZUV_SIMD
        if (blocks) {
            const uint8_t *q = direct_blocks<ZUV_VEC>(p, stop, cur, tab);
            if (q != p) {
                p = q;
                continue;
            }
        }
#endif
        if (end - p < 4) break;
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
