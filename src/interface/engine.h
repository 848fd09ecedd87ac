// The conversion: names and options, the line loop that alternates detection
// and decoding, and the hold buffer that keeps back lines whose encoding
// cannot be told yet.  Driven one line at a time, so that the same state
// machine serves a whole text in memory, a bounded output buffer and a
// stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "../base/escape.h"
#include "../convert/output.h"
#include "../detect/detect.h"
#include "../detect/lines.h"
#include "../detect/utf8_detect.h"
#include "../simd/arch.h"

namespace zuv {

constexpr size_t HOLD_SIZE = 8192;

// A chunk this short holds no character boundary that leaves the decoder its
// lookahead (an escape sequence's).
constexpr size_t DECODE_WINDOW_MIN = ESCAPE_LOOKAHEAD + 1;

// Output bytes decoding n input bytes can need.  Every character takes at
// least one input byte and gives at most nine output bytes: a lead byte at
// the end of a line, decoded as a kanji after SO kana in "JIS" output with
// the six-byte kanji-in sequence ESC & @ ESC $ B, puts out SI, the sequence
// and two bytes.  The slack covers the kana the DEC writers hold back and
// put out at the end.
//
// From UTF-8 input a byte can give more when a character without a form in
// the output is written as a numeric character reference: an invalid byte
// as "&#65533;" after a kanji-out sequence, 3 + 8.  The bound takes that
// case; ZUV_filter, which has no such mode, keeps to nine.
constexpr size_t MAX_OUTPUT_PER_BYTE = 3 + 8;
constexpr size_t OUTPUT_SLACK = 16;
constexpr size_t output_bound(size_t n) {
    return MAX_OUTPUT_PER_BYTE * n + OUTPUT_SLACK;
}

// The options of a conversion beyond the legacy three.
struct conversion_options {
    int extended = 0, no_kana = 0, substitute = 0;
    int profile = 0;          // unicode::profile: 0 whatwg, 1 jis; PROFILE_STRICT added
    bool no_x0212 = false;    // out_ctx::no_x0212
    bool widen_kana = false;  // out_ctx::widen_kana
    int unmapped = 0;         // unmapped_mode (utf8_common.h)
    bool detect_utf8 = false; // AUTO input also tells UTF-8
    bool utf16 = false;       // output UTF-16 in the machine's byte order (no name)
    int exact = 0;            // the input is exactly this CODE_ form: no detection
    bool seven_bit = false;   // and it is ASCII: each byte above 0x7F is invalid
    int output = 0;           // the output code, when no output name gives it (FORM_SIZED)
    int utf8_known = -1;      // the whole text's answer to UTF-8 detection, when known
    // The whole text, when it is in memory: UTF-8 detection reads all of it
    // at its first high byte (a text without one is never UTF-8).
    const uint8_t *whole = nullptr;
    size_t whole_len = 0;
    bool best_fit = false; // a line no candidate fits does not make the text UNKNOWN
};

// Decoding in windows, for output into a bounded buffer: before each
// decoding call `before` says how many of the n input bytes the call may take
// (n, or at least MIN_WINDOW) and points o.cur where the output goes; after
// it, `after` takes the output.
constexpr size_t MIN_WINDOW = 1024;
struct output_hook {
    void *ctx;
    size_t (*before)(void *ctx, out_ctx &o, size_t n);
    void (*after)(void *ctx, out_ctx &o);
};

struct conversion {
    out_ctx out;
    int profile = 0;
    // UTF-8 detection: open until it is decided, at or after the first line
    // with a high byte outside a 7-bit shift mode.  The text is UTF-8 when
    // all its bytes are valid UTF-8 (or it starts with a byte order mark).
    // A whole text in memory is read whole for it at its first high byte; a
    // stream holds the lines from the first high byte on while they stay
    // valid, up to HOLD_SIZE, and takes UTF-8 when they fill the hold
    // (utf8_reread: or asks the caller to measure the rest, utf8_measure).
    bool utf8_open = false;
    int utf8_known = -1;            // 1 UTF-8, 0 not, -1 told by the lines
    const uint8_t *whole = nullptr; // conversion_options::whole
    size_t whole_len = 0;
    bool utf8_held = false, utf8_reread = false, utf8_measure = false;
    utf8_scan u8;
    uint64_t first_replaced = 0; // text offset of the first replaced character
    bool stopped = false;        // a character without a form stopped the conversion
    int out_code = 0;            // the output code of output_code
    flags word = 0;
    flags last = 0;
    flags word_before = 0; // the word and detection's shift before the current line
    int shift_before = 0;
    bool extended = false, no_kana = false;
    int decode_shift = 0, detect_shift = 0;
    decode_fn decode = nullptr;
    // Input named exactly into a legacy output: each invalid sequence of
    // the form `exact` is put out by `replace` (exact.h), the rest decoded.
    int exact = 0;
    shift_state exact_shift = shift_state::single;
    bool best_fit = false; // conversion_options::best_fit
    // Named JIS8 exactly: the result even without an escape sequence,
    // which the result codes take for Shift_JIS with kana.
    bool named_jis8 = false;
    bool seven_bit = false; // conversion_options::seven_bit: the result is ASCII
    // Best fit: the lines each of EUC, DEC, Shift_JIS and JIS8 could not read
    // since the first high byte, and as they stood before the current line.
    uint32_t errs[4] = {}, errs_before[4] = {};
    bool (*replace)(out_ctx &o, size_t at, size_t len, int control) = nullptr;
    const output_hook *hook = nullptr;
    // NUL and 0xFF are characters, not the end of the text: the input is
    // named exactly, in a function that takes a length.
    bool nul_data = false;
    // A UTF-16 byte order mark at the start of the text may still make it
    // UTF-16 (detection in the functions with options; the caller looks).
    bool utf16_mark_open = false;
    bool bom_due = false;    // UTF-16 output: its byte order mark is still to come
    flags ends = 0;          // TEXT_ENDS with the last decoding call of the text
    uint64_t decoded_to = 0; // text offset past the last byte decoded
    // Held lines: a view of the caller's text when it stays in place for the
    // whole conversion, otherwise a copy.
    bool copy_hold = false;
    const uint8_t *held = nullptr;
    size_t held_len = 0;
    uint64_t held_at = 0; // text offset of the first held byte
    // Detection as it stood before the first held line, for a caller that
    // feeds the text again from there (utf8_measure).
    flags held_word = 0;
    int held_detect_shift = 0;
    uint32_t held_errs[4] = {};
    uint8_t hold_copy[HOLD_SIZE];
};

// Starts a conversion.  copy_hold: the lines given to conversion_line do not
// stay valid until the end of the conversion.
void conversion_begin(conversion &c, const char *out_name, const char *in_name,
                      const conversion_options &opt, bool copy_hold);
void conversion_begin(conversion &c, const char *out_name, const char *in_name, int extended,
                      int no_kana, int substitute, bool copy_hold);
// One whole line, `at` the text offset of its first byte; writes at
// c.out.cur (through the hook, if any), without a hook at most
// output_bound(c.held_len + len) bytes.  Nothing once c.stopped.
void conversion_line(conversion &c, const uint8_t *line, size_t len, uint64_t at);
// A run of whole lines as read_lines delivers it: the same as
// conversion_line on each line in turn.
void conversion_lines(conversion &c, const uint8_t *run, size_t len, uint64_t at);
// Decodes what is still held and puts out what the writers hold; no NUL.
// Returns the result code.
int conversion_end(conversion &c);

// Whether detection would still run for a line: the text is 7-bit so far
// with candidates left (`open`), or an EUC-like reading and Shift_JIS are
// both possible and nothing forces the choice yet (`tie`).  Neither: the
// text is settled for good, and lines are only decoded.
struct detection {
    bool open, tie;
};
constexpr detection detection_for(flags f) {
    return {!(f & CODE_8BIT) && (f & CANDIDATES) != 0,
            (f & EUC_LIKE) && (f & CODE_SJIS) && !(f & CODE_FORCED)};
}

// For a line too long for conversion_line's callers to hold: after its
// detection result r, as conversion_line folds it (a long line is never
// held: the choice is forced when it is still open).  `line`: the UTF-8
// scan of the whole line, which decides UTF-8 detection when it is still
// open (with what was held before it); `resume_at` is the text offset
// where its decoding goes on.
void conversion_long_line_detected(conversion &c, flags r, const utf8_scan &line,
                                   uint64_t resume_at);
// The whole text's answer to UTF-8 detection: UTF-8 when it starts with a
// byte order mark, or every byte is valid UTF-8 and one sequence is
// multi-byte.  Reads up to the text's terminator.
bool text_is_utf8(const uint8_t *p, size_t n);
// After utf8_measure: UTF-8 detection is decided (`utf8`) and the text will
// be fed again from held_at, with nothing held.
void conversion_utf8_measured(conversion &c, bool utf8);
// The decoder of UTF-16 input in_code (CODE_UTF16LE, CODE_UTF16BE or
// CODE_UTF16) into out_code, in profile 0 whatwg or 1 jis
// (utf16_decoders.cpp: built once, outside the kernel sets, whose code it
// would only make larger).
decode_fn utf16_decoder(int out_code, int in_code, int profile);
// The decoder of any input into ASCII (ascii_decoders.cpp, built the same
// way).
decode_fn ascii_decoder(int in_code, int profile);
// Whether the n bytes at the start of a text are a UTF-16 byte order mark:
// 1 they are, 0 not, -1 too few to tell (one byte, FE or FF).
int utf16_mark(const uint8_t *p, size_t n);
// The text is UTF-16 (in_code: CODE_UTF16 reads the order from its byte
// order mark, CODE_UTF16LE/BE with it taken): called before any byte of it
// was given to the conversion.
void conversion_read_utf16(conversion &c, int in_code);
// Decodes the held lines (at most output_bound(HOLD_SIZE) bytes).
void conversion_release(conversion &c);
// Decodes the start of a line's undecoded bytes, up to a character boundary
// that leaves at most DECODE_LOOKAHEAD + 1 of the n bytes; returns how many
// it took (0 when n is that short).  At most output_bound(n) bytes.
size_t conversion_decode_start(conversion &c, const uint8_t *p, size_t n, uint64_t at);
// Decodes the rest of a line, which ends at p + n.
void conversion_decode_rest(conversion &c, const uint8_t *p, size_t n, uint64_t at);

} // namespace zuv
