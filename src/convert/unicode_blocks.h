// Thirty-two bytes of Shift_JIS or EUC-JP text at a time into UTF-8 or
// UTF-16, in the AVX2 build: the same characters as to_unicode::plain_run reads
// one at a time, which is the reference of this code.
//
// A block is read in three steps.
//   1. Masks.  The bytes that can lead a pair (Shift_JIS 81-9F and E0-FC,
//      EUC-JP 80-FF) come in runs whose first, third, ... bytes are leads
//      when the block starts at a character (pair_leads); the byte after a
//      lead is its trail.  Every other byte is a character of its own.  The
//      first character that plain_run would not read (a lead outside the
//      JIS X 0208 rows, a bad trail, ESC, SO, SI, a byte that is no
//      character, a lead whose trail lies past the block) ends the block.
//   2. Code points, one 16-bit value per position.  A single byte b gives b
//      (ASCII) or b + 0xFEC0 (kana A1-DF, U+FF61-U+FF9F; EUC-JP's 8E kana
//      take the trail's byte).  A lead gives the mapping table's entry at
//      (row - 0x21) * 94 + cell - 0x21, its row and cell from
//        Shift_JIS  rows_from_sjis (the arithmetic of sjis.h),
//        EUC-JP     lead & 0x7F and trail & 0x7F.
//      A lead's trail is never a lead, so each two positions 2k, 2k + 1
//      start one pair at most: sixteen slots, whose indices are computed in
//      16-bit lanes and whose entries are read from the table straight into
//      their lanes (an AVX2 gather was no faster, and reads four bytes an
//      entry), then moved to the position of their lead.  A cell without a
//      code point ends the block.
//   3. Output.  UTF-8: sixteen positions at a time, each code point's first
//      two bytes and last byte computed in 16-bit lanes and interleaved into
//      32-bit words, and per four words one byte shuffle that keeps the
//      first 0-3 bytes of each (0 at a trail).  UTF-16: per
//      eight positions one shuffle that drops the trails.  Each shuffle
//      stores 16 bytes, up to 16 more than it puts out; the next store
//      covers them, and the last one's go straight to the output only where
//      the characters after the block are known to write over them
//      (whole_store_limit), else to a buffer on the stack copied exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "../simd/arch.h"
#include "../simd/block_ops.h"
#include "../simd/blocks.h"

namespace zuv::ZUV_ARCH_NS::unicode_blocks {

enum class form : std::uint8_t { shift_jis, euc_jp };

// The UTF-8 shuffle for four 32-bit words of UTF-8 bytes, by key: bits
// 2j and 2j + 1 are word j's length (0-3).  Each entry picks the first
// `length` bytes of each word, in order; its last byte is the number of
// bytes picked (at most 12, so byte 15 is never picked).
constexpr std::array<std::array<std::uint8_t, 16>, 256> make_utf8_picks() {
    std::array<std::array<std::uint8_t, 16>, 256> t{};
    for (unsigned key = 0; key < 256; ++key) {
        unsigned n = 0;
        for (unsigned j = 0; j < 4; ++j) {
            const unsigned len = key >> (2 * j) & 3;
            for (unsigned b = 0; b < len; ++b) t[key][n++] = std::uint8_t(4 * j + b);
        }
        for (unsigned i = n; i < 15; ++i) t[key][i] = 0x80;
        t[key][15] = std::uint8_t(n);
    }
    return t;
}
// The UTF-16 shuffle for eight 16-bit units, by key: bit j keeps unit j.
constexpr std::array<std::array<std::uint8_t, 16>, 256> make_utf16_picks() {
    std::array<std::array<std::uint8_t, 16>, 256> t{};
    for (unsigned key = 0; key < 256; ++key) {
        unsigned n = 0;
        for (unsigned j = 0; j < 8; ++j)
            if (key >> j & 1) {
                t[key][n++] = std::uint8_t(2 * j);
                t[key][n++] = std::uint8_t(2 * j + 1);
            }
        for (unsigned i = n; i < 16; ++i) t[key][i] = 0x80;
    }
    return t;
}
alignas(16) inline constexpr auto utf8_picks = make_utf8_picks();
alignas(16) inline constexpr auto utf16_picks = make_utf16_picks();
static_assert(sizeof utf8_picks == 256 * 16 && sizeof utf16_picks == 256 * 16);

// 16-bit lanes of FFFF where the low 16 bits of m are set.
ZUV_ALWAYS_INLINE __m256i lanes_of(unsigned m) {
    const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                          8192, 16384, int16_t(0x8000));
    return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(int16_t(m)), bit), bit);
}

