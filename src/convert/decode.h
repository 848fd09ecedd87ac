// The input decoder: turns a chunk of input into characters for the writer
// set, following the input shift state and the candidate bits of the
// code-flags word, which it may narrow further.
#pragma once

#include <cstddef>
#include <cstring>

#include "../base/escape.h"
#include "../simd/arch.h"
#include "../simd/block_ops.h"
#include "writers.h"

namespace zuv::ZUV_ARCH_NS {

#if ZUV_SIMD
using vec = block_ops<ZUV_VEC>;
#endif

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
// over (decoder::whole_until).  Exact stores cost a copy whose branch on the
// length is mispredicted about once a call.
struct decoder {
    out_ctx &o;
    flags f;
    int shift;
    // The characters that start at or after this input position put out at
    // least WHOLE_SPARE bytes before the call returns (the chunk's start when
    // no position is known to): a store that leaves at most that many bytes
    // past o.cur, for input before it, is written over.  See
    // whole_store_limit.  (Only decode_text runs the blocks, and sets it.)
    const uint8_t *whole_until = nullptr;

    // One character at p; returns how many positions it took.  p[1] ..
    // p[DECODE_LOOKAHEAD] must be readable.
    template <class W>
    ZUV_ALWAYS_INLINE size_t step(const uint8_t *p) {
        const int b = p[0];
        if (shift == shift::SINGLE) {
            if (b < 0x80) {
                if (b == SO) {
                    f |= CODE_JIS;
                    shift = shift::SO_KANA;
                    return 1;
                }
                if (b == ESC)
                    if (size_t n = escape(p)) return n;
                W::ascii(o, b);
                return 1;
            }
            if (f & EUC_LIKE) return euc_like<W>(p);
            if (f & (CODE_SJIS | CODE_JIS8)) {
                if ((f & CODE_SJIS) && !in_range(b, 0xA1, 0xDF)) {
                    f &= ~CODE_JIS8;
                    const jis_pair j = sjis_to_jis(b, p[1]);
                    if (!j.supplementary)
                        W::kanji(o, j.row, j.cell);
                    else if constexpr (requires { W::user(o, 0, 0); })
                        W::user(o, j.row, j.cell); // families without it take kanji2
                    else
                        W::kanji2(o, j.row, j.cell);
                    return 2;
                }
                W::kana(o, b & 0x7F);
                return 1;
            }
            W::ascii(o, b);
            return 1;
        }
        if (b == SI && shift == shift::SO_KANA) {
            shift = shift::SINGLE;
            return 1;
        }
        if (b == ESC && shift != shift::SO_KANA)
            if (size_t n = escape(p)) return n;
        if (b <= 0x20 || b >= 0x7F) {
            W::ascii(o, b);
            return 1;
        }
        switch (shift) {
        case shift::X0208: W::kanji(o, b, p[1] & 0x7F); return 2;
        case shift::X0212: W::kanji2(o, b, p[1] & 0x7F); return 2;
        default: W::kana(o, b); return 1; // SO_KANA and ESC_KANA
        }
    }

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
    // For JIS output with SO/SI or 8-bit kana, the single-byte kana of a
    // Shift_JIS reading's block v outside its pairs: a third kind of put_jis
    // (after SO, as 21-5F) or bytes of state 0 as they are.
    template <int Code>
    static ZUV_ALWAYS_INLINE vec::mask jis_kana(vec::block v, vec::mask pairs) {
        if constexpr (Code != OUT_JIS && Code != OUT_JIS8) {
            (void)v, (void)pairs;
            return 0;
        } else {
            return vec::range_bits(v, 0xA1, 0xDF) & ~pairs;
        }
    }
#endif

