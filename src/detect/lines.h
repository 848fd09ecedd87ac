// The line reader.  A line is every byte up to and including its line feed,
// or up to the end of the text, however long: the detector and the decoder
// see each line whole.  NUL and 0xFF end the text and are never delivered
// (but in a sized text read with nul_data, where they are text).
// Lines are views of the input; nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zuv {

// Index of the first NUL or 0xFF in the n bytes at p, or n.  Reads whole
// aligned blocks, as the C library's string functions do, and none past the
// block that holds the first terminator: it never touches a page that holds
// no byte of the text before the terminator, so a text may end at the last
// byte of a readable page.
size_t find_terminator(const uint8_t *p, size_t n);

struct line_reader {
    const uint8_t *cur = nullptr; // next byte to deliver
    size_t known = 0;             // bytes from cur that hold no terminator
    size_t left = 0;              // bytes of a sized text from cur on
    bool sized = false;           // false: the text ends only at NUL or 0xFF
    bool ended = false;           // the text ends `known` bytes after cur
    bool nul_data = false;        // sized: NUL and 0xFF are bytes of the text
};

// A reader over a NUL-terminated text.
line_reader text_reader(const char *text);
// A reader over a sized text; it also ends at the first NUL or 0xFF.  The
// length is kept as a count, so any value (SIZE_MAX included) is safe for a
// text that holds a terminator.
line_reader sized_reader(const char *text, size_t len);

// The next line: its bytes are [*line, *line + result); 0 at the end, and
// for ever after.
size_t read_line(line_reader &r, const uint8_t **line);

// The next run of whole lines, back to back: every line but the last ends
// with a line feed, and the last one ends with one too unless the text ends
// there.  A line feed is never the start of a character or of an escape
// sequence, so walking the run at once sees what walking it line by line
// would see.  0 at the end.
size_t read_lines(line_reader &r, const uint8_t **run);

// The last line feed in [p, p + n), or nullptr.
const uint8_t *last_line_feed(const uint8_t *p, size_t n);

// Length of the first line of the n bytes at p: through the first line feed,
// or n.
inline size_t line_length(const uint8_t *p, size_t n) {
    if (n == 0) return 0;
    const void *lf = std::memchr(p, '\n', n);
    return lf ? size_t(static_cast<const uint8_t *>(lf) - p) + 1 : n;
}

} // namespace zuv
