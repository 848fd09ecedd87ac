// What the two UTF-8 directions share: the output code, the ways of writing
// a character that has no form in the output, and the count of them kept in
// out_ctx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../base/codes.h"
#include "../base/forms.h"
#include "output.h"

namespace zuv {

// The outputs the Unicode decoder writes (OUT_UTF8, the UTF-16 forms and
// ASCII: base/forms.h).
constexpr bool unicode_output(int out_code) {
    return out_code == OUT_UTF8 || out_code == OUT_UTF16LE || out_code == OUT_UTF16BE ||
           out_code == OUT_UTF16 || out_code == OUT_ASCII;
}

// Added to a profile number (ZUV_PROFILE_STRICT): the profile's own
// encoder only (out_ctx::strict_mapping).
constexpr int PROFILE_STRICT = 0x100;

// out_ctx::unmapped: how a character without a form in the output is
// written.  From UTF-8, that is a scalar value the legacy form lacks or an
// invalid sequence; to UTF-8, an invalid legacy sequence, which is always
// U+FFFD unless decoding is to stop.
enum unmapped_mode : uint8_t {
    UNMAPPED_GETA = 0, // the geta mark U+3013, JIS 0x222E
    UNMAPPED_QUESTION, // '?'
    UNMAPPED_NCR,      // a decimal numeric character reference, &#N;
    UNMAPPED_ERROR,    // nothing: decoding stops there (out_ctx::stopped)
    UNMAPPED_DROP,     // nothing: the character is left out, decoding goes on
};

// The most output bytes one input byte gives from UTF-8 input: an invalid
// byte written as "&#65533;" after the kanji-out sequence of JIS output.
// (To UTF-8, a byte gives at most three.)
constexpr size_t UTF8_IN_MAX_OUTPUT_PER_BYTE = 3 + 8;

// One UTF-16 code unit at out, in the byte order of the machine, or
// swapped.
template <bool Swap = false>
inline uint8_t *put_unit(uint8_t *out, char32_t u) {
    uint16_t v = uint16_t(u);
    if constexpr (Swap) v = uint16_t(v << 8 | v >> 8);
    std::memcpy(out, &v, 2);
    return out + 2;
}

// Where a call on UTF-8 input reads: from p, past a byte order mark at the
// start of the text (*shift 0 before it, 1 after), up to stop; with `used`
// (a window of a longer text) no sequence starts within the last
// `lookahead` bytes, so that every sequence taken is whole.
struct utf8_window {
    const uint8_t *p, *stop;
};
inline utf8_window utf8_window_of(const uint8_t *buf, size_t len, const size_t *used,
                                  size_t lookahead, int *shift) {
    utf8_window w{buf, !used ? buf + len : len > lookahead ? buf + len - lookahead : buf};
    if (*shift == 0 && (!used || w.p < w.stop)) {
        if (len >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) w.p += 3;
        *shift = 1;
    }
    return w;
}

namespace detail {
// Counts a replaced character, the `len` bytes at chunk offset `at`, an
// invalid sequence or (unmappable) a valid character the output lacks;
// false when nothing is to be written for it: decoding stops there
// (o.stopped) or leaves it out.
inline bool note_replaced(out_ctx &o, size_t at, size_t len, bool unmappable = false) {
    if (o.replaced++ == 0) {
        o.first_replaced = at;
        o.first_length = len;
        o.first_unmappable = unmappable;
    }
    if (o.unmapped < UNMAPPED_ERROR) return true;
    o.stopped = o.unmapped == UNMAPPED_ERROR;
    return false;
}
} // namespace detail

} // namespace zuv