// The shuffles of two keys, for the two halves of a register.
ZUV_ALWAYS_INLINE __m256i pick(unsigned a, unsigned b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(utf8_picks[a].data()))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(utf8_picks[b].data())), 1);
}

// UTF-8 for 16 positions: code points cp (16-bit lanes), a character at
// each bit of `chars`.  Returns the end of the bytes written from q; stores
// up to 16 bytes past it.
ZUV_ALWAYS_INLINE uint8_t *put_utf8(__m256i cp, unsigned chars, uint8_t *q) {
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(-1);
    const __m256i x3f = _mm256_set1_epi16(0x3F), x80 = _mm256_set1_epi16(0x80);
    const __m256i below_80 =
        _mm256_cmpeq_epi16(_mm256_and_si256(cp, _mm256_set1_epi16(-0x80)), zero);
    const __m256i below_800 =
        _mm256_cmpeq_epi16(_mm256_and_si256(cp, _mm256_set1_epi16(-0x800)), zero);
    // The bytes of 0xxxxxxx, 110xxxxx 10xxxxxx, 1110xxxx 10xxxxxx 10xxxxxx:
    // the first, the second, and the last (10 and the low six bits).
    const __m256i last = _mm256_or_si256(_mm256_and_si256(cp, x3f), x80);
    const __m256i mid = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(cp, 6), x3f), x80);
    const __m256i first = _mm256_blendv_epi8(
        _mm256_blendv_epi8(_mm256_or_si256(_mm256_srli_epi16(cp, 12), _mm256_set1_epi16(0xE0)),
                           _mm256_or_si256(_mm256_srli_epi16(cp, 6), _mm256_set1_epi16(0xC0)),
                           below_800),
        cp, below_80);
    const __m256i first_two =
        _mm256_or_si256(first, _mm256_slli_epi16(_mm256_blendv_epi8(mid, last, below_800), 8));
    // Words of positions 0-3 and 8-11, and of 4-7 and 12-15.
    const __m256i w_lo = _mm256_unpacklo_epi16(first_two, last);
    const __m256i w_hi = _mm256_unpackhi_epi16(first_two, last);
    // Each length in two bits: bit 0 (one or three bytes) from the low byte
    // of its lane, bit 1 (two or three) from the high byte; 0 where no
    // character starts.
    const __m256i bit0 = _mm256_or_si256(below_80, _mm256_andnot_si256(below_800, ones));
    const __m256i bits = _mm256_blendv_epi8(bit0, _mm256_andnot_si256(below_80, ones),
                                            _mm256_set1_epi16(int16_t(0xFF00)));
    const unsigned keys = unsigned(_mm256_movemask_epi8(_mm256_and_si256(bits, lanes_of(chars))));
    const unsigned k0 = keys & 0xFF, k1 = keys >> 8 & 0xFF, k2 = keys >> 16 & 0xFF, k3 = keys >> 24;
    const __m256i r_lo = _mm256_shuffle_epi8(w_lo, pick(k0, k2));
    const __m256i r_hi = _mm256_shuffle_epi8(w_hi, pick(k1, k3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(q), _mm256_castsi256_si128(r_lo));
    q += utf8_picks[k0][15];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(q), _mm256_castsi256_si128(r_hi));
    q += utf8_picks[k1][15];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(q), _mm256_extracti128_si256(r_lo, 1));
    q += utf8_picks[k2][15];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(q), _mm256_extracti128_si256(r_hi, 1));
    q += utf8_picks[k3][15];
    return q;
}

// The same as UTF-16 code units.
ZUV_ALWAYS_INLINE uint8_t *put_utf16(__m256i cp, unsigned chars, uint8_t *q) {
    for (unsigned g = 0; g < 2; ++g) {
        const unsigned e = chars >> (8 * g) & 0xFF;
        const __m128i u = g ? _mm256_extracti128_si256(cp, 1) : _mm256_castsi256_si128(cp);
        const __m128i r = _mm_shuffle_epi8(
            u, _mm_load_si128(reinterpret_cast<const __m128i *>(utf16_picks[e].data())));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(q), r);
        q += 2 * unsigned(__builtin_popcount(e));
    }
    return q;
}

