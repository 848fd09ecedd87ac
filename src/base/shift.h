// The input shift states of the JIS forms: which set a 7-bit text's bytes
// are read in, and so how each byte is taken.
//   single    single bytes (ASCII / JIS-Roman)  ESC ( B, ESC ( J, ESC ( H; SI from so_kana
//   x0208     JIS X 0208 pairs                  ESC $ B, ESC $ @, ESC & @ ESC $ B
//   x0212     JIS X 0212 pairs                  ESC $ ( D
//   so_kana   JIS X 0201 kana after SO          SO from single
//   esc_kana  JIS X 0201 kana after ESC ( I     ESC ( I
//   roman     JIS-Roman after ESC ( J, which only the readings into Unicode
//             tell from single bytes (5C and 7E are U+00A5 and U+203E there)
// The detector only tells single, so_kana and "other", and keeps x0208 for
// every other designation.
//
// Across chunks a state travels as the int of decode_fn's *shift (and of
// the engine's and the stream's saved states), which the readings into
// Unicode extend with a flag of their own (to_unicode.h): shift_int and
// shift_of convert at that boundary.
#pragma once

namespace zuv {

// An int underneath: with a byte the decoders' loops widen it at every test
// (about 1.5 % more instructions from dense JIS text).
enum class shift_state : int { single, x0208, x0212, so_kana, esc_kana, roman };

constexpr int shift_int(shift_state s) {
    return int(s);
}
constexpr shift_state shift_of(int v) {
    return shift_state(v);
}

// The block paths tell the two-byte sets from the others by order.
static_assert(shift_int(shift_state::single) == 0 && shift_int(shift_state::x0208) == 1 &&
              shift_int(shift_state::x0212) == 2 && shift_int(shift_state::so_kana) == 3 &&
              shift_int(shift_state::esc_kana) == 4 && shift_int(shift_state::roman) == 5);

} // namespace zuv
