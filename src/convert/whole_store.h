// How far a block path may store whole blocks, writing bytes past the
// output cursor that later characters write over: the limit both the
// legacy decoder (decode.h) and the Unicode blocks (unicode_blocks.h) use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/sjis_blocks.h"

namespace zuv::ZUV_ARCH_NS {

#if ZUV_SIMD
// The most bytes a block path leaves stored past o.cur: a whole block, or a
// shift sequence's 8-byte word.
constexpr size_t WHOLE_SPARE = vec::N + 8;

// The first position q, a block from the end at a time, such that the
// characters starting in [q, e) put out at least WHOLE_SPARE bytes; buf when
// none is, so that no block ends at or before it.  Every character puts out
// a byte or more and takes at most 3 bytes, but for those that put out
// nothing: an escape sequence (at most 6 bytes, from an ESC), SO and SI, and
// a stray byte of an EUC-like reading (80-A0, which Shift_JIS and EUC output
// drop; 0xFF too); one held DEC kana may still be waiting at the end, and a
// character that starts before q may take 5 bytes from q on.  So [q, e)
// puts out at least (B - 6 E - S - 5) / 3 - 1 bytes, for B bytes of which E
// are ESC and S SO, SI or a stray byte: WHOLE_SPARE when B - 6 E - S is at
// least 3 WHOLE_SPARE + 8.
inline const uint8_t *whole_store_limit(const uint8_t *buf, const uint8_t *e) {
    using V = vec;
    constexpr unsigned N = V::N;
    constexpr long need = 3 * long(WHOLE_SPARE) + 8;
    long credit = 0;
    const uint8_t *q = e;
    while (credit < need) {
        if (q - buf < long(N)) return buf;
        q -= N;
        const V::block v = V::load(q);
        const auto esc = V::bits(V::eq(v, V::splat(ESC)));
        const auto silent = V::bits(V::or_(
            V::or_(V::eq(V::and_(v, V::splat(0xFE)), V::splat(SO)), V::in_range(v, 0x80, 0xA0)),
            V::eq(v, V::splat(0xFF))));
        credit += long(N) - 6 * __builtin_popcountll(esc) - __builtin_popcountll(silent);
    }
    return q;
}
#endif

} // namespace zuv::ZUV_ARCH_NS