// The table entries of eight pair slots: slot k holds the pair that starts
// at position 2k or 2k + 1 of its 16 (one at most), index[k] its index, 0
// where none starts.  Each entry goes from the table into its lane; nothing
// passes through a general register into a vector register, nor through
// the stack.
ZUV_ALWAYS_INLINE __m128i slot_entries(const uint16_t *cells, __m128i index) {
    const uint64_t a = uint64_t(_mm_cvtsi128_si64(index));
    const uint64_t b = uint64_t(_mm_extract_epi64(index, 1));
    __m128i v = _mm_setzero_si128();
    v = _mm_insert_epi16(v, cells[a & 0xFFFF], 0);
    v = _mm_insert_epi16(v, cells[a >> 16 & 0xFFFF], 1);
    v = _mm_insert_epi16(v, cells[a >> 32 & 0xFFFF], 2);
    v = _mm_insert_epi16(v, cells[a >> 48], 3);
    v = _mm_insert_epi16(v, cells[b & 0xFFFF], 4);
    v = _mm_insert_epi16(v, cells[b >> 16 & 0xFFFF], 5);
    v = _mm_insert_epi16(v, cells[b >> 32 & 0xFFFF], 6);
    v = _mm_insert_epi16(v, cells[b >> 48], 7);
    return v;
}

// The code points of 16 positions (16-bit lanes): `single` where no lead
// stands, else the entry of its slot (slot_entries).  at_odd: the 32-bit
// words of the slots whose pair starts at the odd position, all ones.
ZUV_ALWAYS_INLINE __m256i place(__m256i single, __m256i leads, __m128i entries, __m256i at_odd) {
    const __m256i words = _mm256_cvtepu16_epi32(entries);
    return _mm256_blendv_epi8(
        single, _mm256_blendv_epi8(words, _mm256_slli_epi32(words, 16), at_odd), leads);
}

// Step 1 for the block v, whose high bytes are `high`: the leads of its
// pairs, those whose cell the table gives (table_leads), each position's
// row and cell less 0x21 at its lead (part) and its single byte (single).
// Returns where the first character that plain_run would not read starts.
template <form F>
ZUV_ALWAYS_INLINE unsigned
read_masks(__m256i v, block_ops<v32>::mask high, block_ops<v32>::mask &leads,
           block_ops<v32>::mask &table_leads, __m256i &part, __m256i &single) {
    using V = block_ops<v32>;
    using mask = V::mask;
    const mask controls = V::bits(
        V::or_(V::eq(v, V::splat(0x1B)), V::eq(V::and_(v, V::splat(0xFE)), V::splat(0x0E))));
    mask problem;
    if constexpr (F == form::shift_jis) {
        const mask low_leads = V::range_bits(v, 0x81, 0x9F);
        leads = pair_leads<V>(low_leads | V::range_bits(v, 0xE0, 0xFC));
        const mask singles = ~(leads | leads << 1) & V::FULL;
        const mask readable = (~high & ~controls) | V::range_bits(v, 0xA1, 0xDF);
        const mask good_trails = V::range_bits(v, 0x40, 0x7E) | V::range_bits(v, 0x80, 0xFC);
        const mask rows = low_leads | V::range_bits(v, 0xE0, 0xEF);
        problem = (singles & ~readable) | (leads & ~(rows & good_trails >> 1));
        table_leads = leads;
        part = V::sub(V::rows_from_sjis(v, V::block_of(leads)), V::splat(0x21));
        single = v;
    } else {
        // Every byte 80-FF is a lead or a trail; the single bytes are ASCII.
        leads = pair_leads<V>(high);
        const mask kana = V::bits(V::eq(v, V::splat(0x8E)));
        const mask cell_bytes = V::range_bits(v, 0xA1, 0xFE);
        const mask kana_trails = V::range_bits(v, 0xA1, 0xDF);
        problem = (controls & ~high) |
                  (leads & ~((cell_bytes & cell_bytes >> 1) | (kana & kana_trails >> 1)));
        table_leads = leads & ~kana;
        part = V::sub(v, V::splat(0xA1));
        single = V::select(V::block_of(leads & kana), V::next(v), v);
    }
    return problem ? lowest_bit(problem) : 32;
}

