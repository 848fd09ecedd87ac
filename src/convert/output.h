// Output side shared by the writer families: the output cursor and the state
// one conversion keeps there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv {

// The kanji-in and kanji-out escape sequences of JIS output.
struct jis_sequences {
    uint8_t in[8] = {0x1B, '$', 'B'}; // ESC $ B, or ESC & @ ESC $ B
    uint8_t out[4] = {0x1B, '(', 'J'};
    uint8_t in_len = 3;
    uint8_t out_len = 3;
};

struct out_ctx {
    uint8_t *cur = nullptr;  // the output cursor
    int out_state = 0;       // JIS: 0 single bytes, 1 X 0208, 2 X 0212, 3 SO, 4 ESC ( I, 5 Roman
    int pending_kana = 0;    // DEC: held kana value - 0x20, or 0
    bool substitute = false; // replace supplementary characters and invalid kana
    jis_sequences seq;
    // Unicode input: strict_mapping keeps the profile's own encoder, without
    // the other profile's code points for the cells where they differ nor
    // (whatwg) JIS X 0212; no_x0212, the output is ISO-2022-JP by its
    // label (RFC 1468), which has no JIS X 0212 (utf8_in.h).
    bool strict_mapping = false;
    bool no_x0212 = false;
    // ESC ( I output that writes half-width kana full-width (jis.h).
    bool widen_kana = false;
    // UTF-8 input or output (utf8_common.h): how a character without a form
    // in the output is written, and how many were.  first_replaced is the
    // offset of the first in the chunk of the call in which `replaced` left
    // 0, first_length the bytes of input it stands for, first_unmappable
    // whether it was a valid character the output lacks (not an invalid
    // sequence); with UNMAPPED_ERROR decoding stops there and sets `stopped`.
    uint8_t unmapped = 0;
    bool stopped = false;
    // The output buffer holds the whole conversion's bound, and its bytes
    // past the output are the caller's to lose even when decoding stops
    // (ZUV_convert_utf16): the whole stores may run with UNMAPPED_ERROR too.
    bool scratch_past_end = false;
    bool first_unmappable = false;
    uint64_t replaced = 0;
    size_t first_replaced = 0;
    size_t first_length = 0;
    // Characters written in a form that loses them: supplementary rows past
    // the Shift_JIS user-defined area, put out as FC FC.
    uint64_t unwritable = 0;

    void put(int b) { *cur++ = uint8_t(b); } // the low eight bits
    void put2(int a, int b) {
        cur[0] = uint8_t(a);
        cur[1] = uint8_t(b);
        cur += 2;
    }
};

// A valid JIS X 0201 katakana value (the byte with its high bit removed).
constexpr bool is_kana(int k) {
    return unsigned(k - 0x21) <= 0x5F - 0x21;
}

} // namespace zuv
