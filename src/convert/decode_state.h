// What the legacy decoder carries through a chunk, shared by its per-byte
// machine (decode.h) and its block paths (block_runs.h, stretches.h,
// escape_runs.h): the output, the code-flags word, the input shift state, and
// how far whole blocks may be stored (whole_store.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/sjis_blocks.h"
#include "writers.h"

namespace zuv::ZUV_ARCH_NS {

// The longest look past the current byte: an escape sequence.
constexpr size_t DECODE_LOOKAHEAD = ESCAPE_LOOKAHEAD;

// The block paths store whole blocks, and may store bytes past the output
// they put out only where they overwrite them before they return: when they
// return, nothing at or past o.cur has been written, as the output may end
// there (the caller's buffer may have room for its own text and no more).
// One exception, in the EUC and Shift_JIS stretches: a lead left open at a
// block's end has its byte stored at o.cur, and the lead is what comes next,
// a pair that puts out two bytes or more from o.cur on.
//
// The other exception: a block may be stored whole where the rest of the
// chunk is known to put out more than the spare bytes, which it then writes
// over (whole_until).  Exact stores cost a copy whose branch on the length
// is mispredicted about once a call.
struct decode_state {
    out_ctx &o;
    flags f;
    shift_state shift; // the input shift state
    // The characters that start at or after this input position put out at
    // least WHOLE_SPARE bytes before the call returns (the chunk's start when
    // no position is known to): a store that leaves at most that many bytes
    // past o.cur, for input before it, is written over.  See
    // whole_store_limit.  (Only decode_text runs the blocks, and sets it.)
    const uint8_t *whole_until = nullptr;

    // Whether the writers put out a plain byte as it is and keep their state:
    // not while a DEC kana is held or a JIS output is in another set.
    template <class W>
    bool writers_plain() const {
        if constexpr (W::code == OUT_DEC) return o.pending_kana == 0;
        if constexpr ((W::code & CODE_JIS) != 0) return o.out_state == 0;
        return true;
    }

    // Whether the block runs can take anything with the writers as they are:
    // a cheap test before calling them.
    template <class W>
    bool blocks_open() const {
        if constexpr ((W::code & CODE_JIS) != 0) return o.out_state <= 1;
        return writers_plain<W>();
    }

#if ZUV_SIMD
    // The single-byte kana (A1-DF) of v where the reading takes them as
    // kana, which Shift_JIS output writes as they are: with a Shift_JIS or
    // JIS8 reading that no EUC-like one precedes (as step reads them).
    template <class W>
    ZUV_ALWAYS_INLINE vec::mask kana_as_is(vec::block v) const {
        if constexpr (W::code != OUT_SJIS) {
            (void)v;
            return 0;
        } else {
            if ((f & EUC_LIKE) || !(f & (CODE_SJIS | CODE_JIS8))) return 0;
            return vec::range_bits(v, 0xA1, 0xDF);
        }
    }
#endif
};

#if ZUV_SIMD
// For JIS output with SO/SI or 8-bit kana, the single-byte kana of a
// Shift_JIS reading's block v outside its pairs: a third kind of put_jis
// (after SO, as 21-5F) or bytes of state 0 as they are.
template <int Code>
ZUV_ALWAYS_INLINE vec::mask jis_kana(vec::block v, vec::mask pairs) {
    if constexpr (Code != OUT_JIS && Code != OUT_JIS8) {
        (void)v, (void)pairs;
        return 0;
    } else {
        return vec::range_bits(v, 0xA1, 0xDF) & ~pairs;
    }
}
#endif

} // namespace zuv::ZUV_ARCH_NS