    // In state 0, the characters from p on that take no decision: plain bytes
    // and, for the EUC-like and Shift_JIS readings, valid JIS X 0208 pairs
    // (and into Shift_JIS, the kana of kana_as_is).  JIS output takes them
    // from its states 0 and 1, with a Shift_JIS reading its kana too
    // (jis_kana), and writes the shift sequence where a block turns from one
    // kind to another, as its writers would.  Reads only [p, end); returns
    // where step has to take over.
    template <class W>
    ZUV_ALWAYS_INLINE const uint8_t *plain_run(const uint8_t *p, const uint8_t *end) {
        constexpr bool jis_out = (W::code & CODE_JIS) != 0;
        if constexpr (jis_out) {
            if (o.out_state > 1) return p;
        } else if (!writers_plain<W>()) {
            return p;
        }
#if ZUV_SIMD
        using V = vec;
        using block = V::block;
        using M = V::mask;
        constexpr unsigned N = V::N;
        const bool euc = f & EUC_LIKE;
        const bool sjis = !euc && (f & CODE_SJIS);
        // The first block is taken below, and the stretches only follow a
        // block taken whole: text that stops within a block or two (kana,
        // strays) does not pay for a stretch that takes nothing.
        bool stretch = false;
        while (size_t(end - p) >= N) {
            // The blocks that take no decision at all go at a fixed stride;
            // the first that does not is taken below.
            if (stretch) {
                if constexpr (!jis_out) {
                    if (euc)
                        p = euc_stretch<W>(p, end);
                    else if (sjis)
                        p = sjis_stretch<W>(p, end);
                } else {
                    if ((euc && !(f & CODE_DEC)) || sjis) p = jis_stretch<W::code>(p, end, sjis);
                }
                if (size_t(end - p) < N) break;
            }
            stretch = true;
            const block v = V::load(p);
            const M plain = V::plain_bits(v);
            unsigned k = N;
            block out = v;
            M pairs = 0, leads = 0; // bytes of pairs, and their leads
            M kana = 0;             // JIS output's kana (jis_kana)
            if (plain != V::FULL) {
                const M other = ~plain & V::FULL;
                const M past = M(1) << N; // a sentinel: k = N when nothing stops
                if (!(euc || sjis)) {
                    k = lowest_bit((other & ~kana_as_is<W>(v)) | past);
                } else if (euc) {
                    // A1-FE A1-FE: a lead whose trail lies past the block
                    // waits for the next one.
                    const M high = V::range_bits(v, 0xA1, 0xFE);
                    leads = pair_leads<V>(high);
                    pairs = (leads | (leads << 1)) & V::FULL;
                    k = lowest_bit((other & ~high) | (leads & ~(high >> 1)) | past);
                    // EUC and DEC write these pairs as they are.
                    // Before k, the bytes that are not plain are the pairs'
                    // high bytes: the sign bits tell them apart.
                    if constexpr (W::code == OUT_SJIS)
                        out = V::blend(
                            v, V::sjis_from_rows(V::and_(v, V::splat(0x7F)), V::block_of(leads)),
                            v);
                    else if constexpr (jis_out)
                        out = V::and_(v, V::splat(0x7F));
                } else {
                    // Every high byte outside A1-DF leads a pair at a
                    // boundary; only leads below F0 with valid trails here.
                    const M capable = V::bits(v) & ~V::range_bits(v, 0xA1, 0xDF);
                    leads = pair_leads<V>(capable);
                    pairs = (leads | (leads << 1)) & V::FULL;
                    kana = jis_kana<W::code>(v, pairs);
                    k = lowest_bit((other & ~pairs & ~kana_as_is<W>(v) & ~kana) |
                                   (leads & ~sjis_lead_ok(v)) | (leads & ~(sjis_trail_ok(v) >> 1)) |
                                   past);
                    if constexpr (W::code != OUT_SJIS) { // valid pairs come back as they are
                        const block rows = V::rows_from_sjis(v, V::block_of(leads));
                        out = V::select(V::block_of(pairs),
                                        jis_out ? rows : V::or_(rows, V::splat(0x80)),
                                        W::code == OUT_JIS ? V::and_(v, V::splat(0x7F)) : v);
                    }
                }
                if (k == 0) return p;
            }
            const M taken = (M(1) << k) - 1;
            if (sjis && (leads & taken)) f &= ~CODE_JIS8;
            // The output stops at the new cursor: what follows may put out
            // nothing more, and step writes a byte at a time.
            if constexpr (jis_out) {
                // 8-bit kana are bytes of state 0.
                constexpr bool so_out = W::code == OUT_JIS;
                const M so_kana = so_out ? kana : 0;
                const jis_words words = words_of(o.seq);
                const bool one_kind =
                    p + k <= whole_until
                        ? (sjis ? put_jis<so_out>(o.cur, o.out_state, words, out, pairs, so_kana, k)
                                : put_jis<false>(o.cur, o.out_state, words, out, pairs, 0, k))
                        : put_jis_exact<so_out>(o.cur, o.out_state, words, out, pairs, so_kana, k);
                p += k;
                if (k + 1 < N) return p; // stopped at a byte no block takes
                if (one_kind && plain == V::FULL) p = plain_stretch(p, end);
                continue;
            }
            if (p + k <= whole_until)
                V::store(o.cur, out);
            else
                V::store_first(o.cur, out, k);
            o.cur += k;
            p += k;
            // Stopped before the last byte: at a byte that the blocks do not
            // take (a lead there waits for its trail in the next block).
            if (k + 1 < N) return p;
            if (euc || sjis) continue;
            if (plain == V::FULL) p = plain_stretch(p, end);
        }
#else
        // Eight plain bytes at a time, in the writers' single-byte state.
        if (!writers_plain<W>()) return p;
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const auto has_zero = [](uint64_t w) { return (w - ones) & ~w & highs; };
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & highs) || has_zero(w ^ (ESC * ones)) || has_zero(w ^ (SO * ones))) break;
            std::memcpy(o.cur, p, 8);
            o.cur += 8;
            p += 8;
        }
