// A conversion fed in chunks of any size, giving exactly the bytes and the
// result of a whole-text conversion of the same text, in bounded memory.
//
// Lines up to STREAM_WINDOW bytes are gathered whole and go through the
// conversion as in memory.  A longer line is decoded as it comes, a window
// at a time, once nothing that follows it can change how it reads: at once
// when the text is settled; while its bytes are all 7-bit, for a text that
// is still 7-bit; otherwise only after its detection, which needs the whole
// line.  Such a line is then either held (up to a limit, past which its
// reading is decided on what has come, and said so) or, when the caller can
// feed the text again, only scanned, and fed again from where it was left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../detect/line_scan.h"
#include "../detect/utf8_detect.h"
#include "engine.h"

namespace zuv {

constexpr size_t STREAM_WINDOW = 64 * 1024;
constexpr size_t DEFAULT_HOLD_LIMIT = 64 * 1024 * 1024;

// Output room with which every feed or finish call makes progress: a window
// of input, together with the held lines it may release.
constexpr size_t STREAM_MIN_ROOM = output_bound(HOLD_SIZE + STREAM_WINDOW);

enum class stream_status {
    done,      // all the input given was taken (or the text is finished)
    need_room, // the output is full: call again with the rest and more room
    reread,    // feed the text again from reread_offset()
    misuse,    // finish while a reread is owed, or a call after finish
    stopped,   // a character without a form in the output stopped the text
};

enum class line_mode : uint8_t {
    gather,  // a line of at most STREAM_WINDOW bytes so far, in buf
    settled, // decoded as it comes; buf holds what waits for more bytes
    scan,    // 7-bit so far, text still open: decoded as it comes, detected
    hold,    // undecided: held in buf from its first undecoded byte, detected
    measure, // undecided: only detected; will be fed again from reread_from
    replay,  // fed again after measure: decoded with the word now known
    drain,   // held bytes decoded a window at a time
    utf8,    // UTF-8 detection open past the hold: the rest only scanned for
             // it; fed again from reread_from once it is decided
};

// What a piece of a text takes over from the text before it (stream_fork):
// the state a settled conversion carries from one line to the next.  A
// new field of the conversion or its output that changes as lines are
// decoded belongs here, or pieces would join where they should not.
struct carried {
    flags word = 0;
    int decode_shift = 0, exact = 0, out_state = 0, pending_kana = 0;
    shift_state exact_shift = shift_state::single;
    decode_fn decode = nullptr;
    decltype(conversion::replace) replace = nullptr;
    bool operator==(const carried &) const = default;
};

struct stream {
    conversion conv;
    // Detection only, as ZUV_check: the lines are scanned, nothing is
    // decoded, and the answer is final once no encoding fits.
    bool check_only = false;
    check_state check;
    bool check_over = false;
    size_t hold_limit = DEFAULT_HOLD_LIMIT;
    bool can_reread = false;
    bool end_in_ascii = false; // JIS output ends in the single-byte set

    line_mode mode = line_mode::gather;
    uint8_t *buf = nullptr; // the line's bytes not yet decoded
    size_t len = 0, cap = 0;
    size_t scanned = 0;   // bytes of buf the line scan has taken
    uint64_t buf_at = 0;  // text offset of buf[0]
    uint64_t line_at = 0; // text offset of the line's first byte
    line_scan scan;
    utf8_scan u8; // UTF-8 detection of a long line, while it is open
    bool drain_final = false;
    uint64_t reread_from = 0, replay_left = 0;

    uint64_t offset = 0; // text offset of the next byte expected
    int mark_byte = -1;  // a first byte FE or FF held for UTF-16 detection
    bool ended = false;  // a NUL or 0xFF ended the text
    uint64_t end_at = 0;
    bool decided_early = false;
    uint64_t decided_at = 0;
    bool finished = false;
    int result = 0;
    // A piece of the text (stream_fork): where it began and in what state;
    // `piece`: a later piece ends the text, so finish leaves the state.
    bool piece = false;
    uint64_t piece_at = 0;
    carried start;
};

// false when the line buffer cannot be allocated.
bool stream_begin(stream &s, const char *out_name, const char *in_name,
                  const conversion_options &opt, bool can_reread, size_t hold_limit,
                  bool end_in_ascii = false);
// A stream that only answers what ZUV_check would; false as stream_begin.
bool stream_begin_check(stream &s, int extended);
void stream_free(stream &s);

// Takes input from in[0, n) and writes at most `room` bytes to out;
// *used and *written say how much.
stream_status stream_feed(stream &s, const uint8_t *in, size_t n, size_t *used, uint8_t *out,
                          size_t room, size_t *written);
// Ends the text; s.result then holds the result code.
stream_status stream_finish(stream &s, uint8_t *out, size_t room, size_t *written);

// Output room with which feeding n bytes takes them all.
size_t stream_room(const stream &s, size_t n);

// Pieces of one text converted apart, on several threads.  stream_fork
// makes `piece` (a new stream) a copy of s, which must be settled and
// between lines, for the text from offset `at` on, read as s would go on
// if the text up to there left its state as it is; `last`: the piece ends
// the text.  false when s is not so, or memory cannot be had.
// stream_follows: `next` began where `prev` stands, in its state.
bool stream_fork(const stream &s, stream &piece, uint64_t at, bool last);
bool stream_follows(const stream &prev, const stream &next);

} // namespace zuv

// The handle of zuv.h's streams.
struct zuv_stream {
    zuv::stream s;
};
