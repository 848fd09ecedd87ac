// JIS output a block at a time, for the decoder's block paths: the first k
// bytes of a block put out in runs of one kind (single bytes, pairs, SO
// kana), each after the sequence that switches to it, as jis_ascii,
// jis_kanji and jis_kana_so (jis.h) would write them one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/sjis_blocks.h"
#include "output.h"

#if ZUV_SIMD

namespace zuv::ZUV_ARCH_NS {

// The sequence each state of JIS output leaves by, as one 8-byte store whose
// spare bytes the next run overwrites; taken out of the context once, as the
// stores to the output could change it as far as the compiler knows.
struct jis_words {
    uint64_t seq[2];
    unsigned len[2];
};
// Each word is stored whole: put_jis loads one right after, and a load
// spanning two stores waits for them to retire.
inline jis_words words_of(const jis_sequences &s) {
    uint64_t in;
    uint32_t out;
    std::memcpy(&in, s.in, 8);
    std::memcpy(&out, s.out, 4);
    return {{in, out}, {s.in_len, s.out_len}};
}

// The most put_jis puts out for a block.  Each run of one kind comes after
// the sequence into it: into pairs at most 7 bytes (SI and a 6-byte
// kanji-in), into single bytes 3 (kanji-out), into kana 4 (kanji-out and
// SO).  A pair run has two bytes or more but for a trail at the block's
// start or a lead at its end, and runs of one kind do not follow each
// other, so the costliest turn is a pair run and a kana: 3 bytes and 11 of
// sequences, under 5 bytes per input byte.  The first run and the two short
// pair runs add at most 3 x 7 bytes.
constexpr size_t JIS_BLOCK_OUT = 5 * vec::N + 21;

// The bytes of a block that are not of the kind of JIS output's state.
ZUV_ALWAYS_INLINE vec::mask other_kinds(int state, vec::mask pairs, vec::mask kana) {
    return state == 1 ? ~pairs : state == 3 ? ~kana : pairs | kana;
}

namespace jis_impl {

// The first k bytes of `bytes`, single bytes and pairs, which alternate:
// each run stored whole, and the state's sequence after it.
ZUV_ALWAYS_INLINE uint8_t *put_two_kinds(uint8_t *c, int &state, const jis_words &w,
                                         const uint8_t *bytes, vec::mask pairs, unsigned k) {
    using M = vec::mask;
    const M taken = (M(1) << k) - 1;
    unsigned i = 0;
    M cuts = ((pairs ^ (pairs << 1)) & taken & ~M(1)) | (M(1) << k);
    if ((pairs & 1) != M(state == 1)) cuts |= 1;
    for (;;) {
        const unsigned t = lowest_bit(cuts);
        vec::store(c, vec::load(bytes + i));
        c += t - i;
        i = t;
        if (t == k) break;
        cuts &= cuts - 1;
        std::memcpy(c, &w.seq[state], 8);
        c += w.len[state];
        state ^= 1;
    }
    return c;
}

// The same with SO kana as a third kind.
ZUV_ALWAYS_INLINE uint8_t *put_three_kinds(uint8_t *c, int &state, const jis_words &w,
                                           const uint8_t *bytes, vec::mask pairs, vec::mask kana,
                                           unsigned k) {
    using M = vec::mask;
    const M taken = (M(1) << k) - 1;
    unsigned i = 0;
    // Where the kind changes, and the end.
    M cuts = (((pairs ^ (pairs << 1)) | (kana ^ (kana << 1))) & taken & ~M(1)) | (M(1) << k);
    const auto kind_at = [&](unsigned t) { return (pairs >> t) & 1 ? 1 : (kana >> t) & 1 ? 3 : 0; };
    if (kind_at(0) != state) cuts |= 1;
    for (;;) {
        const unsigned t = lowest_bit(cuts);
        vec::store(c, vec::load(bytes + i));
        c += t - i;
        i = t;
        if (t == k) break;
        cuts &= cuts - 1;
        const int next = kind_at(t);
        if (state == 3) *c++ = SI; // to either other kind
        if (next == 1) {
            std::memcpy(c, &w.seq[0], 8);
            c += w.len[0];
        } else {
            if (state == 1) { // kanji-out, to either other kind
                std::memcpy(c, &w.seq[1], 8);
                c += w.len[1];
            }
            if (next == 3) *c++ = SO;
        }
        state = next;
    }
    return c;
}

} // namespace jis_impl

// For JIS output in its state 0, 1 or 3 (SO kana): puts the first k bytes
// of `out`, where `pairs` has the bytes of pairs and `kana` those of kana
// (for SO/SI kana output; none otherwise), each run of one kind after the
// sequence that switches to it.  Returns whether the bytes were all of the
// current state's kind.  Each run and each sequence is one whole-block or
// 8-byte store that the next one overwrites, and the last store writes up
// to N - 1 bytes past the new cursor: the caller must put out N bytes or
// more after them (or call it on a buffer of its own).
// Without Kana, `kana` is empty and the state 0 or 1.
template <bool Kana>
ZUV_ALWAYS_INLINE bool put_jis(uint8_t *&cur, int &out_state, const jis_words &w, vec::block out,
                               vec::mask pairs, vec::mask kana, unsigned k) {
    using V = vec;
    using M = V::mask;
    constexpr unsigned N = V::N;
    const M taken = (M(1) << k) - 1;
    if (!(other_kinds(out_state, pairs, kana) & taken)) {
        V::store(cur, out);
        cur += k;
        return true;
    }
    alignas(32) uint8_t bytes[2 * N];
    V::store(bytes, out);
    V::store(bytes + N, V::zero());
    int state = out_state;
    if (!Kana || (!(kana & taken) && state != 3))
        cur = jis_impl::put_two_kinds(cur, state, w, bytes, pairs, k);
    else
        cur = jis_impl::put_three_kinds(cur, state, w, bytes, pairs, kana, k);
    out_state = state;
    return false;
}

// put_jis writing nothing past the new cursor: a block of one kind is stored
// exactly, the others are put on the stack and copied.
template <bool Kana>
ZUV_ALWAYS_INLINE bool put_jis_exact(uint8_t *&cur, int &out_state, const jis_words &w,
                                     vec::block out, vec::mask pairs, vec::mask kana, unsigned k) {
    using V = vec;
    const V::mask taken = (V::mask(1) << k) - 1;
    if (!(other_kinds(out_state, pairs, kana) & taken)) {
        V::store_first(cur, out, k);
        cur += k;
        return true;
    }
    alignas(32) uint8_t buf[JIS_BLOCK_OUT + V::N];
    uint8_t *c = buf;
    put_jis<Kana>(c, out_state, w, out, pairs, kana, k);
    V::copy_blocks(cur, buf, size_t(c - buf));
    cur += c - buf;
    return false;
}

} // namespace zuv::ZUV_ARCH_NS

#endif
