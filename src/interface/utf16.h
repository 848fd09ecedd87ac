// Conversion into UTF-16, for hosts whose strings are UTF-16 or UCS-2 (the
// Python package builds its str from it without a UTF-8 pass): the body of
// ZUV_convert_utf16, for callers that know the bound holds.  No name selects
// this output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zuv.h"

namespace zuv {

// Bytes of UTF-16 that a text of n bytes can need: every input byte gives
// at most one code unit (a character or an error takes at least one byte;
// a four-byte UTF-8 sequence gives two), and 16 bytes of slack.
constexpr size_t utf16_bound(size_t n) {
    return ZUV_UTF16_BOUND(n);
}

struct utf16_result {
    int code;             // as ZUV_convert_opt returns it
    size_t bytes;         // UTF-16 bytes written (no terminator)
    zuv_report_ex report; // as ZUV_convert_ex reports it
};

// ZUV_convert_opt of [in, in + n) with UTF-16 output in the machine's byte
// order, into `out`, which has room for utf16_bound(n) bytes.  Like
// ZUV_convert_opt, the text ends at its first NUL or 0xFF byte.
utf16_result convert_utf16(uint8_t *out, const char *in, size_t n, const char *in_name,
                           const zuv_options *opt);

} // namespace zuv