// Reads the characters of the block at p[0..31] that plain_run would read
// (see above), in form F with the JIS X 0208 table `cells`, and writes them
// at out (Wide: UTF-16).  Returns how many bytes it took: 0 when the block
// starts with a character it does not read, or is mostly ASCII.  *pairs is
// set when a pair was taken.
template <form F, bool Wide>
ZUV_ALWAYS_INLINE size_t read_block(const uint8_t *p, uint8_t *&out, bool direct,
                                    const uint16_t *cells, bool &pairs) {
    using V = block_ops<v32>;
    using mask = V::mask;
    const __m256i v = V::load(p);
    const mask high = V::bits(v);
    // Fewer high bytes than this: the ASCII run and plain_run's own loop
    // are faster (measured on mostly-ASCII text).
    if (__builtin_popcountll(high) < 10) return 0;
    mask leads, table_leads;
    __m256i part, single;
    unsigned limit = read_masks<F>(v, high, leads, table_leads, part, single);
    if (limit == 0) return 0;

    const unsigned looked_up = unsigned(table_leads & ((mask(1) << limit) - 1));
    // Each slot's index, row * 94 + cell: slot k holds the pair that starts
    // at 2k or 2k + 1 (a lead's trail is never a lead), 0 where none does.
    const __m256i by_row = _mm256_set1_epi16(0x015E); // bytes 94, 1
    const __m256i lead_bytes = V::block_of(looked_up);
    const __m256i at_even = _mm256_srai_epi16(_mm256_slli_epi16(lead_bytes, 8), 8);
    const __m256i at_odd = _mm256_srai_epi16(lead_bytes, 8);
    const __m256i index =
        _mm256_or_si256(_mm256_and_si256(_mm256_maddubs_epi16(part, by_row), at_even),
                        _mm256_and_si256(_mm256_maddubs_epi16(V::next(part), by_row), at_odd));

    const __m256i kana_add = _mm256_set1_epi16(int16_t(0xFEC0));
    const __m256i x7f = _mm256_set1_epi16(0x7F);
    const auto singles_of = [&](__m128i b) {
        const __m256i u = _mm256_cvtepu8_epi16(b);
        return _mm256_add_epi16(u, _mm256_and_si256(_mm256_cmpgt_epi16(u, x7f), kana_add));
    };
    const __m256i cp_lo = place(singles_of(_mm256_castsi256_si128(single)), lanes_of(looked_up),
                                slot_entries(cells, _mm256_castsi256_si128(index)),
                                _mm256_cvtepi16_epi32(_mm256_castsi256_si128(at_odd)));
    const __m256i cp_hi =
        place(singles_of(_mm256_extracti128_si256(single, 1)), lanes_of(looked_up >> 16),
              slot_entries(cells, _mm256_extracti128_si256(index, 1)),
              _mm256_cvtepi16_epi32(_mm256_extracti128_si256(at_odd, 1)));
    mask taken = (mask(1) << limit) - 1;
    // A cell without a code point ends the block before it.
    const __m256i none = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(_mm256_cmpeq_epi16(cp_lo, _mm256_setzero_si256()),
                           _mm256_cmpeq_epi16(cp_hi, _mm256_setzero_si256())),
        0xD8);
    if (const mask unmapped = V::bits(none) & looked_up) {
        limit = lowest_bit(unmapped);
        if (limit == 0) return 0;
        taken = (mask(1) << limit) - 1;
    }
    if (table_leads & taken) pairs = true;
    const mask chars = ~(leads << 1) & taken;

    // Directly to the output where what follows is known to write over the
    // last store's spare bytes; else on the stack, copied exactly.
    // At most three bytes a position (a kana byte), and the last store's 16.
    alignas(32) uint8_t stage[3 * 32 + 16];
    uint8_t *const to = direct ? out : stage;
    uint8_t *q = to;
    if constexpr (Wide) {
        q = put_utf16(cp_lo, unsigned(chars), q);
        q = put_utf16(cp_hi, unsigned(chars >> 16), q);
    } else {
        q = put_utf8(cp_lo, unsigned(chars), q);
        q = put_utf8(cp_hi, unsigned(chars >> 16), q);
    }
    if (!direct) V::copy_blocks(out, stage, size_t(q - stage));
    out += q - to;
    return limit;
}

} // namespace zuv::ZUV_ARCH_NS::unicode_blocks
