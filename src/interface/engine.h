// The conversion: names and options, the line loop that alternates detection
// and decoding, and the hold buffer that keeps back lines whose encoding
// cannot be told yet.  Driven one line at a time, so that the same state
// machine serves a whole text in memory, a bounded output buffer and a
// stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../convert/arch.h"
#include "../convert/output.h"
#include "../detect/detect.h"
#include "../detect/lines.h"
#include "codes.h"

namespace zuv {

constexpr size_t HOLD_SIZE = 8192;

// Output bytes one line (with the held lines it may release) can need.
constexpr size_t line_output_bound(size_t held, size_t len) {
    return 9 * (held + len) + 16;
}

int input_code(const char *name);
struct output_choice {
    int code;
    char e1, e2; // the characters that choose the JIS sequences, or NUL
};
output_choice output_code(const char *name);

struct conversion {
    out_ctx out;
    flags word = 0;
    flags last = 0;
    bool extended = false, no_kana = false;
    int decode_shift = 0, detect_shift = 0;
    decode_fn decode = nullptr;
    // Held lines: a view of the caller's text when it stays in place for the
    // whole conversion, otherwise a copy.
    bool copy_hold = false;
    const uint8_t *held = nullptr;
    size_t held_len = 0;
    uint8_t hold_copy[HOLD_SIZE];
};

// Starts a conversion.  copy_hold: the lines given to conversion_line do not
// stay valid until the end of the conversion.
void conversion_begin(conversion &c, const char *out_name, const char *in_name, int extended,
                      int no_kana, int substitute, bool copy_hold);
// One piece as read_line delivers it; writes at c.out.cur, at most
// line_output_bound(c.held_len, len) bytes.
void conversion_line(conversion &c, const uint8_t *line, size_t len);
// A run of pieces as read_lines delivers it: the same as conversion_line on
// each piece in turn, at most line_output_bound(c.held_len, len) bytes.
void conversion_lines(conversion &c, const uint8_t *run, size_t len);
// Decodes what is still held and puts out what the writers hold (at most
// line_output_bound(c.held_len, 0) bytes); no NUL.  Returns the result code.
int conversion_end(conversion &c);

// Splits a text that arrives in blocks into the pieces read_line would
// deliver for the whole text.
struct line_splitter {
    uint8_t partial[LINE_LIMIT];
    size_t partial_len = 0;
    bool ended = false;  // a NUL or 0xFF ended the text
    uint64_t offset = 0; // bytes of the text accepted so far
};

// Calls on_run(ptr, len) for the complete pieces in the block, gathered into
// runs that lie back to back in the block (or in s.partial, for a piece begun
// in the last block) and in which every piece but the last ends with a line
// feed: a run is what conversion_lines and check_line take at once.  Found
// as read_lines finds them, by windows, not one line at a time.  The views
// are valid only during the call.
template <class OnRun>
void split_runs(line_splitter &s, const uint8_t *p, size_t n, OnRun &&on_run) {
    if (s.ended) return;
    const size_t t = find_terminator(p, n);
    if (t < n) {
        s.ended = true;
        n = t;
    }
    s.offset += n;
    const uint8_t *const e = p + n;
    if (s.partial_len && p < e) { // the piece begun in the last block
        const size_t take = piece_length(p, size_t(e - p));
        const size_t room = LINE_LIMIT - s.partial_len;
        const size_t k = take < room ? take : room;
        std::memcpy(s.partial + s.partial_len, p, k);
        s.partial_len += k;
        p += k;
        if (s.partial[s.partial_len - 1] != '\n' && s.partial_len < LINE_LIMIT) return;
        on_run(static_cast<const uint8_t *>(s.partial), s.partial_len);
        s.partial_len = 0;
    }
    while (p < e) {
        bool cut;
        const uint8_t *q = walk_pieces(p, e, &cut);
        if (!cut) {
            // The last window: whole pieces up to its last line feed, or a
            // whole cut piece; the rest waits for the next block.
            if (const uint8_t *lf = last_line_feed(q, size_t(e - q)))
                q = lf + 1;
            else if (size_t(e - q) == LINE_LIMIT)
                q = e;
        }
        if (q > p) on_run(p, size_t(q - p));
        if (!cut) {
            s.partial_len = size_t(e - q);
            std::memcpy(s.partial, q, s.partial_len);
            return;
        }
        p = q;
    }
}

// Delivers the last, unfinished piece.
template <class OnLine>
void split_end(line_splitter &s, OnLine &&on_line) {
    if (s.partial_len) on_line(static_cast<const uint8_t *>(s.partial), s.partial_len);
    s.partial_len = 0;
}

// A conversion fed in blocks.
struct stream {
    conversion conv;
    line_splitter lines;
};
// Output room that stream_feed(n bytes) or stream_finish (n = 0) may need.
constexpr size_t stream_room(size_t n) {
    return 9 * (n + LINE_LIMIT + HOLD_SIZE) + 16;
}
void stream_begin(stream &s, const char *out_name, const char *in_name, int extended, int no_kana,
                  int substitute);
// Writes to out, which must hold stream_room(n) bytes; returns the count.
size_t stream_feed(stream &s, const void *in, size_t n, uint8_t *out);
// Ends the text; returns the count written and the result code in *result.
size_t stream_finish(stream &s, uint8_t *out, int *result);

} // namespace zuv