#endif
        return p;
    }

#if ZUV_SIMD
    // The sequence each state of JIS output leaves by, as one 8-byte store
    // whose spare bytes the next run overwrites; taken out of the context
    // once, as the stores to the output could change it as far as the
    // compiler knows.
    struct jis_words {
        uint64_t seq[2];
        unsigned len[2];
    };
    // Each word is stored whole: put_jis loads one right after, and a load
    // spanning two stores waits for them to retire.
    static jis_words words_of(const jis_sequences &s) {
        uint64_t in;
        uint32_t out;
        std::memcpy(&in, s.in, 8);
        std::memcpy(&out, s.out, 4);
        return {{in, out}, {s.in_len, s.out_len}};
    }

    // The most put_jis puts out for a block.  Each run of one kind comes
    // after the sequence into it: into pairs at most 7 bytes (SI and a
    // 6-byte kanji-in), into single bytes 3 (kanji-out), into kana 4
    // (kanji-out and SO).  A pair run has two bytes or more but for a trail
    // at the block's start or a lead at its end, and runs of one kind do not
    // follow each other, so the costliest turn is a pair run and a kana:
    // 3 bytes and 11 of sequences, under 5 bytes per input byte.  The first
    // run and the two short pair runs add at most 3 x 7 bytes.
    static constexpr size_t JIS_BLOCK_OUT = 5 * vec::N + 21;

    // For JIS output in its state 0, 1 or 3 (SO kana): puts the first k
    // bytes of `out`, where `pairs` has the bytes of pairs and `kana` those
    // of kana (for SO/SI kana output; none otherwise), each run of one kind
    // after the sequence that switches to it, as jis_ascii, jis_kanji and
    // jis_kana_so would.  Returns whether the bytes were all of the current
    // state's kind.  Each run and each sequence is one whole-block or 8-byte
    // store that the next one overwrites, and the last store writes up to
    // N - 1 bytes past the new cursor: the caller must put out N bytes or
    // more after them (or call it on a buffer of its own).
    // Without Kana, `kana` is empty and the state 0 or 1.
    template <bool Kana>
    ZUV_ALWAYS_INLINE bool put_jis(uint8_t *&cur, int &out_state, const jis_words &w,
                                   vec::block out, vec::mask pairs, vec::mask kana, unsigned k) {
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
        uint8_t *c = cur;
        int state = out_state;
        unsigned i = 0;
        if (!Kana || (!(kana & taken) && state != 3)) {
            // Single bytes and pairs: the kinds alternate.
            M cuts = ((pairs ^ (pairs << 1)) & taken & ~M(1)) | (M(1) << k);
            if ((pairs & 1) != M(state == 1)) cuts |= 1;
            for (;;) {
                const unsigned t = lowest_bit(cuts);
                V::store(c, V::load(bytes + i));
                c += t - i;
                i = t;
                if (t == k) break;
                cuts &= cuts - 1;
                std::memcpy(c, &w.seq[state], 8);
                c += w.len[state];
                state ^= 1;
            }
        } else {
            // Where the kind changes, and the end.
            M cuts =
                (((pairs ^ (pairs << 1)) | (kana ^ (kana << 1))) & taken & ~M(1)) | (M(1) << k);
            const auto kind_at = [&](unsigned t) {
                return (pairs >> t) & 1 ? 1 : (kana >> t) & 1 ? 3 : 0;
            };
            if (kind_at(0) != state) cuts |= 1;
            for (;;) {
                const unsigned t = lowest_bit(cuts);
                V::store(c, V::load(bytes + i));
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
        }
        out_state = state;
        cur = c;
        return false;
    }
    // The bytes of a block that are not of the kind of JIS output's state.
    static ZUV_ALWAYS_INLINE vec::mask other_kinds(int state, vec::mask pairs, vec::mask kana) {
        return state == 1 ? ~pairs : state == 3 ? ~kana : pairs | kana;
    }

    // put_jis writing nothing past the new cursor: a block of one kind is
    // stored exactly, the others are put on the stack and copied.
    template <bool Kana>
    ZUV_ALWAYS_INLINE bool put_jis_exact(uint8_t *&cur, int &out_state, const jis_words &w,
                                         vec::block out, vec::mask pairs, vec::mask kana,
                                         unsigned k) {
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

    // For EUC, Shift_JIS and DEC output, in state 0 with an EUC-like
    // reading: the blocks of plain bytes and A1-FE pairs from p on, a whole
    // block a turn.  Each byte gives one output byte, so the output keeps in
    // step with the input, and the next load never waits for this block's
    // masks: a lead at a block's end carries into the next block, whose
    // first byte is its trail.  Stops before a block that holds anything
    // else, backing up to a lead left open; reads only [p, end).
    template <class W>
    const uint8_t *euc_stretch(const uint8_t *p, const uint8_t *end) {
        using V = vec;
        using M = V::mask;
        constexpr unsigned N = V::N;
        M carry = 0;
        // A local cursor: the stores could write the member, as far as the
        // compiler knows, which would reload it after each.
        uint8_t *cur = o.cur;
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
                const uint64_t other2 =
                    D::join(V::bits(V::plain_test(a)), V::bits(V::plain_test(b)));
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
        o.cur = cur - carry;
        return p;
    }

    // Of two blocks with the masks `stops` (bytes that are not plain, and
    // a carried lead): stores and passes those at the front that are all
    // plain, both or the first alone (whose neighbour's pair work is left
    // for the next turn).  Returns whether it stored any.
    static ZUV_ALWAYS_INLINE bool put_plain_front(uint8_t *&cur, const uint8_t *&p, vec::block a,
                                                  vec::block b, uint64_t stops) {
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

    // Shift_JIS leads (81-9F, E0-EF) and trails (40-7E, 80-FC) of a block.
    static vec::mask sjis_lead_ok(vec::block v) {
        return vec::bits(vec::or_(vec::in_range(v, 0x81, 0x9F), vec::in_range(v, 0xE0, 0xEF)));
    }
    static vec::mask sjis_trail_ok(vec::block v) {
        return vec::bits(vec::andnot(vec::eq(v, vec::splat(0x7F)), vec::in_range(v, 0x40, 0xFC)));
    }
    // The EUC bytes of the valid Shift_JIS pairs of v, its other bytes as
    // they are; `after` is the block one byte on, for a lead at the end.
    static vec::block euc_from_sjis(vec::block v, vec::block after, vec::mask leads,
                                    vec::mask pairs) {
        using V = vec;
        const V::block rows = V::rows_from_sjis(v, V::block_of(leads), V::at_least(after, 0x9F));
        return V::select(V::block_of(pairs), V::or_(rows, V::splat(0x80)), v);
    }

    // The same for a Shift_JIS reading: plain bytes and the valid pairs of
    // JIS X 0208 leads.  A lead at a block's end takes its trail from the
    // byte after the block, which must be readable.
    template <class W>
    const uint8_t *sjis_stretch(const uint8_t *p, const uint8_t *end) {
        using V = vec;
        using M = V::mask;
        constexpr unsigned N = V::N;
        M carry = 0, any_leads = 0;
        uint8_t *cur = o.cur;
        using D = double_mask<V>;
        // A block, then two a turn, as in euc_stretch.
        while (size_t(end - p) > N) {
            const V::block v = V::load(p);
            const M other = V::bits(V::plain_test(v));
            if (!(other | carry)) {
                V::store(cur, v);
            } else {
                // Every high byte outside A1-DF leads a pair at a boundary.
                const M capable = V::bits(v) & ~V::range_bits(v, 0xA1, 0xDF);
                const M leads = pair_leads<V>(capable & ~carry);
                const M trails = ((leads << 1) | carry) & V::FULL;
                const M pairs = leads | trails;
                if ((other & ~pairs) | (leads & ~sjis_lead_ok(v)) | (trails & ~sjis_trail_ok(v)))
                    break;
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
                const uint64_t other2 =
                    D::join(V::bits(V::plain_test(a)), V::bits(V::plain_test(b)));
                if (put_plain_front(cur, p, a, b, other2 | carry)) continue;
                const uint64_t capable = D::join(V::bits(a) & ~V::range_bits(a, 0xA1, 0xDF),
                                                 V::bits(b) & ~V::range_bits(b, 0xA1, 0xDF));
                const uint64_t leads = pair_leads<D>(capable & ~uint64_t(carry));
                const uint64_t trails = ((leads << 1) | carry) & D::FULL;
                const uint64_t pairs = leads | trails;
                if ((other2 & ~pairs) | (leads & ~D::join(sjis_lead_ok(a), sjis_lead_ok(b))) |
                    (trails & ~D::join(sjis_trail_ok(a), sjis_trail_ok(b))))
                    break;
                V::block out_a = a, out_b = b;
                if constexpr (W::code != OUT_SJIS) {
                    out_a =
                        euc_from_sjis(a, V::load(p + 1), M(leads) & V::FULL, M(pairs) & V::FULL);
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
        if (any_leads) f &= ~CODE_JIS8;
        p -= carry;
        o.cur = cur - carry;
        return p;
    }

    // The same for JIS output, in its state 0, 1 or (with kana) 3, for an
    // EUC reading without DEC or a Shift_JIS reading: each block is put out
    // in runs of one kind by put_jis.  A pair left open where the blocks stop is
    // finished here, as step would finish it, whatever its trail: the lead
    // is out already.
    template <int Code>
    ZUV_ALWAYS_INLINE const uint8_t *jis_stretch(const uint8_t *p, const uint8_t *end, bool sjis) {
        // Before whole_until, what follows writes over put_jis's spare
        // bytes: the blocks go straight out, and the stretch stops there.
        // The blocks of a Shift_JIS reading may hold SO/SI kana.
        if constexpr (Code == OUT_JIS) {
            if (sjis) {
                if (p + 2 * vec::N <= whole_until)
                    return jis_blocks<Code, true, true>(p, end, true);
                return jis_blocks<Code, false, true>(p, end, true);
            }
        }
        if (p + 2 * vec::N <= whole_until) return jis_blocks<Code, true, false>(p, end, sjis);
        return jis_blocks<Code, false, false>(p, end, sjis);
    }

    template <int Code, bool Direct, bool Kana>
    ZUV_ALWAYS_INLINE const uint8_t *jis_blocks(const uint8_t *p, const uint8_t *end, bool sjis) {
        using V = vec;
        using M = V::mask;
        constexpr unsigned N = V::N;
        M carry = 0, any_leads = 0;
        uint8_t *cur = o.cur;
        int state = o.out_state;
        const jis_words words = words_of(o.seq);
        // A block of two kinds is put out when the next block is taken, which
        // puts out N bytes or more over put_jis's spare bytes, or exactly
        // where the blocks stop.  `state` is the state after it.
        bool held = false;
        V::block held_out = V::zero();
        M held_pairs = 0, held_kana = 0;
        int held_state = 0;
        // (whole_until lies at or before end.)
        while (Direct ? p + 2 * N <= whole_until : size_t(end - p) > N) {
            const V::block v = V::load(p);
            const M other = V::bits(V::plain_test(v));
            if (!(other | carry) && state == 0) {
                if constexpr (!Direct) {
                    if (held)
                        put_jis<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
                    held = false;
                }
                V::store(cur, v);
                cur += N;
                p += N;
                continue;
            }
            M leads, pairs, kana = 0;
            V::block out;
            if (!sjis) {
                const M high = V::range_bits(v, 0xA1, 0xFE);
                if ((other | carry) & ~high) break;
                leads = pair_leads<V>(high & ~carry);
                if (leads & ~(high >> 1) & (V::FULL >> 1)) break;
                pairs = high;
                out = V::and_(v, V::splat(0x7F));
            } else {
                const M capable = V::bits(v) & ~V::range_bits(v, 0xA1, 0xDF);
                leads = pair_leads<V>(capable & ~carry);
                const M trails = ((leads << 1) | carry) & V::FULL;
                pairs = leads | trails;
                const M kana_bytes = jis_kana<Code>(v, pairs);
                if ((other & ~pairs & ~kana_bytes) | (leads & ~sjis_lead_ok(v)) |
                    (trails & ~sjis_trail_ok(v)))
                    break;
                const V::block next_high = V::at_least(V::load(p + 1), 0x9F);
                out = V::select(V::block_of(pairs),
                                V::rows_from_sjis(v, V::block_of(leads), next_high),
                                Code == OUT_JIS ? V::and_(v, V::splat(0x7F)) : v);
                any_leads |= leads;
                if constexpr (Kana) kana = kana_bytes; // 8-bit kana: state 0
            }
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
            if (p <= whole_until)
                put_jis<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
            else
                put_jis_exact<Kana>(cur, held_state, words, held_out, held_pairs, held_kana, N);
        }
        o.cur = cur;
        o.out_state = state;
        if (any_leads) f &= ~CODE_JIS8;
        if (carry) {
            // The trail of the lead before p, in state 1.
            o.put(sjis ? sjis_to_jis(p[-1], p[0]).cell : p[0] & 0x7F);
            ++p;
        }
        return p;
    }

    // After a plain block in the writers' single-byte state: a plain block
    // often starts a long stretch of them (source code, markup), taken two
    // blocks a turn with one test and no other work, until a block holds
    // anything else.
    const uint8_t *plain_stretch(const uint8_t *p, const uint8_t *end) {
        using V = vec;
        constexpr unsigned N = V::N;
        uint8_t *cur = o.cur;
        while (size_t(end - p) >= 2 * N) {
            const V::block a = V::load(p), b = V::load(p + N);
            if (V::bits(V::or_(V::plain_test(a), V::plain_test(b)))) break;
            V::store(cur, a);
            V::store(cur + N, b);
            cur += 2 * N;
            p += 2 * N;
        }
        o.cur = cur;
        return p;
    }
#endif

    // In state 1, the pairs of bytes 21-7E from p on.  Reads only [p, end).
    template <class W>
    const uint8_t *pair_run(const uint8_t *p, const uint8_t *end) {
#if ZUV_SIMD
        using V = vec;
        constexpr unsigned N = V::N;
        if constexpr (W::code == OUT_DEC)
            if (o.pending_kana) return p;
        if constexpr ((W::code & CODE_JIS) != 0)
            if (o.out_state != 1) return p;
        uint8_t *cur = o.cur;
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
                // The next block would stop at once, at a byte that is no
                // row or at a pair whose second byte is none.
                if (p <= whole_until)
                    V::store(cur, out);
                else
                    V::store_first(cur, out, k);
                cur += k;
                break;
            }
            V::store(cur, out);
            cur += N;
        }
        o.cur = cur;
#else
        (void)end;
#endif
        return p;
    }

    // From an ESC in state 0 or 1, the escape sequences and the stretches
    // between them, for EUC-like, Shift_JIS and DEC output (JIS output keeps
    // its own shift state): in state 0 plain bytes (and kana_as_is) as they
    // are, in state 1 pairs of 21-7E converted like pair_run's.  A block's designations of
    // ASCII and JIS X 0208 are told from its masks, so that each stretch
    // costs one load and one store; the other escapes go through
    // match_escape.  Returns where step has to take over: a byte that
    // neither stretch takes, an escape into another state or none at all, or
    // a block without escapes.
    template <class W>
    ZUV_ALWAYS_INLINE const uint8_t *jis_run(const uint8_t *p, const uint8_t *end) {
#if ZUV_SIMD
        if constexpr ((W::code & CODE_JIS) != 0) {
            return p;
        } else {
            if constexpr (W::code == OUT_DEC)
                if (o.pending_kana) return p;
            // A block takes at most 2N bytes with the escape at its end.
            // Before whole_until the stretches go straight to the output, as
            // the characters after them write over the spare bytes; from
            // there on they go through the stack.
            if (p + 2 * vec::N <= whole_until) return jis_stretches<W, true>(p, end);
            return jis_stretches<W, false>(p, end);
        }
#else
        (void)end;
        return p;
#endif
    }

#if ZUV_SIMD
    template <class W, bool Direct>
    ZUV_ALWAYS_INLINE const uint8_t *jis_stretches(const uint8_t *p, const uint8_t *end) {
        using V = vec;
        using M = V::mask;
        constexpr unsigned N = V::N;
        // The sequences are read from the two loads after the block's own,
        // and a stretch is loaded from its start: two blocks must be
        // readable.
        static_assert(N >= DECODE_LOOKAHEAD);
        // Staged, the stretches, of any length, are stored whole on the
        // stack and go to the output N bytes at a time: `stage` holds the
        // bytes [s0, s1) for cur on, fewer than N between blocks.  Direct,
        // s0 = s1 = cur, the output cursor, and the blocks run up to
        // whole_until only (which lies at or before end).
        alignas(32) uint8_t stage[Direct ? 1 : 8 * N];
        uint8_t *cur = o.cur;
        uint8_t *s0 = Direct ? cur : stage, *s1 = s0;
        int sh = shift;
        flags took = 0; // CODE_JIS once an escape is taken
        const uint8_t *stop = nullptr;
        while (Direct ? p + 2 * N <= whole_until : size_t(end - p) >= 2 * N) {
            const V::block v = V::load(p);
            const M esc = V::bits(V::eq(v, V::splat(ESC)));
            // A block without escapes is left to the plain and pair runs,
            // but for one taken whole, whose store after the staged bytes
            // ends them exactly.
            if (!esc) {
                if constexpr (!Direct) {
                    const M whole = sh == 0 ? V::plain_bits(v) | kana_as_is<W>(v)
                                            : V::range_bits(v, 0x21, 0x7E);
                    if (whole == V::FULL) {
                        V::block out = v;
                        if (sh) {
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
                        p += N;
                    }
                }
                break;
            }
            const V::block a1 = V::load(p + 1), a2 = V::load(p + 2);
            // ESC $ B and ESC $ @ to pairs; ESC ( B, ESC ( J and ESC ( H
            // back to single bytes: the three-byte rows of the table.
            static_assert(escape_table[0].decoder_state == 1 &&
                          escape_table[1].decoder_state == 1 &&
                          escape_table[3].decoder_state == 0 &&
                          escape_table[4].decoder_state == 0 && escape_table[5].decoder_state == 0);
            static_assert(escape_table[0].length == 3 && escape_table[1].length == 3 &&
                          escape_table[3].length == 3 && escape_table[4].length == 3 &&
                          escape_table[5].length == 3);
            const M to_pairs =
                V::bits(V::and_(V::eq(a1, V::splat('$')),
                                V::or_(V::eq(a2, V::splat('B')), V::eq(a2, V::splat('@')))));
            const M to_single = V::bits(
                V::and_(V::eq(a1, V::splat('(')),
                        V::or_(V::eq(a2, V::splat('B')),
                               V::or_(V::eq(a2, V::splat('J')), V::eq(a2, V::splat('H'))))));
            const M known = esc & (to_pairs | to_single);
            const M plain = V::plain_bits(v) | kana_as_is<W>(v);
            const M rows = V::range_bits(v, 0x21, 0x7E);
            M rest = esc;   // the escapes from s on
            unsigned s = 0; // where the current stretch starts
            for (;;) {
                const unsigned t = lowest_bit(rest | (M(1) << N));
                const M within = ((M(1) << t) - 1) & ~((M(1) << s) - 1);
                // Each stretch is loaded again from where it starts, so
                // that its first byte lands at the output cursor.
                V::block out = V::load(p + s);
                M bad;
                if (sh == 0) {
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
                    if (sh) u = s + ((u - s) & ~1u);
                    s1 += u - s;
                    stop = p + u;
                    break;
                }
                // In state 1 an odd stretch ends with a lead.  Before an
                // ESC, step takes the lead with the ESC as its trail; at
                // the block's end, the next block takes it again.
                const unsigned u = sh ? s + ((t - s) & ~1u) : t;
                s1 += u - s;
                if (t == N) {
                    p += u;
                    break;
                }
                if (u < t) {
                    stop = p + u;
                    break;
                }
                unsigned len = 3;
                if ((known >> t) & 1) {
                    sh = int((to_pairs >> t) & 1);
                    took = CODE_JIS;
                    rest &= rest - 1; // the two bytes after it are no ESC
                } else {
                    const escape_row *row = match_escape(p + t + 1);
                    if (!row) {
                        stop = p + t;
                        break;
                    }
                    took = CODE_JIS;
                    if (row->decoder_state > 1) {
                        sh = row->decoder_state;
                        stop = p + t + row->length;
                        break;
                    }
                    sh = row->decoder_state;
                    len = row->length;
                    rest &= ~M(0) << (t + len);
                }
                s = t + len;
                if (s >= N) {
                    p += s;
                    break;
                }
            }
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
            if ((stop ? stop : p) <= whole_until)
                for (uint8_t *c = cur, *q = s0; q < s1; q += N, c += N) V::store(c, V::load(q));
            else
                V::copy_blocks(cur, s0, size_t(s1 - s0));
        }
        o.cur = cur + (s1 - s0);
        shift = sh;
        f |= took;
        return stop ? stop : p;
    }
#endif

    ZUV_ALWAYS_INLINE size_t escape(const uint8_t *p) {
        const escape_row *row = match_escape(p + 1);
        if (!row) return 0;
        shift = row->decoder_state;
        f |= CODE_JIS;
        return row->length;
    }

    // A high byte in state 0 while an EUC-like reading is open.
    template <class W>
    ZUV_ALWAYS_INLINE size_t euc_like(const uint8_t *p) {
        const int b = p[0], b1 = p[1];
        if (in_range(b, 0xA1, 0xFE)) {
            if (b1 < 0x80 && (f & CODE_DEC)) { // a DEC supplementary character
                f &= ~CODE_EUC;
                W::kanji2(o, b & 0x7F, b1);
            } else {
                W::kanji(o, b & 0x7F, b1 & 0x7F);
            }
            return 2;
        }
        if (f & CODE_EUC) {
            if (b == 0x8E && in_range(b1, 0xA1, 0xFE)) {
                f &= ~CODE_DEC;
                W::kana(o, b1 & 0x7F);
                return 2;
            }
            if (b == 0x8F && in_range(b1, 0xA1, 0xFE) && in_range(p[2], 0xA1, 0xFE)) {
                f &= ~CODE_DEC;
                W::kanji2(o, b1 & 0x7F, p[2] & 0x7F);
                return 3;
            }
        }
        // A stray byte bypasses the writers.
        if (W::code == OUT_SJIS || (W::code == OUT_EUC && (b == 0x8E || b == 0x8F))) return 1;
        o.put(b);
        return 1;
    }
};

// Decodes [buf, buf + len).  Positions past the end read as line feeds; a
// character begun before the end takes its positions even past it.
//
// With `used`, the chunk is the start of a longer one: decoding stops at the
// first character boundary from which fewer than DECODE_LOOKAHEAD + 1 bytes
// are left, without looking past the end, and *used tells where.  Every
// character taken so far is one the whole chunk would give, since each is
// decided by the bytes it looks at, all of which lie before the end; the
// rest is decoded with what follows it.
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

template <class W>
flags decode_text(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift, size_t *used) {
    decoder d{o, f, *shift, buf};
#if ZUV_SIMD
    // With `used`, decoding stops up to DECODE_LOOKAHEAD + 3 bytes before the
    // end, whose characters then put out nothing in this call.
    if (len > 2 * DECODE_LOOKAHEAD + 8)
        d.whole_until = whole_store_limit(buf, buf + len - (used ? DECODE_LOOKAHEAD + 8 : 0));
#endif
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    if (len > DECODE_LOOKAHEAD) {
        const uint8_t *const safe = end - DECODE_LOOKAHEAD;
        while (p < safe) {
            if (d.shift <= shift::X0208 && d.blocks_open<W>()) {
                if (*p != ESC) {
                    const uint8_t *q =
                        d.shift == shift::SINGLE ? d.plain_run<W>(p, end) : d.pair_run<W>(p, end);
                    if (q == p) {
                        // The blocks take nothing here (kana, strays): a few
                        // characters one at a time before they look again.
                        const uint8_t *const stop = size_t(safe - p) > 8 ? p + 8 : safe;
                        do p += d.step<W>(p);
                        while (p < stop);
                        continue;
                    }
                    p = q;
                    if (p >= safe) break;
                }
                // The fast runs stop at escapes, which take JIS text on.
                if (*p == ESC) {
                    const uint8_t *q = d.jis_run<W>(p, end);
                    if (q != p) {
                        p = q;
                        continue;
                    }
                }
            }
            p += d.step<W>(p);
        }
    }
    if (used) {
        *used = size_t(p - buf);
    } else if (p < end) {
        // The last few positions run on a copy padded with line feeds.
        uint8_t tail[2 * DECODE_LOOKAHEAD + 1];
        std::memset(tail, LF, sizeof tail);
        const size_t rest = size_t(end - p);
        std::memcpy(tail, p, rest);
        const uint8_t *q = tail;
        while (q < tail + rest) q += d.step<W>(q);
    }
    *shift = d.shift;
    return d.f;
}

} // namespace zuv::ZUV_ARCH_NS
