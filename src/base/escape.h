// ISO-2022 escape sequences and shift bytes, shared by the detector and the
// decoder.
//
// Input shift states:
//   0  single bytes (ASCII / JIS-Roman)   ESC ( B, ESC ( J, ESC ( H; SI from 3
//   1  JIS X 0208 pairs                   ESC $ B, ESC $ @, ESC & @ ESC $ B
//   2  JIS X 0212 pairs                   ESC $ ( D
//   3  JIS X 0201 kana after SO           SO from 0
//   4  JIS X 0201 kana after ESC ( I      ESC ( I
// The detector only tells 0, 3 and "other", and stores 1 for every other
// designation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zuv {

constexpr uint8_t ESC = 0x1B, SO = 0x0E, SI = 0x0F, LF = 0x0A;

// The input shift states by name.  They travel as int (decode_fn's *shift,
// which the UTF-8 paths extend with states of their own), so these are
// named values rather than an enum class.
namespace shift {
constexpr int SINGLE = 0;   // single bytes
constexpr int X0208 = 1;    // JIS X 0208 pairs (the detector: any designation)
constexpr int X0212 = 2;    // JIS X 0212 pairs
constexpr int SO_KANA = 3;  // kana after SO
constexpr int ESC_KANA = 4; // kana after ESC ( I
} // namespace shift

struct escape_row {
    const char *pattern; // the bytes after ESC
    uint8_t length;      // the whole sequence, ESC included
    uint8_t decoder_state;
    uint8_t detector_state;
};

// Tried in this order; the first match wins.
inline constexpr escape_row escape_table[] = {
    {"$B", 3, shift::X0208, shift::X0208},       {"$@", 3, shift::X0208, shift::X0208},
    {"&@\x1b$B", 6, shift::X0208, shift::X0208}, {"(B", 3, shift::SINGLE, shift::SINGLE},
    {"(J", 3, shift::SINGLE, shift::SINGLE},     {"(H", 3, shift::SINGLE, shift::SINGLE},
    {"(I", 3, shift::ESC_KANA, shift::X0208},    {"$(D", 4, shift::X0212, shift::X0208},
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
