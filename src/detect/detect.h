// The code detector: which of EUC-JP, DEC Kanji, Shift_JIS and JIS8 could
// have produced one line, whether it holds 8-bit bytes outside a 7-bit shift
// mode, and whether it holds escape sequences or SO.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"

namespace zuv {

// One line as read_line delivers it; `shift` is the detector's input shift
// state, carried from line to line by the caller.
flags detect_codes(const uint8_t *buf, size_t len, int extended, int no_kana, int *shift);

// The same, but only the candidates in `wanted` are looked for; the others
// are reported absent.  Folding the result into a word that lacks them gives
// the same word as folding detect_codes.
flags detect_wanted(const uint8_t *buf, size_t len, bool extended, bool no_kana, int *shift,
                    flags wanted);

// State of a running check: ZUV_check one line at a time.
struct check_state {
    flags word;
    int shift = 0;
    bool extended;
};
inline check_state check_begin(bool extended) {
    return check_state{initial_candidates(extended), 0, extended};
}
// Folds one line, or a run of them as read_lines delivers it, in; false once
// no candidate is left (the early stop).
bool check_line(check_state &c, const uint8_t *line, size_t len);

} // namespace zuv
