#include "lines.h"

#include <cstring>

namespace zuv {

namespace {
// How far ahead the reader looks for the terminator at a time: large enough
// to amortise the scan, small enough that an early stop reads little.
constexpr size_t SCAN_BLOCK = 64 * 1024;

// Makes [cur, known) hold at least a whole piece, or reach the end.
void extend(line_reader &r) {
    while (!r.ended && size_t(r.known - r.cur) < LINE_LIMIT) {
        size_t n;
        if (r.limit) {
            n = size_t(r.limit - r.known);
            if (n > SCAN_BLOCK) n = SCAN_BLOCK;
        } else {
            n = strnlen(reinterpret_cast<const char *>(r.known), SCAN_BLOCK);
        }
        const size_t t = find_terminator(r.known, n);
        r.known += t;
        if (t < n || (r.limit ? r.known == r.limit : n < SCAN_BLOCK)) r.ended = true;
    }
}
} // namespace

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

} // namespace zuv
