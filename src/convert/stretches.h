// The decoder's long stretches, in state 0 once a block was taken whole:
// for EUC, Shift_JIS and DEC output the blocks of an EUC-like or Shift_JIS
// reading, a byte out for a byte in (euc_stretch, sjis_stretch); for JIS
// output the same readings' blocks in runs of one kind (jis_stretch); and
// runs of plain blocks (plain_stretch).  Each stops before a block that
// holds anything else, for plain_run or step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../simd/arch.h"
#include "../simd/sjis_blocks.h"
#include "decode_state.h"
#include "jis_blocks.h"
#include "sjis.h"

#if ZUV_SIMD

namespace zuv::ZUV_ARCH_NS {

// Of two blocks with the masks `stops` (bytes that are not plain, and
// a carried lead): stores and passes those at the front that are all
// plain, both or the first alone (whose neighbour's pair work is left
// for the next turn).  Returns whether it stored any.
ZUV_ALWAYS_INLINE bool put_plain_front(uint8_t *&cur, const uint8_t *&p, vec::block a, vec::block b,
                                       uint64_t stops) {
    constexpr unsigned N = vec::N;
    if (!stops) {
        vec::store(cur, a);
        vec::store(cur + N, b);
        cur += 2 * N;
        p += 2 * N;
        return true;
    }
    if (stops & vec::FULL) return false;
    vec::store(cur, a);
    cur += N;
    p += N;
    return true;
}

// For EUC, Shift_JIS and DEC output, in state 0 with an EUC-like
// reading: the blocks of plain bytes and A1-FE pairs from p on, a whole
// block a turn.  Each byte gives one output byte, so the output keeps in
// step with the input, and the next load never waits for this block's
// masks: a lead at a block's end carries into the next block, whose
// first byte is its trail.  Stops before a block that holds anything
// else, backing up to a lead left open; reads only [p, end).
template <class W>
inline const uint8_t *euc_stretch(decode_state &d, const uint8_t *p, const uint8_t *end) {
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    M carry = 0;
    // A local cursor: the stores could write the member, as far as the
    // compiler knows, which would reload it after each.
    uint8_t *cur = d.o.cur;
    V::block before = V::zero(); // the last block with pairs
    using D = double_mask<V>;
    // A block at a time; once one is taken, two a turn, their masks side
    // by side in one word (one pass of the pair arithmetic and of the
    // carry for both), until a pair of blocks stops them.  Text that
    // stops at once (kana, strays) pays for one block.
    while (size_t(end - p) >= N) {
        const V::block v = V::load(p);
        const M other = V::bits(V::plain_test(v));
        if (!(other | carry)) {
            V::store(cur, v);
        } else {
            const M high = V::range_bits(v, 0xA1, 0xFE);
            if ((other | carry) & ~high) break;
            const M leads = pair_leads<V>(high & ~carry);
            // Every lead's trail, but that of a lead at the end, is here.
            if (leads & ~(high >> 1) & (V::FULL >> 1)) break;
            V::block out = v;
            // EUC and DEC write these pairs as they are.
            if constexpr (W::code == OUT_SJIS) {
                const V::block rows = V::and_(v, V::splat(0x7F));
                out = V::blend(v, V::sjis_from_rows(rows, V::block_of(leads), before), v);
            }
            V::store(cur, out);
            carry = leads >> (N - 1);
            before = v;
        }
        cur += N;
        p += N;
        while (size_t(end - p) >= 2 * N) {
            const V::block a = V::load(p), b = V::load(p + N);
            const uint64_t other2 = D::join(V::bits(V::plain_test(a)), V::bits(V::plain_test(b)));
            if (put_plain_front(cur, p, a, b, other2 | carry)) continue;
            const uint64_t high =
                D::join(V::range_bits(a, 0xA1, 0xFE), V::range_bits(b, 0xA1, 0xFE));
            if ((other2 | carry) & ~high) break;
            const uint64_t leads = pair_leads<D>(high & ~uint64_t(carry));
            if (leads & ~(high >> 1) & (D::FULL >> 1)) break;
            V::block out_a = a, out_b = b;
            if constexpr (W::code == OUT_SJIS) {
                const V::block mask7 = V::splat(0x7F);
                const V::block la = V::block_of(M(leads) & V::FULL),
                               lb = V::block_of(M(leads >> N));
                out_a = V::blend(a, V::sjis_from_rows(V::and_(a, mask7), la, before), a);
                out_b = V::blend(b, V::sjis_from_rows(V::and_(b, mask7), lb, a), b);
            }
            V::store(cur, out_a);
            V::store(cur + N, out_b);
            cur += 2 * N;
            p += 2 * N;
            carry = M(leads >> (2 * N - 1));
            before = b;
        }
    }
    // The lead left open is taken again from its own byte.  Its output
    // byte, stored with its block, is the one byte past o.cur this path
    // leaves written: the lead itself puts out a pair there next.
    p -= carry;
    d.o.cur = cur - carry;
    return p;
}

// The same for a Shift_JIS reading: plain bytes and the valid pairs of
// JIS X 0208 leads.  A lead at a block's end takes its trail from the
// byte after the block, which must be readable.
template <class W>
inline const uint8_t *sjis_stretch(decode_state &d, const uint8_t *p, const uint8_t *end) {
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    M carry = 0, any_leads = 0;
    uint8_t *cur = d.o.cur;
    using D = double_mask<V>;
    // A block, then two a turn, as in euc_stretch.
    while (size_t(end - p) > N) {
        const V::block v = V::load(p);
        const M other = V::bits(V::plain_test(v));
        if (!(other | carry)) {
            V::store(cur, v);
        } else {
            // Every high byte outside A1-DF leads a pair at a boundary.
            const M capable = sjis_capable(v);
            const M leads = pair_leads<V>(capable & ~carry);
            const M trails = ((leads << 1) | carry) & V::FULL;
            const M pairs = leads | trails;
            if ((other & ~pairs) | (leads & ~sjis_lead_ok(v)) | (trails & ~sjis_trail_ok(v))) break;
            V::block out = v;
            if constexpr (W::code != OUT_SJIS) // valid pairs come back as they are
                out = euc_from_sjis(v, V::load(p + 1), leads, pairs);
            V::store(cur, out);
            any_leads |= leads;
            carry = leads >> (N - 1);
        }
        cur += N;
        p += N;
        while (size_t(end - p) > 2 * N) {
            const V::block a = V::load(p), b = V::load(p + N);
            const uint64_t other2 = D::join(V::bits(V::plain_test(a)), V::bits(V::plain_test(b)));
            if (put_plain_front(cur, p, a, b, other2 | carry)) continue;
            const uint64_t capable = D::join(sjis_capable(a), sjis_capable(b));
            const uint64_t leads = pair_leads<D>(capable & ~uint64_t(carry));
            const uint64_t trails = ((leads << 1) | carry) & D::FULL;
            const uint64_t pairs = leads | trails;
            if ((other2 & ~pairs) | (leads & ~D::join(sjis_lead_ok(a), sjis_lead_ok(b))) |
                (trails & ~D::join(sjis_trail_ok(a), sjis_trail_ok(b))))
                break;
            V::block out_a = a, out_b = b;
            if constexpr (W::code != OUT_SJIS) {
                out_a = euc_from_sjis(a, V::load(p + 1), M(leads) & V::FULL, M(pairs) & V::FULL);
                out_b = euc_from_sjis(b, V::load(p + N + 1), M(leads >> N), M(pairs >> N));
            }
            V::store(cur, out_a);
            V::store(cur + N, out_b);
            cur += 2 * N;
            p += 2 * N;
            any_leads |= M(leads);
            carry = M(leads >> (2 * N - 1));
        }
    }
    // A lead taken, even one left open, is no single-byte kana.  The lead
    // left open puts out its pair over the one byte past o.cur that its
    // block's store wrote, as in euc_stretch.
    if (any_leads) d.f &= ~CODE_JIS8;
    p -= carry;
    d.o.cur = cur - carry;
    return p;
}

namespace stretch_impl {

// Reads block v at p, whose first byte is a trail where `carry` is set, as
// an EUC reading's or (sjis) a Shift_JIS reading's pairs and plain bytes,
// for put_jis: the output bytes, the bytes of pairs and their leads (a
// Shift_JIS reading's also added to `any_leads`), and (Kana) the SO kana.
// False when the block holds anything else.
template <int Code, bool Kana>
ZUV_ALWAYS_INLINE bool read_jis_block(vec::block v, const uint8_t *p, vec::mask other,
                                      vec::mask carry, bool sjis, vec::block &out, vec::mask &leads,
                                      vec::mask &pairs, vec::mask &kana, vec::mask &any_leads) {
    using V = vec;
    using M = V::mask;
    if (!sjis) {
        const M high = V::range_bits(v, 0xA1, 0xFE);
        if ((other | carry) & ~high) return false;
        leads = pair_leads<V>(high & ~carry);
        if (leads & ~(high >> 1) & (V::FULL >> 1)) return false;
        pairs = high;
        out = V::and_(v, V::splat(0x7F));
        return true;
    }
    leads = pair_leads<V>(sjis_capable(v) & ~carry);
    const M trails = ((leads << 1) | carry) & V::FULL;
    pairs = leads | trails;
    const M kana_bytes = jis_kana<Code>(v, pairs);
    if ((other & ~pairs & ~kana_bytes) | (leads & ~sjis_lead_ok(v)) | (trails & ~sjis_trail_ok(v)))
        return false;
    const V::block next_high = V::at_least(V::load(p + 1), 0x9F);
    out = V::select(V::block_of(pairs), V::rows_from_sjis(v, V::block_of(leads), next_high),
                    Code == OUT_JIS ? V::and_(v, V::splat(0x7F)) : v);
    any_leads |= leads;
    if constexpr (Kana) kana = kana_bytes; // 8-bit kana: state 0
    return true;
}

// jis_stretch's blocks.  Direct: they go straight out, up to whole_until.
template <int Code, bool Direct, bool Kana>
ZUV_ALWAYS_INLINE const uint8_t *jis_blocks(decode_state &d, const uint8_t *p, const uint8_t *end,
                                            bool sjis) {
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    M carry = 0, any_leads = 0;
    uint8_t *cur = d.o.cur;
    int state = d.o.out_state;
    const jis_words words = words_of(d.o.seq);
    // A block of two kinds is put out when the next block is taken, which
    // puts out N bytes or more over put_jis's spare bytes, or exactly
    // where the blocks stop.  `state` is the state after it.
    bool held = false;
    V::block held_out = V::zero();
    M held_pairs = 0, held_kana = 0;
    int held_state = 0;
    // (whole_until lies at or before end.)
    while (Direct ? p + 2 * N <= d.whole_until : size_t(end - p) > N) {
        const V::block v = V::load(p);
        const M other = V::bits(V::plain_test(v));
        if (!(other | carry) && state == 0) {
            if constexpr (!Direct) {
                if (held) put_jis<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
                held = false;
            }
            V::store(cur, v);
            cur += N;
            p += N;
            continue;
        }
        M leads, pairs, kana = 0;
        V::block out;
        if (!read_jis_block<Code, Kana>(v, p, other, carry, sjis, out, leads, pairs, kana,
                                        any_leads))
            break;
        if constexpr (Direct) {
            put_jis<Kana>(cur, state, words, out, pairs, kana, N);
        } else {
            if (held) put_jis<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
            held = true;
            held_out = out;
            held_pairs = pairs;
            held_kana = kana;
            held_state = state;
            // The state of the block's last byte.
            state = (pairs >> (N - 1)) & 1 ? 1 : (kana >> (N - 1)) & 1 ? 3 : 0;
        }
        p += N;
        carry = leads >> (N - 1);
    }
    if (!Direct && held) {
        if (p <= d.whole_until)
            put_jis<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
        else
            put_jis_exact<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
    }
    d.o.cur = cur;
    d.o.out_state = state;
    if (any_leads) d.f &= ~CODE_JIS8;
    if (carry) {
        // The trail of the lead before p, in state 1.
        d.o.put(sjis ? sjis_to_jis(p[-1], p[0]).cell : p[0] & 0x7F);
        ++p;
    }
    return p;
}

} // namespace stretch_impl

// The same for JIS output, in its state 0, 1 or (with kana) 3, for an EUC
// reading without DEC or a Shift_JIS reading: each block is put out in runs
// of one kind by put_jis.  A pair left open where the blocks stop is
// finished here, as step would finish it, whatever its trail: the lead is
// out already.
template <int Code>
ZUV_ALWAYS_INLINE const uint8_t *jis_stretch(decode_state &d, const uint8_t *p, const uint8_t *end,
                                             bool sjis) {
    using stretch_impl::jis_blocks;
    // Before whole_until, what follows writes over put_jis's spare bytes:
    // the blocks go straight out, and the stretch stops there.  The blocks
    // of a Shift_JIS reading may hold SO/SI kana.
    if constexpr (Code == OUT_JIS) {
        if (sjis) {
            if (p + 2 * vec::N <= d.whole_until)
                return jis_blocks<Code, true, true>(d, p, end, true);
            return jis_blocks<Code, false, true>(d, p, end, true);
        }
    }
    if (p + 2 * vec::N <= d.whole_until) return jis_blocks<Code, true, false>(d, p, end, sjis);
    return jis_blocks<Code, false, false>(d, p, end, sjis);
}

// After a plain block in the writers' single-byte state: a plain block
// often starts a long stretch of them (source code, markup), taken two
// blocks a turn with one test and no other work, until a block holds
// anything else.
inline const uint8_t *plain_stretch(decode_state &d, const uint8_t *p, const uint8_t *end) {
    using V = vec;
    constexpr unsigned N = V::N;
    uint8_t *cur = d.o.cur;
    while (size_t(end - p) >= 2 * N) {
        const V::block a = V::load(p), b = V::load(p + N);
        if (V::bits(V::or_(V::plain_test(a), V::plain_test(b)))) break;
        V::store(cur, a);
        V::store(cur + N, b);
        cur += 2 * N;
        p += 2 * N;
    }
    d.o.cur = cur;
    return p;
}

} // namespace zuv::ZUV_ARCH_NS

#endif
