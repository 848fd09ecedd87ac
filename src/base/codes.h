// The code-flags word: what a text has shown so far and which encodings are
// still possible.  The same bit values name input, output and result codes.
#pragma once

#include <cstdint>

namespace zuv {

using flags = uint32_t;

// State bits.
constexpr flags CODE_8BIT = 0x001;   // a high byte outside a 7-bit shift mode
constexpr flags CODE_JIS = 0x002;    // an escape sequence or SO
constexpr flags CODE_JISI = 0x004;   // input "JISI"; with CODE_JIS, output "JISI"
constexpr flags CODE_FORCED = 0x008; // EUC-like vs Shift_JIS must be decided now
// Candidate bits.
constexpr flags CODE_EUC = 0x010;
constexpr flags CODE_DEC = 0x020;
constexpr flags CODE_SJIS = 0x040;
constexpr flags CODE_JIS8 = 0x080;
// Results only.
constexpr flags CODE_ASCII = 0x000;
constexpr flags CODE_UNKNOWN = 0x100;
// UTF-8: an input and output code and a result of its own, outside the
// candidate and state bits.  A text is taken to be UTF-8 only when it is
// named so or UTF-8 detection is asked for.
constexpr flags CODE_UTF8 = 0x200;
// UTF-16 in either byte order: input, output and result codes outside the
// others.  Both bits, as input, read the order from a byte order mark
// (little-endian without one); as output, a byte order mark and
// little-endian.  iconv and Python's codecs do both in the machine's order,
// which is little-endian nearly everywhere: zuv's bytes do not depend on it.
constexpr flags CODE_UTF16LE = 0x400;
constexpr flags CODE_UTF16BE = 0x800;
constexpr flags CODE_UTF16 = CODE_UTF16LE | CODE_UTF16BE;
// Passed to a decoder with the last call of a text: what a chunk left
// pending (half a UTF-16 code unit, a high surrogate) is written then.
constexpr flags TEXT_ENDS = 0x1000;

constexpr flags CANDIDATES = 0xF0;
constexpr flags EUC_LIKE = CODE_EUC | CODE_DEC;

constexpr flags initial_candidates(bool extended) {
    return extended ? 0xF0 : 0xD0;
}

// A detection step adds 8BIT and JIS; a candidate survives only if r has it.
constexpr flags fold_detect(flags f, flags r) {
    return (f | (r & 0x03)) & (r | ~CANDIDATES);
}
// A decoding step adds only JIS.
constexpr flags fold_decode(flags f, flags r) {
    return (f | (r & 0x02)) & (r | ~CANDIDATES);
}

// The result code of a finished flags word.
constexpr int classify_codes(flags f) {
    if (f & CODE_UTF16) return int((f & CODE_UTF16) == CODE_UTF16 ? CODE_UTF16LE : f & CODE_UTF16);
    if (f & CODE_UTF8) return (f & CODE_8BIT) ? int(CODE_UTF8) : int(CODE_ASCII);
    if (!(f & CODE_8BIT)) return (f & CODE_JIS) ? int(CODE_JIS) : int(CODE_ASCII);
    if (f & EUC_LIKE) {
        const int e = (f & CODE_EUC) ? int(CODE_EUC) : int(CODE_DEC);
        if (!(f & CODE_SJIS)) return e;
        if (f & CODE_JIS8) return ((f & CODE_FORCED) && (f & CODE_JIS)) ? int(CODE_JIS) : e;
        if (f & CODE_FORCED) return e;
        return int(CODE_SJIS);
    }
    if (f & CODE_JIS8) return (f & CODE_JIS) ? int(CODE_JIS8) : int(CODE_SJIS);
    if (f & CODE_SJIS) return int(CODE_SJIS);
    return int(CODE_UNKNOWN);
}

// Range test lo <= b <= hi in one comparison.
constexpr bool in_range(int b, int lo, int hi) {
    return unsigned(b - lo) <= unsigned(hi - lo);
}

} // namespace zuv
