// The decoder's fast runs from a byte that takes no decision, a block at a
// time: plain_run in state 0 (plain bytes, and the pairs of an EUC-like or
// Shift_JIS reading), pair_run in state 1 (JIS X 0208 pairs).  Each returns
// where step has to take over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/sjis_blocks.h"
#include "decode_state.h"
#include "jis_blocks.h"
#include "stretches.h"

namespace zuv::ZUV_ARCH_NS {

#if ZUV_SIMD
namespace run_impl {

// The front of block v in state 0 that plain_run takes, whose bytes that
// are not plain are `plain`'s zeros, as an EUC-like (euc) or Shift_JIS
// (sjis) reading or neither takes it: returns k, its first k bytes (N for
// the whole block), and sets their output bytes (`out` holds v), the bytes
// of pairs, their leads, and JIS output's kana (jis_kana) among them (each
// 0 before).
template <class W>
ZUV_ALWAYS_INLINE unsigned read_front(const decode_state &d, vec::block v, vec::mask plain,
                                      bool euc, bool sjis, vec::block &out, vec::mask &pairs,
                                      vec::mask &leads, vec::mask &kana) {
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    constexpr bool jis_out = (W::code & CODE_JIS) != 0;
    if (plain == V::FULL) return N;
    const M other = ~plain & V::FULL;
    const M past = M(1) << N; // a sentinel: k = N when nothing stops
    if (!(euc || sjis)) return lowest_bit((other & ~d.kana_as_is<W>(v)) | past);
    if (euc) {
        // A1-FE A1-FE: a lead whose trail lies past the block waits for the
        // next one.
        const M high = V::range_bits(v, 0xA1, 0xFE);
        leads = pair_leads<V>(high);
        pairs = (leads | (leads << 1)) & V::FULL;
        // EUC and DEC write these pairs as they are.  Before k, the bytes
        // that are not plain are the pairs' high bytes: the sign bits tell
        // them apart.
        if constexpr (W::code == OUT_SJIS)
            out = V::blend(v, V::sjis_from_rows(V::and_(v, V::splat(0x7F)), V::block_of(leads)), v);
        else if constexpr (jis_out)
            out = V::and_(v, V::splat(0x7F));
        return lowest_bit((other & ~high) | (leads & ~(high >> 1)) | past);
    }
    // Every high byte outside A1-DF leads a pair at a boundary; only leads
    // below F0 with valid trails here.
    leads = pair_leads<V>(sjis_capable(v));
    pairs = (leads | (leads << 1)) & V::FULL;
    kana = jis_kana<W::code>(v, pairs);
    if constexpr (W::code != OUT_SJIS) { // valid pairs come back as they are
        const V::block rows = V::rows_from_sjis(v, V::block_of(leads));
        out = V::select(V::block_of(pairs), jis_out ? rows : V::or_(rows, V::splat(0x80)),
                        W::code == OUT_JIS ? V::and_(v, V::splat(0x7F)) : v);
    }
    return lowest_bit((other & ~pairs & ~d.kana_as_is<W>(v) & ~kana) | (leads & ~sjis_lead_ok(v)) |
                      (leads & ~(sjis_trail_ok(v) >> 1)) | past);
}

// The stretch that follows a block taken whole, as the reading and the
// output allow.
template <class W>
ZUV_ALWAYS_INLINE const uint8_t *stretch(decode_state &d, const uint8_t *p, const uint8_t *end,
                                         bool euc, bool sjis) {
    if constexpr ((W::code & CODE_JIS) == 0) {
        if (euc) return euc_stretch<W>(d, p, end);
        if (sjis) return sjis_stretch<W>(d, p, end);
    } else {
        if ((euc && !(d.f & CODE_DEC)) || sjis) return jis_stretch<W::code>(d, p, end, sjis);
    }
    return p;
}

} // namespace run_impl
#endif

// In state 0, the characters from p on that take no decision: plain bytes
// and, for the EUC-like and Shift_JIS readings, valid JIS X 0208 pairs (and
// into Shift_JIS, the kana of kana_as_is).  JIS output takes them from its
// states 0 and 1, with a Shift_JIS reading its kana too (jis_kana), and
// writes the shift sequence where a block turns from one kind to another,
// as its writers would.  Reads only [p, end); returns where step has to
// take over.
template <class W>
ZUV_ALWAYS_INLINE const uint8_t *plain_run(decode_state &d, const uint8_t *p, const uint8_t *end) {
    constexpr bool jis_out = (W::code & CODE_JIS) != 0;
    if constexpr (jis_out) {
        if (d.o.out_state > 1) return p;
    } else if (!d.writers_plain<W>()) {
        return p;
    }
#if ZUV_SIMD
    using V = vec;
    constexpr unsigned N = V::N;
    const bool euc = d.f & EUC_LIKE;
    const bool sjis = !euc && (d.f & CODE_SJIS);
    // The first block is taken below, and the stretches only follow a block
    // taken whole: text that stops within a block or two (kana, strays)
    // does not pay for a stretch that takes nothing.
    bool stretch = false;
    while (size_t(end - p) >= N) {
        // The blocks that take no decision at all go at a fixed stride; the
        // first that does not is taken below.
        if (stretch) {
            p = run_impl::stretch<W>(d, p, end, euc, sjis);
            if (size_t(end - p) < N) break;
        }
        stretch = true;
        const V::block v = V::load(p);
        const V::mask plain = V::plain_bits(v);
        V::block out = v;
        V::mask pairs = 0, leads = 0, kana = 0;
        const unsigned k = run_impl::read_front<W>(d, v, plain, euc, sjis, out, pairs, leads, kana);
        if (k == 0) return p;
        if (sjis && (leads & ((V::mask(1) << k) - 1))) d.f &= ~CODE_JIS8;
        // The output stops at the new cursor: what follows may put out
        // nothing more, and step writes a byte at a time.
        if constexpr (jis_out) {
            // 8-bit kana are bytes of state 0.
            constexpr bool so_out = W::code == OUT_JIS;
            const V::mask so_kana = so_out ? kana : 0;
            const jis_words words = words_of(d.o.seq);
            const bool one_kind =
                p + k <= d.whole_until
                    ? (sjis ? put_jis<so_out>(d.o.cur, d.o.out_state, words, out, pairs, so_kana, k)
                            : put_jis<false>(d.o.cur, d.o.out_state, words, out, pairs, 0, k))
                    : put_jis_exact<so_out>(d.o.cur, d.o.out_state, words, out, pairs, so_kana, k);
            p += k;
            if (k + 1 < N) return p; // stopped at a byte no block takes
            if (one_kind && plain == V::FULL) p = plain_stretch(d, p, end);
            continue;
        }
        if (p + k <= d.whole_until)
            V::store(d.o.cur, out);
        else
            V::store_first(d.o.cur, out, k);
        d.o.cur += k;
        p += k;
        // Stopped before the last byte: at a byte that the blocks do not
        // take (a lead there waits for its trail in the next block).
        if (k + 1 < N) return p;
        if (euc || sjis) continue;
        if (plain == V::FULL) p = plain_stretch(d, p, end);
    }
#else
    // Eight plain bytes at a time, in the writers' single-byte state.
    if (!d.writers_plain<W>()) return p;
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto has_zero = [](uint64_t w) { return (w - ones) & ~w & highs; };
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & highs) || has_zero(w ^ (ESC * ones)) || has_zero(w ^ (SO * ones))) break;
        std::memcpy(d.o.cur, p, 8);
        d.o.cur += 8;
        p += 8;
    }
