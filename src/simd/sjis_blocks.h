// Shift_JIS pairs a block at a time, for the decoder's block paths: which
// bytes may lead and trail a pair, and a reading's valid pairs in EUC form.
#pragma once

#include "arch.h"
#include "block_ops.h"

#if ZUV_SIMD

namespace zuv::ZUV_ARCH_NS {

// This build's block operations.
using vec = block_ops<ZUV_VEC>;

// Shift_JIS leads (81-9F, E0-EF) and trails (40-7E, 80-FC) of a block.
inline vec::mask sjis_lead_ok(vec::block v) {
    return vec::bits(vec::or_(vec::in_range(v, 0x81, 0x9F), vec::in_range(v, 0xE0, 0xEF)));
}
inline vec::mask sjis_trail_ok(vec::block v) {
    return vec::bits(vec::andnot(vec::eq(v, vec::splat(0x7F)), vec::in_range(v, 0x40, 0xFC)));
}

// The EUC bytes of the valid Shift_JIS pairs of v, its other bytes as they
// are; `after` is the block one byte on, for a lead at the end.
inline vec::block euc_from_sjis(vec::block v, vec::block after, vec::mask leads, vec::mask pairs) {
    using V = vec;
    const V::block rows = V::rows_from_sjis(v, V::block_of(leads), V::at_least(after, 0x9F));
    return V::select(V::block_of(pairs), V::or_(rows, V::splat(0x80)), v);
}

// The bytes of v that lead a Shift_JIS pair at a character boundary: every
// high byte outside the kana A1-DF.
inline vec::mask sjis_capable(vec::block v) {
    return vec::bits(v) & ~vec::range_bits(v, 0xA1, 0xDF);
}

} // namespace zuv::ZUV_ARCH_NS

#endif
