// The decoder's run from an ESC in state 0 or 1, for EUC-like, Shift_JIS
// and DEC output (JIS output keeps its own shift state): the escape
// sequences and the stretches between them, in state 0 plain bytes (and
// kana_as_is) as they are, in state 1 pairs of 21-7E converted like
// pair_run's.  A block's designations of ASCII and JIS X 0208 are told from
// its masks, so that each stretch costs one load and one store; the other
// escapes go through match_escape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/sjis_blocks.h"
#include "decode_state.h"

namespace zuv::ZUV_ARCH_NS {

#if ZUV_SIMD
namespace escape_impl {

// Of a block's escapes `esc`, those the block's masks tell: ESC $ B and
// ESC $ @ (to pairs, also set in `to_pairs`), ESC ( B, ESC ( J and ESC ( H
// (back to single bytes), the three-byte rows of the table.  The two loads
// after the block's own must be readable.
ZUV_ALWAYS_INLINE vec::mask mark_escapes(const uint8_t *p, vec::mask esc, vec::mask &to_pairs) {
    using V = vec;
    constexpr shift_state pairs = shift_state::x0208, single = shift_state::single;
    static_assert(
        escape_table[0].decoder_state == pairs && escape_table[1].decoder_state == pairs &&
        escape_table[3].decoder_state == single && escape_table[4].decoder_state == single &&
        escape_table[5].decoder_state == single);
    static_assert(escape_table[0].length == 3 && escape_table[1].length == 3 &&
                  escape_table[3].length == 3 && escape_table[4].length == 3 &&
                  escape_table[5].length == 3);
    const V::block a1 = V::load(p + 1), a2 = V::load(p + 2);
    to_pairs = V::bits(V::and_(V::eq(a1, V::splat('$')),
                               V::or_(V::eq(a2, V::splat('B')), V::eq(a2, V::splat('@')))));
    const V::mask to_single =
        V::bits(V::and_(V::eq(a1, V::splat('(')),
                        V::or_(V::eq(a2, V::splat('B')),
                               V::or_(V::eq(a2, V::splat('J')), V::eq(a2, V::splat('H'))))));
    return esc & (to_pairs | to_single);
}

// The stretches of the block v at p, which holds the escapes `esc`: each
// one put out at s1, stored whole, and the escape after it taken (sh and
// took as it says).  Returns where the run goes on past the block's last
// stretch or escape, or sets `stop`.
template <class W>
ZUV_ALWAYS_INLINE const uint8_t *take_block(const decode_state &d, const uint8_t *p, vec::block v,
                                            vec::mask esc, uint8_t *&s1, shift_state &sh,
                                            flags &took, const uint8_t *&stop) {
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    M to_pairs;
    const M known = mark_escapes(p, esc, to_pairs);
    const M plain = V::plain_bits(v) | d.kana_as_is<W>(v);
    const M rows = V::range_bits(v, 0x21, 0x7E);
    M rest = esc;   // the escapes from s on
    unsigned s = 0; // where the current stretch starts
    for (;;) {
        const unsigned t = lowest_bit(rest | (M(1) << N));
        const M within = ((M(1) << t) - 1) & ~((M(1) << s) - 1);
        // Each stretch is loaded again from where it starts, so that its
        // first byte lands at the output cursor.
        V::block out = V::load(p + s);
        M bad;
        if (sh == shift_state::single) {
            bad = ~plain & within;
        } else {
            bad = ~rows & within;
            if constexpr (W::code == OUT_SJIS)
                out = V::sjis_from_rows(out, V::block_of(V::EVEN));
            else
                out = V::or_(out, V::splat(0x80));
        }
        V::store(s1, out);
        if (bad) {
            unsigned u = lowest_bit(bad);
            if (sh != shift_state::single) u = s + ((u - s) & ~1u);
            s1 += u - s;
            stop = p + u;
            return p;
        }
        // In state 1 an odd stretch ends with a lead.  Before an ESC, step
        // takes the lead with the ESC as its trail; at the block's end, the
        // next block takes it again.
        const unsigned u = sh != shift_state::single ? s + ((t - s) & ~1u) : t;
        s1 += u - s;
        if (t == N) return p + u;
        if (u < t) {
            stop = p + u;
            return p;
        }
        unsigned len = 3;
        if ((known >> t) & 1) {
            sh = shift_of(int((to_pairs >> t) & 1)); // x0208 or single
            took = CODE_JIS;
            rest &= rest - 1; // the two bytes after it are no ESC
        } else {
            const escape_row *row = match_escape(p + t + 1);
            if (!row) {
                stop = p + t;
                return p;
            }
            took = CODE_JIS;
            if (row->decoder_state > shift_state::x0208) {
                sh = row->decoder_state;
                stop = p + t + row->length;
                return p;
            }
            sh = row->decoder_state;
            len = row->length;
            rest &= ~M(0) << (t + len);
        }
        s = t + len;
        if (s >= N) return p + s;
    }
}

// A block without escapes, staged: taken when it is whole of the current
// state's kind, whose store after the staged bytes [s0, s1) ends them
// exactly (fewer than N of them); cur moves on to its end.
template <class W>
ZUV_ALWAYS_INLINE const uint8_t *take_whole(const decode_state &d, const uint8_t *p, vec::block v,
                                            shift_state sh, uint8_t *&cur, uint8_t *&s0,
                                            uint8_t *s1) {
    using V = vec;
    constexpr unsigned N = V::N;
    const V::mask whole = sh == shift_state::single ? V::plain_bits(v) | d.kana_as_is<W>(v)
                                                    : V::range_bits(v, 0x21, 0x7E);
    if (whole != V::FULL) return p;
    V::block out = v;
    if (sh != shift_state::single) {
        if constexpr (W::code == OUT_SJIS)
            out = V::sjis_from_rows(v, V::block_of(V::EVEN));
        else
            out = V::or_(v, V::splat(0x80));
    }
    const size_t n = size_t(s1 - s0); // below N
    V::store(s1, out);
    V::store(cur, V::load(s0));
    V::store(cur + n, out);
    cur += n + N;
    s0 = s1;
    return p + N;
}

// The run.  Staged, the stretches, of any length, are stored whole on the
// stack and go to the output N bytes at a time: `stage` holds the bytes
// [s0, s1) for cur on, fewer than N between blocks.  Direct, s0 = s1 = cur,
// the output cursor, and the blocks run up to whole_until only (which lies
// at or before end).
template <class W, bool Direct>
ZUV_ALWAYS_INLINE const uint8_t *stretches(decode_state &d, const uint8_t *p, const uint8_t *end) {
    using V = vec;
    constexpr unsigned N = V::N;
    // The sequences are read from the two loads after the block's own, and
    // a stretch is loaded from its start: two blocks must be readable.
    static_assert(N >= DECODE_LOOKAHEAD);
    alignas(32) uint8_t stage[Direct ? 1 : 8 * N];
    uint8_t *cur = d.o.cur;
    uint8_t *s0 = Direct ? cur : stage, *s1 = s0;
    shift_state sh = d.shift;
    flags took = 0; // CODE_JIS once an escape is taken
    const uint8_t *stop = nullptr;
    while (Direct ? p + 2 * N <= d.whole_until : size_t(end - p) >= 2 * N) {
        const V::block v = V::load(p);
        const V::mask esc = V::bits(V::eq(v, V::splat(ESC)));
        // A block without escapes is left to the plain and pair runs, but
        // for one taken whole.
        if (!esc) {
            if constexpr (!Direct) p = take_whole<W>(d, p, v, sh, cur, s0, s1);
            break;
        }
        p = take_block<W>(d, p, v, esc, s1, sh, took, stop);
        if (stop) break;
        // A block puts out N bytes at most.
        if constexpr (Direct) {
            cur = s0 = s1;
        } else if (s1 - s0 >= N) {
            V::store(cur, V::load(s0));
            cur += N;
            s0 += N;
            if (s0 > stage + 4 * N) { // room for a block's stores
                V::store(stage, V::load(s0));
                s1 = stage + (s1 - s0);
                s0 = stage;
            }
        }
    }
    // The staged bytes, in whole blocks where what follows writes over
    // their spare bytes.
    if constexpr (!Direct) {
        if ((stop ? stop : p) <= d.whole_until)
            for (uint8_t *c = cur, *q = s0; q < s1; q += N, c += N) V::store(c, V::load(q));
        else
            V::copy_blocks(cur, s0, size_t(s1 - s0));
    }
    d.o.cur = cur + (s1 - s0);
    d.shift = sh;
    d.f |= took;
    return stop ? stop : p;
}

} // namespace escape_impl
#endif

// From an ESC in state 0 or 1, the escape sequences and the stretches
// between them.  Returns where step has to take over: a byte that neither
// stretch takes, an escape into another state or none at all, or a block
// without escapes.
template <class W>
ZUV_ALWAYS_INLINE const uint8_t *jis_run(decode_state &d, const uint8_t *p, const uint8_t *end) {
#if ZUV_SIMD
    if constexpr ((W::code & CODE_JIS) != 0) {
        return p;
    } else {
        if constexpr (W::code == OUT_DEC)
            if (d.o.pending_kana) return p;
        // A block takes at most 2N bytes with the escape at its end.  Before
        // whole_until the stretches go straight to the output, as the
        // characters after them write over the spare bytes; from there on
        // they go through the stack.
        if (p + 2 * vec::N <= d.whole_until) return escape_impl::stretches<W, true>(d, p, end);
        return escape_impl::stretches<W, false>(d, p, end);
    }
#else
    (void)d, (void)end;
    return p;
#endif
}

} // namespace zuv::ZUV_ARCH_NS
