// ISO-2022 escape sequences and shift bytes, shared by the detector and the
// decoders; the shift states they lead to are in shift.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "shift.h"

namespace zuv {

constexpr uint8_t ESC = 0x1B, SO = 0x0E, SI = 0x0F, LF = 0x0A;

struct escape_row {
    const char *pattern; // the bytes after ESC
    uint8_t length;      // the whole sequence, ESC included
    shift_state decoder_state;
    shift_state detector_state;
};

// Tried in this order; the first match wins.
inline constexpr escape_row escape_table[] = {
    {"$B", 3, shift_state::x0208, shift_state::x0208},
    {"$@", 3, shift_state::x0208, shift_state::x0208},
    {"&@\x1b$B", 6, shift_state::x0208, shift_state::x0208},
    {"(B", 3, shift_state::single, shift_state::single},
    {"(J", 3, shift_state::single, shift_state::single},
    {"(H", 3, shift_state::single, shift_state::single},
    {"(I", 3, shift_state::esc_kana, shift_state::x0208},
    {"$(D", 4, shift_state::x0212, shift_state::x0208},
};
static_assert(std::size(escape_table) == 8);

// match_escape picks rows by index.
static_assert(escape_table[0].pattern[1] == 'B' && escape_table[1].pattern[1] == '@' &&
              escape_table[2].pattern[0] == '&' && escape_table[3].pattern[1] == 'B' &&
              escape_table[4].pattern[1] == 'J' && escape_table[5].pattern[1] == 'H' &&
              escape_table[6].pattern[1] == 'I' && escape_table[7].pattern[2] == 'D');

// The longest pattern after ESC; callers guarantee this many readable bytes.
constexpr size_t ESCAPE_LOOKAHEAD = 5;

// 1 when every byte of the NUL-terminated pattern equals the byte at the same
// position of bytes; stops at the first difference.
constexpr int match_prefix(const char *pattern, const uint8_t *bytes) {
    for (size_t i = 0; pattern[i]; ++i)
        if (uint8_t(pattern[i]) != bytes[i]) return 0;
    return 1;
}

// The row matching the bytes after an ESC, or nullptr.  `after` must have
// ESCAPE_LOOKAHEAD readable bytes.
[[gnu::always_inline]] inline const escape_row *match_escape(const uint8_t *after) {
    // No pattern is a prefix of another, so the order of the table does not
    // decide anything, and the first two bytes pick the only row that can
    // match (whole, but for the two longer patterns).
    const uint8_t c = after[0], d = after[1];
    if (c == '$') {
        if (d == 'B') return &escape_table[0];
        if (d == '@') return &escape_table[1];
        return d == '(' && after[2] == 'D' ? &escape_table[7] : nullptr;
    }
    if (c == '(') {
        switch (d) {
        case 'B': return &escape_table[3];
        case 'J': return &escape_table[4];
        case 'H': return &escape_table[5];
        case 'I': return &escape_table[6];
        default: return nullptr;
        }
    }
    if (c == '&') return match_prefix(escape_table[2].pattern, after) ? &escape_table[2] : nullptr;
    return nullptr;
}

} // namespace zuv
