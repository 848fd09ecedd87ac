// The UTF-8 output's runs of legacy input (to_unicode.h): pairs through a
// table of ready UTF-8 bytes (unicode/cell_utf8.h) and ASCII, each with
// stores that may leave bytes past the output where what follows writes
// over them (whole_store_limit), so that a run's length costs no branch
// but its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/codes.h"
#include "../simd/arch.h"
#include "../unicode/cell_utf8.h"
#if ZUV_SIMD
#include "../simd/sjis_blocks.h"
#include "pair_steps.h"
#endif

namespace zuv::ZUV_ARCH_NS::utf8_impl {

// The bytes of ascii_whole's blocks.
#if ZUV_SIMD
constexpr size_t ASCII_WHOLE_BLOCK = vec::N;
#else
constexpr size_t ASCII_WHOLE_BLOCK = 16;
#endif

// The positions p < it from which a store may take n bytes before stop and
// write past them, in a chunk from start whose blocks may store past the
// output before whole_until (whole_store_limit; none when null): start when
// there are none.
inline const uint8_t *whole_stop(const uint8_t *start, const uint8_t *whole_until,
                                 const uint8_t *stop, size_t n) {
    const uint8_t *const w = whole_until && whole_until < stop ? whole_until : stop;
    return whole_until && size_t(w - start) >= n ? w - (n - 1) : start;
}

// The run of ASCII from p while p < lim (whole_stop of ASCII_WHOLE_BLOCK),
// ESC, SO and SI ending it: a block stored whole and the cursor moved by
// the bytes before the first that ends the run, so that the run's length
// costs no branch.  Returns where it stopped.
ZUV_ALWAYS_INLINE const uint8_t *ascii_whole(const uint8_t *p, const uint8_t *const lim,
                                             uint8_t *&out) {
#if ZUV_SIMD
    using V = vec;
    uint8_t *o8 = out;
    while (p < lim) {
        const V::block v = V::load(p);
        V::store(o8, v);
        const V::block controls =
            V::or_(V::eq(v, V::splat(ESC)), V::eq(V::and_(v, V::splat(0xFE)), V::splat(SO)));
        if (const auto m = V::bits(V::or_(v, controls))) {
            const unsigned k = lowest_bit(m);
            out = o8 + k;
            return p + k;
        }
        o8 += V::N;
        p += V::N;
    }
    out = o8;
#else
    (void)lim;
    (void)out;
#endif
    return p;
}

// The pairs from p (p < stop) that map to three UTF-8 bytes, while
// p < stop: each one read of a table (cell_utf8.h) indexed by its two
// bytes, flipped by X (EUC-JP's high bits), and one 4-byte store.
// Before lim (whole_stop) the fourth byte may stay past the output, as
// what comes after writes over it; after it the next pair writes over
// it or the last is stored exactly.  Returns where it stopped: at p
// when the first pair is not such a pair.
template <unsigned X>
ZUV_ALWAYS_INLINE const uint8_t *utf8_pairs(const uint8_t *p, const uint8_t *const stop,
                                            const uint8_t *const lim, uint8_t *&out,
                                            const std::uint32_t *table) {
    std::uint16_t w;
    uint8_t *o8 = out;
    // Before whole_until every pair stores four bytes: one branch a
    // pair on its entry, and one on the end that does not fail.
    if (p < lim) {
        const uint8_t *const from = p;
        for (;;) {
            std::memcpy(&w, p, 2);
            const std::uint32_t e = table[w ^ X];
            if (e & unicode::CELL_UTF8_OTHER) break;
            std::memcpy(o8, &e, 4);
            o8 += 3;
            p += 2;
            if (p >= lim) break;
        }
        out = o8;
        if (p == from || p < lim || p >= stop) return p;
    }
    std::memcpy(&w, p, 2);
    std::uint32_t e = table[w ^ X];
    if (e & unicode::CELL_UTF8_OTHER) return p;
    for (;;) {
        p += 2; // p[1] is still readable: stop leaves the lookahead
        std::memcpy(&w, p, 2);
        const std::uint32_t next = table[w ^ X];
        if (p >= stop || (next & unicode::CELL_UTF8_OTHER)) break;
        std::memcpy(o8, &e, 4);
        o8 += 3;
        e = next;
    }
    std::memcpy(o8, &e, 2);
    o8[2] = uint8_t(e >> 16);
    out = o8 + 3;
    return p;
}

#if ZUV_SIMD
// The pairs one step of mixed_runs reads, taken or not.
constexpr unsigned MIXED_PAIRS = 12;
constexpr unsigned FEW_PAIRS = 4;
// The bytes whose leads a step knows: two blocks of 16, or one of 32.
constexpr unsigned MIXED_SPAN = 32;
// The bytes a step may read from its start: the span, or the pairs read
// from where its ASCII ends (inside the first block) on.
constexpr size_t MIXED_READ = MIXED_SPAN + 2 * MIXED_PAIRS;

// Text that alternates short runs of ASCII and of pairs, as dense Japanese
// does, while p < lim (whole_stop of MIXED_READ): each step stores a block
// of ASCII whole and moves by the bytes before the first that ends it
// (ascii_whole's), then reads MIXED_PAIRS pairs from there through the
// table and moves by those that stand before the first byte at an even
// position that is no lead (EUC-JP's: 80-FF followed by 80-FF; Shift_JIS's:
// 81-9F and E0-EF).  Where run ends fall costs no branch: a step takes both
// runs, and the stores past them are written over.  Measured here on dense
// text, 12 pairs a step beat 8 and 16.  A pair the table has no three
// bytes for ends the steps before it, as does a step that takes nothing;
// the caller reads what is there.  Sets `pairs` when a pair was taken.
template <bool SjisLeads>
ZUV_ALWAYS_INLINE const uint8_t *mixed_runs(const uint8_t *p, const uint8_t *const lim,
                                            uint8_t *&out, const std::uint32_t *table,
                                            bool &pairs) {
    using V = vec;
    uint8_t *o8 = out;
    unsigned took = 0;
    while (p < lim) {
        const V::block v = V::load(p);
        V::store(o8, v);
        const V::block controls =
            V::or_(V::eq(v, V::splat(ESC)), V::eq(V::and_(v, V::splat(0xFE)), V::splat(SO)));
        const std::uint64_t ends = V::bits(V::or_(v, controls));
        if (!ends) { // a block of ASCII: taken often in long runs only
            p += V::N;
            o8 += V::N;
            continue;
        }
        // The leads of the block and, with 16-byte blocks, of the next one,
        // so that the pairs after the ASCII are found as far.
        const auto leads_of = [](V::block b) -> std::uint64_t {
            if constexpr (SjisLeads)
                return V::bits(V::or_(V::in_range(b, 0x81, 0x9F), V::in_range(b, 0xE0, 0xEF)));
            else
                return V::bits(b);
        };
        std::uint64_t leads = leads_of(v);
        if constexpr (V::N < MIXED_SPAN) leads |= leads_of(V::load(p + V::N)) << V::N;
        if constexpr (!SjisLeads) leads &= leads >> 1; // and a trail 80-FF after it
        const unsigned a = lowest_bit(ends);
        const unsigned k = leading_pairs<MIXED_PAIRS>(leads >> a);
        const uint8_t *const q = p + a;
        uint8_t *const o = o8 + a;
        // Where a step takes few pairs, as mostly-ASCII text does, it reads
        // few.
        const unsigned unmapped = k <= FEW_PAIRS
                                      ? pair_lookups<FEW_PAIRS, !SjisLeads, 3, 4>(q, o, table)
                                      : pair_lookups<MIXED_PAIRS, !SjisLeads, 3, 4>(q, o, table);
        if (unmapped & ((1u << k) - 1)) {
            p = q;
            o8 = o;
            break;
        }
        took |= k;
        p = q + 2 * k;
        o8 = o + 3 * k;
        if (a + k == 0) break;
    }
    if (took) pairs = true;
    out = o8;
    return p;
}
#endif

} // namespace zuv::ZUV_ARCH_NS::utf8_impl
