// The UTF-16 output's runs of legacy input (to_unicode.h), in the machine's
// order on a little-endian machine: single bytes (ASCII, Shift_JIS's kana)
// widened a block at a time and pairs through a table of code units
// (unicode/cell_utf16.h), each with stores that may leave bytes past the
// output where what follows writes over them (whole_store_limit), as
// utf8_pairs.h does into UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/codes.h"
#include "../simd/arch.h"
#include "../unicode/cell_utf16.h"
#if ZUV_SIMD
#include "../simd/sjis_blocks.h"
#include "pair_steps.h"
#include "whole_store.h"
#endif

namespace zuv::ZUV_ARCH_NS::utf16_impl {

#if ZUV_SIMD
// The bytes one window of masks covers, the positions from which a step
// starts in it, and the pairs a step reads, taken or not.
constexpr unsigned WINDOW = 64;
constexpr unsigned WINDOW_STEPS = 48;
constexpr unsigned WINDOW_PAIRS = 8;
// The single bytes a step widens: 16, into 32 bytes.
constexpr unsigned WIDE_BLOCK = 16;
// The bytes a window may read from its start: the masks' 64, and a step
// from position 63 at the most, its pairs' 16 bytes (WIDE_BLOCK's too).
constexpr size_t WINDOW_READ = WINDOW + 2 * WINDOW_PAIRS;
// A step leaves at most a widened block past what it took (the pairs' 16
// bytes end no later).  whole_store_limit counts characters, each of which
// is two bytes or more in UTF-16, so what follows a store before
// whole_until writes over 2 WHOLE_SPARE bytes at least.
static_assert(2 * WIDE_BLOCK <= 2 * WHOLE_SPARE && 2 * WINDOW_PAIRS <= 2 * WIDE_BLOCK);

// The masks of the window at p: the bytes that end a run of single bytes
// (80-FF, ESC, SO and SI; Shift_JIS's kana A1-DF are single bytes), and
// the bytes that may lead a pair (EUC-JP: 80-FF followed by 80-FF;
// Shift_JIS: 81-9F and E0-EF; NoKana: an EUC-like reading that may still
// be DEC Kanji, whose 8E pairs the per-character path reads).
struct window_masks {
    std::uint64_t ends = 0, leads = 0;
};
template <bool SjisLeads, bool NoKana = false>
ZUV_ALWAYS_INLINE window_masks masks_of(const uint8_t *p) {
    using V = vec;
    window_masks m;
    for (unsigned i = 0; i < WINDOW / V::N; ++i) {
        const V::block v = V::load(p + i * V::N);
        const V::block controls =
            V::or_(V::eq(v, V::splat(ESC)), V::eq(V::and_(v, V::splat(0xFE)), V::splat(SO)));
        V::block ends = V::or_(v, controls);
        if constexpr (SjisLeads) ends = V::andnot(V::in_range(v, 0xA1, 0xDF), ends);
        m.ends |= std::uint64_t(V::bits(ends)) << (i * V::N);
        V::block leads = v;
        if constexpr (SjisLeads)
            leads = V::or_(V::in_range(v, 0x81, 0x9F), V::in_range(v, 0xE0, 0xEF));
        else if constexpr (NoKana)
            leads = V::andnot(V::eq(v, V::splat(0x8E)), v);
        m.leads |= std::uint64_t(V::bits(leads)) << (i * V::N);
    }
    // EUC-JP: a high byte before a high byte (one at the window's end is
    // taken for no lead).
    if constexpr (!SjisLeads) m.leads &= m.leads >> 1;
    return m;
}

// Sixteen single bytes at p as UTF-16 code units at out (32 bytes): ASCII
// as it is, and with Kana Shift_JIS's kana A1-DF as U+FF61-U+FF9F (what
// the other bytes give is written over).
template <bool Kana>
ZUV_ALWAYS_INLINE void widen_block(const uint8_t *p, uint8_t *out) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i high = _mm_setzero_si128();
    if constexpr (Kana) {
        // b + FEC0 for b 80-FF: the high byte FF, the low b - 40 (8-bit
        // steps, which the WebAssembly shims have).
        high = _mm_cmpgt_epi8(high, v);
        v = _mm_sub_epi8(v, _mm_and_si128(high, _mm_set1_epi8(0x40)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, high));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi8(v, high));
}

// Text that alternates short runs of single bytes and of pairs, as dense
// Japanese does, while p < lim (whole_stop of WINDOW_READ), into UTF-16 in
// the machine's order (little-endian).  The masks of a window of 64 bytes
// come first, so that where each step starts depends on them and the step
// before only (a step that loaded its own block waited on the load: 2.6
// against 2.8 GB/s).  Each step widens a block of single bytes (ASCII,
// Shift_JIS's kana) and moves by the bytes before the first that ends the
// run, then reads WINDOW_PAIRS pairs from there through the table (EUC-JP's
// kana among them) and moves by those before the first byte at an even
// position that is no lead.  A pair the table has none for ends the steps
// before it, as does a step that takes nothing; the caller reads what is
// there.  Sets `pairs` when a pair was taken.
template <bool SjisLeads, bool NoKana = false>
ZUV_ALWAYS_INLINE const uint8_t *mixed_runs(const uint8_t *p, const uint8_t *const lim,
                                            uint8_t *&out, const std::uint32_t *table,
                                            bool &pairs) {
    uint8_t *o = out;
    unsigned took = 0;
    bool more = true;
    while (more && p < lim) {
        const window_masks m = masks_of<SjisLeads, NoKana>(p);
        if (!m.ends) { // single bytes only: long runs of ASCII
            for (unsigned i = 0; i < WINDOW; i += WIDE_BLOCK)
                widen_block<SjisLeads>(p + i, o + 2 * i);
            p += WINDOW;
            o += 2 * WINDOW;
            continue;
        }
        unsigned pos = 0;
        while (pos < WINDOW_STEPS) {
            widen_block<SjisLeads>(p + pos, o);
            // Bits past the window are clear: a run that reaches it ends
            // there, and so do its pairs.
            const std::uint64_t rest = m.ends >> pos;
            const unsigned a = rest ? lowest_bit(rest) : WINDOW - pos;
            if (a >= WIDE_BLOCK) { // a block of ASCII: taken often in long runs only
                pos += WIDE_BLOCK;
                o += 2 * WIDE_BLOCK;
                continue;
            }
            const unsigned at = pos + a;
            const unsigned k = leading_pairs<WINDOW_PAIRS>(m.leads >> at);
            const uint8_t *const q = p + at;
            uint8_t *const oq = o + 2 * a;
            const unsigned unmapped = pair_lookups<WINDOW_PAIRS, !SjisLeads, 2, 2>(q, oq, table);
            if (unmapped & ((1u << k) - 1)) {
                pos = at;
                o = oq;
                more = false;
                break;
            }
            took |= k;
            pos = at + 2 * k;
            o = oq + 2 * k;
            if (a + k == 0) {
                more = false;
                break;
            }
        }
        p += pos;
    }
    if (took) pairs = true;
    out = o;
    return p;
}
#endif

} // namespace zuv::ZUV_ARCH_NS::utf16_impl
