// The line reader.  A line is delivered as a view of the input: up to and
// including a line feed, at most LINE_LIMIT bytes; a longer run is delivered in
// pieces of LINE_LIMIT bytes.  NUL and 0xFF end the text and are never
// delivered.  Whoever looks past the end of a piece sees line feeds (0x0A).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zuv {

constexpr size_t LINE_BUFFER = 2048;
constexpr size_t LINE_LIMIT = LINE_BUFFER - 1;

// Index of the first NUL or 0xFF in [p, p + n), or n.
size_t find_terminator(const uint8_t *p, size_t n);

struct line_reader {
    const uint8_t *cur = nullptr;   // next byte to deliver
    const uint8_t *known = nullptr; // [cur, known) holds no NUL or 0xFF
    const uint8_t *limit = nullptr; // end of a sized text; nullptr: NUL-terminated
    bool ended = false;             // the text ends at `known`
};

// A reader over a NUL-terminated text.
line_reader text_reader(const char *text);
// A reader over a sized text; it also ends at the first NUL or 0xFF.
line_reader sized_reader(const char *text, size_t len);

// The next piece: its bytes are [*line, *line + result); 0 at the end, and
// for ever after.
int read_line(line_reader &r, const uint8_t **line);

// The next run of whole pieces, back to back: every piece but the last ends
// with a line feed.  A line feed is never the start of a character or of an
// escape sequence, so walking the run at once sees what walking it piece by
// piece would see; the pieces are what read_line would deliver.  0 at the end.
size_t read_lines(line_reader &r, const uint8_t **run);

// The last line feed in [p, p + n), or nullptr.
const uint8_t *last_line_feed(const uint8_t *p, size_t n);

// Where the run of whole pieces from p (a piece start) ends in [p, e), which
// holds no terminator: walking windows of LINE_LIMIT bytes, each from a piece
// start, every window holds whole pieces up to its last line feed, and a
// window without one is a cut piece, which ends the run (*cut is set).
// Without a cut, the walk stops at the last window, shorter than a piece,
// whose line feed it does not look for.
inline const uint8_t *walk_pieces(const uint8_t *p, const uint8_t *e, bool *cut) {
    *cut = false;
    while (size_t(e - p) > LINE_LIMIT) {
        const uint8_t *lf = last_line_feed(p, LINE_LIMIT);
        if (!lf) {
            *cut = true;
            return p + LINE_LIMIT;
        }
        p = lf + 1;
    }
    return p;
}

// Length of the next piece of the bytes [p, p + n), which hold no terminator:
// through the first line feed, at most LINE_LIMIT.
inline size_t piece_length(const uint8_t *p, size_t n) {
    if (n == 0) return 0;
    if (n > LINE_LIMIT) n = LINE_LIMIT;
    const void *lf = std::memchr(p, '\n', n);
    return lf ? size_t(static_cast<const uint8_t *>(lf) - p) + 1 : n;
}

} // namespace zuv
