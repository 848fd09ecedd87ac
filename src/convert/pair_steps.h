// What the fixed steps into UTF-8 (utf8_pairs.h) and UTF-16 (utf16_pairs.h)
// share: how many pairs a step takes, from the mask of the bytes that may
// lead one, and the read of its pairs through a table whose entries hold
// the output's bytes, bit 31 set where the exact path must read the pair.
#pragma once

#include <cstdint>
#include <cstring>

#include "../simd/arch.h"
#include "../simd/blocks.h"

namespace zuv::ZUV_ARCH_NS {

// The leading pairs of a step, from the mask of the bytes that may lead one
// (shifted to the step's first pair): those before the first even position
// without such a byte, at most K.
template <unsigned K>
ZUV_ALWAYS_INLINE unsigned leading_pairs(std::uint64_t leads) {
    static_assert(2 * K < 64);
    constexpr std::uint64_t EVEN_LEADS = 0x5555555555555555ull & ((std::uint64_t(1) << 2 * K) - 1);
    return lowest_bit((~leads & EVEN_LEADS) | std::uint64_t(1) << 2 * K) >> 1;
}

// The K pairs at q through the table, each entry's first Store bytes put at
// o, Step apart (UTF-8: the 4-byte entry 3 apart, its fourth byte written
// over by the next; UTF-16: the code unit, 2 apart), the entry's bits above
// those zero but bit 31; bit i of the result set when pair i has no entry.  Clear: EUC-JP's pairs
// (both bytes high, which the caller checks) index with their high bits cleared, which keeps the
// bytes read past the pairs on the table's own cache lines.
template <unsigned K, bool Clear, unsigned Step, unsigned Store>
ZUV_ALWAYS_INLINE unsigned pair_lookups(const uint8_t *q, uint8_t *o, const std::uint32_t *table) {
    static_assert(K <= 32 && Store <= 4);
    unsigned unmapped = 0;
    for (unsigned i = 0; i < K; ++i) {
        std::uint16_t w;
        std::memcpy(&w, q + 2 * i, 2);
        const std::uint32_t e = table[Clear ? w & 0x7F7F : w];
        std::memcpy(o + Step * i, &e, Store);
        // With the stored bytes below bit 32 - K, one shift brings the
        // flag to bit i and every stored bit out.
        if constexpr (8 * Store + K <= 32)
            unmapped |= e >> (31 - i);
        else
            unmapped |= (e >> 31) << i;
    }
    return unmapped;
}

} // namespace zuv::ZUV_ARCH_NS
