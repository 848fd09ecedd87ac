// Shift_JIS, by arithmetic on the JIS row/cell pair (r, c):
//   lead   = (r - 1) / 2 + (r <= 0x5E ? 0x71 : 0xB1)
//   trail  = r odd ? c + (c < 0x60 ? 0x1F : 0x20) : c + 0x7E
// and back:
//   r      = 2 * lead - (lead <= 0x9F ? 0xE1 : lead <= 0xEF ? 0x161 : 0x1BF)
//   c      = trail < 0x9F ? trail - (trail <= 0x7F ? 0x1F : 0x20)
//                         : trail - 0x7E, and r + 1
// JIS X 0212 rows 0x21-0x3A go to the user-defined leads F0-FC:
//   lead   = (r - 1) / 2 + 0xE0
// Half-width kana are single bytes A1-DF.
// All values are signed: malformed input gives rows and cells outside
// 0x21-0x7E, halving rounds towards minus infinity, and the low eight bits of
// each result are written, so that malformed pairs come back as they came.
#pragma once

#include "output.h"

namespace zuv {

inline int sjis_trail(int row, int cell) {
    if (row & 1) return cell + (cell < 0x60 ? 0x1F : 0x20);
    return cell + 0x7E;
}

// The pair of a JIS X 0208 cell (row and cell 0x21-0x7E) from two small
// tables of the forms above, for runs of cells whose rows and cells vary from
// one to the next (where the branches of those forms are mispredicted).
struct sjis_pair_tables {
    uint8_t lead[128];     // by row
    uint8_t trail[2][128]; // by the row's parity, then cell
};
constexpr sjis_pair_tables make_sjis_pair_tables() {
    sjis_pair_tables t{};
    for (int v = 0; v < 128; ++v) {
        t.lead[v] = uint8_t(((v - 1) >> 1) + (v <= 0x5E ? 0x71 : 0xB1));
        t.trail[0][v] = uint8_t(v + 0x7E);
        t.trail[1][v] = uint8_t(v + (v < 0x60 ? 0x1F : 0x20));
    }
    return t;
}
inline constexpr sjis_pair_tables sjis_pairs = make_sjis_pair_tables();
static_assert(sizeof sjis_pairs == 3 * 128);

inline void sjis_pair(unsigned row, unsigned cell, uint8_t *out) {
    out[0] = sjis_pairs.lead[row & 0x7F];
    out[1] = sjis_pairs.trail[row & 1][cell & 0x7F];
}

inline void sjis_kanji(out_ctx &o, int row, int cell) {
    o.put2(((row - 1) >> 1) + (row <= 0x5E ? 0x71 : 0xB1), sjis_trail(row, cell));
}

inline void sjis_kanji2(out_ctx &o, int row, int cell) {
    if (o.substitute) return sjis_kanji(o, 0x22, 0x22); // white square 81 A0
    if (row < 0x3B) return o.put2(((row - 1) >> 1) + 0xE0, sjis_trail(row, cell));
    ++o.unwritable; // beyond the user-defined area: the character is lost
    o.put2(0xFC, 0xFC);
}

// Invalid kana become the middle dot whatever `substitute` says.
inline void sjis_kana(out_ctx &o, int k) {
    o.put(is_kana(k) ? k | 0x80 : 0xA5);
}

// The row/cell pair of a Shift_JIS double-byte character.
struct jis_pair {
    int row, cell;
    bool supplementary; // a user-defined lead, F0 and above
};
inline jis_pair sjis_to_jis(int lead, int trail) {
    int row = 2 * lead - (lead <= 0x9F ? 0xE1 : lead <= 0xEF ? 0x161 : 0x1BF);
    int cell;
    if (trail < 0x9F) {
        cell = trail - (trail <= 0x7F ? 0x1F : 0x20);
    } else {
        cell = trail - 0x7E;
        ++row;
    }
    return {row, cell, lead >= 0xF0};
}

} // namespace zuv