#endif
    return p;
}

// In state 1, the pairs of bytes 21-7E from p on.  Reads only [p, end).
template <class W>
inline const uint8_t *pair_run(decode_state &d, const uint8_t *p, const uint8_t *end) {
#if ZUV_SIMD
    using V = vec;
    constexpr unsigned N = V::N;
    if constexpr (W::code == OUT_DEC)
        if (d.o.pending_kana) return p;
    if constexpr ((W::code & CODE_JIS) != 0)
        if (d.o.out_state != 1) return p;
    uint8_t *cur = d.o.cur;
    while (size_t(end - p) >= N) {
        const V::block v = V::load(p);
        const V::mask rows = V::range_bits(v, 0x21, 0x7E);
        const unsigned k = rows == V::FULL ? N : lowest_bit(~rows) & ~1u;
        if (k == 0) break;
        V::block out = v;
        if constexpr (W::code == OUT_SJIS)
            out = V::sjis_from_rows(v, V::block_of(V::EVEN));
        else if constexpr ((W::code & CODE_JIS) == 0)
            out = V::or_(v, V::splat(0x80));
        p += k;
        if (k < N) {
            // The next block would stop at once, at a byte that is no row
            // or at a pair whose second byte is none.
            if (p <= d.whole_until)
                V::store(cur, out);
            else
                V::store_first(cur, out, k);
            cur += k;
            break;
        }
        V::store(cur, out);
        cur += N;
    }
    d.o.cur = cur;
#else
    (void)d, (void)end;
#endif
    return p;
}

} // namespace zuv::ZUV_ARCH_NS
