#include "lines.h"

#include <cstring>

#include "../convert/blocks.h"

namespace zuv {

namespace {
// How far ahead the reader looks for the terminator at a time: large enough
// to amortise the scan, small enough that an early stop reads little.
constexpr size_t SCAN_BLOCK = 64 * 1024;

// Makes [cur, known) hold at least a whole piece, or reach the end.
void extend(line_reader &r) {
    while (!r.ended && size_t(r.known - r.cur) < LINE_LIMIT) {
        size_t n, t;
        if (r.limit) {
            n = size_t(r.limit - r.known);
            if (n > SCAN_BLOCK) n = SCAN_BLOCK;
            t = find_terminator(r.known, n);
        } else {
            // strnlen has already stopped at the NUL: only 0xFF is left.
            n = strnlen(reinterpret_cast<const char *>(r.known), SCAN_BLOCK);
            const void *ff = n ? std::memchr(r.known, 0xFF, n) : nullptr;
            t = ff ? size_t(static_cast<const uint8_t *>(ff) - r.known) : n;
        }
        r.known += t;
        if (t < n || (r.limit ? r.known == r.limit : n < SCAN_BLOCK)) r.ended = true;
    }
}
} // namespace

// Text lines are short, so the search from the end stops early.
const uint8_t *last_line_feed(const uint8_t *p, size_t n) {
#if defined(__SSE2__)
    for (; n >= 16; n -= 16)
        if (const uint32_t m = v16::bits(v16::eq(v16::load(p + n - 16), v16::splat('\n'))))
            return p + n - 16 + highest_bit(m);
#endif
    for (const uint8_t *q = p + n; q != p;)
        if (*--q == '\n') return q;
    return nullptr;
}

size_t find_terminator(const uint8_t *p, size_t n) {
    if (n == 0) return 0;
    const void *nul = std::memchr(p, 0x00, n);
    if (nul) n = size_t(static_cast<const uint8_t *>(nul) - p);
    const void *ff = std::memchr(p, 0xFF, n);
    return ff ? size_t(static_cast<const uint8_t *>(ff) - p) : n;
}

line_reader text_reader(const char *text) {
    line_reader r;
    r.cur = r.known = reinterpret_cast<const uint8_t *>(text);
    if (!text) r.ended = true;
    return r;
}

line_reader sized_reader(const char *text, size_t len) {
    line_reader r;
    r.cur = r.known = reinterpret_cast<const uint8_t *>(text);
    r.limit = r.cur + len;
    if (!text || len == 0) r.ended = true;
    return r;
}

int read_line(line_reader &r, const uint8_t **line) {
    extend(r);
    const size_t n = piece_length(r.cur, size_t(r.known - r.cur));
    *line = r.cur;
    r.cur += n;
    return int(n);
}

size_t read_lines(line_reader &r, const uint8_t **run) {
    extend(r);
    *run = r.cur;
    bool cut;
    const uint8_t *p = walk_pieces(r.cur, r.known, &cut);
    // What is left is shorter than a piece: whole pieces only if the text
    // ends there.
    if (!cut && r.ended) p = r.known;
    if (p == r.cur) p += piece_length(p, size_t(r.known - p));
    r.cur = p;
    return size_t(p - *run);
}

} // namespace zuv
