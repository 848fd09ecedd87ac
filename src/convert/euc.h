// EUC-JP output.
//   ASCII          the byte itself
//   JIS X 0208     (row | 0x80) (cell | 0x80)
//   JIS X 0212     8F (row | 0x80) (cell | 0x80)   (SS3)
//   X 0201 kana    8E (k | 0x80)                    (SS2)
#pragma once

#include "output.h"

namespace zuv {

inline void raw_byte(out_ctx &o, int c) {
    o.put(c);
}

inline void euc_kanji(out_ctx &o, int row, int cell) {
    o.put2(row | 0x80, cell | 0x80);
}

inline void euc_kanji2(out_ctx &o, int row, int cell) {
    if (o.substitute) return o.put2(0xA2, 0xA2); // white square, without SS3
    o.put(0x8F);
    o.put2(row | 0x80, cell | 0x80);
}

inline void euc_kana(out_ctx &o, int k) {
    if (o.substitute && !is_kana(k)) k = 0x25; // middle dot
    o.put2(0x8E, k | 0x80);
}

} // namespace zuv
