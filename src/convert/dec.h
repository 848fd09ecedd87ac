// DEC Kanji output.
//   ASCII          the byte itself
//   JIS X 0208     (row | 0x80) (cell | 0x80)        as EUC-JP
//   JIS X 0212     (row | 0x80) cell                 7-bit second byte
//   X 0201 kana    full-width katakana, row 1 or 5 of JIS X 0208
// DEC Kanji has no half-width kana.  Each kana is held until the next
// character shows whether a voiced (DE) or semi-voiced (DF) mark merges into
// it: ka..to take +1, ha..ho +1 or +2.  Every writer first puts out a held
// kana, and so does the end of the text.
#pragma once

#include <cstdint>
#include <iterator>

#include "output.h"

namespace zuv {

// Full-width form (EUC byte order) of kana value k, at index k - 0x20.
inline constexpr uint16_t kana_fullwidth[64] = {
    0x0000, 0xA1A3, 0xA1D6, 0xA1D7, 0xA1A2, 0xA1A6, 0xA5F2, 0xA5A1, // 0x20
    0xA5A3, 0xA5A5, 0xA5A7, 0xA5A9, 0xA5E3, 0xA5E5, 0xA5E7, 0xA5C3, // 0x28
    0xA1BC, 0xA5A2, 0xA5A4, 0xA5A6, 0xA5A8, 0xA5AA, 0xA5AB, 0xA5AD, // 0x30
    0xA5AF, 0xA5B1, 0xA5B3, 0xA5B5, 0xA5B7, 0xA5B9, 0xA5BB, 0xA5BD, // 0x38
    0xA5BF, 0xA5C1, 0xA5C4, 0xA5C6, 0xA5C8, 0xA5CA, 0xA5CB, 0xA5CC, // 0x40
    0xA5CD, 0xA5CE, 0xA5CF, 0xA5D2, 0xA5D5, 0xA5D8, 0xA5DB, 0xA5DE, // 0x48
    0xA5DF, 0xA5E0, 0xA5E1, 0xA5E2, 0xA5E4, 0xA5E6, 0xA5E8, 0xA5E9, // 0x50
    0xA5EA, 0xA5EB, 0xA5EC, 0xA5ED, 0xA5EF, 0xA5F3, 0xA1AB, 0xA1AC, // 0x58
};
static_assert(std::size(kana_fullwidth) == 64);

// Marks a kana takes: bit 0 voiced (adds 1), bit 1 semi-voiced (adds 2).
inline constexpr uint8_t kana_voicing[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x20
    0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0x30: ka (0x36) ..
    1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 0, // 0x40: .. to (0x44), ha..ho
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 0x50
};
static_assert(std::size(kana_voicing) == 64);

inline void flush_pending_kana(out_ctx &o) {
    if (o.pending_kana) {
        const int code = kana_fullwidth[o.pending_kana];
        o.put2(code >> 8, code);
        o.pending_kana = 0;
    }
}

inline void dec_ascii(out_ctx &o, int c) {
    flush_pending_kana(o);
    o.put(c);
}

inline void dec_kanji(out_ctx &o, int row, int cell) {
    flush_pending_kana(o);
    o.put2(row | 0x80, cell | 0x80);
}

inline void dec_kanji2(out_ctx &o, int row, int cell) {
    flush_pending_kana(o);
    if (o.substitute) return o.put2(0xA2, 0xA2); // white square
    o.put2(row | 0x80, cell);
}

// The substitution flag plays no part here.
inline void dec_kana(out_ctx &o, int k) {
    bool consumed = false;
    if (o.pending_kana) {
        int code = kana_fullwidth[o.pending_kana];
        if (k == 0x5E || k == 0x5F) {
            const int mark = kana_voicing[o.pending_kana] & (k == 0x5E ? 1 : 2);
            if (mark) {
                code += mark;
                consumed = true;
            }
        }
        o.put2(code >> 8, code);
    }
    if (!consumed && is_kana(k)) {
        o.pending_kana = k - 0x20;
        return;
    }
    o.pending_kana = 0;
    if (!consumed && k > 0) o.put2(0x22, 0x22);
}

} // namespace zuv
