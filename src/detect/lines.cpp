#include "lines.h"

#include <cstring>

#include "../simd/blocks.h"
#include "../simd/kernel_set.h"

namespace zuv {

namespace {
// How far ahead the reader looks for the terminator at a time: large enough
// to amortise the scan, small enough that an early stop reads little.
constexpr size_t SCAN_BLOCK = 64 * 1024;

// Scans the next block of the text for its terminator.
void extend(line_reader &r) {
    const uint8_t *from = r.cur + r.known;
    size_t n = SCAN_BLOCK;
    if (r.sized && r.left - r.known < n) n = r.left - r.known;
    const size_t t = r.nul_data ? n : find_terminator(from, n);
    r.known += t;
    if (t < n || (r.sized && r.known == r.left)) r.ended = true;
}

size_t deliver(line_reader &r, const uint8_t **line, size_t n) {
    *line = r.cur;
    r.cur += n;
    r.known -= n;
    if (r.sized) r.left -= n;
    return n;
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
    return active_set().find_terminator(p, n);
}

line_reader text_reader(const char *text) {
    line_reader r;
    r.cur = reinterpret_cast<const uint8_t *>(text);
    if (!text) r.ended = true;
    return r;
}

line_reader sized_reader(const char *text, size_t len) {
    line_reader r;
    r.cur = reinterpret_cast<const uint8_t *>(text);
    r.sized = true;
    r.left = text ? len : 0;
    if (r.left == 0) r.ended = true;
    return r;
}

size_t read_line(line_reader &r, const uint8_t **line) {
    size_t searched = 0; // bytes from cur known to hold no line feed
    for (;;) {
        if (r.known > searched) {
            const void *lf = std::memchr(r.cur + searched, '\n', r.known - searched);
            if (lf) return deliver(r, line, size_t(static_cast<const uint8_t *>(lf) - r.cur) + 1);
            searched = r.known;
        }
        if (r.ended) return deliver(r, line, r.known);
        extend(r);
    }
}

size_t read_lines(line_reader &r, const uint8_t **run) {
    size_t searched = 0;
    for (;;) {
        if (r.known > searched) {
            if (const uint8_t *lf = last_line_feed(r.cur + searched, r.known - searched))
                return deliver(r, run, size_t(lf - r.cur) + 1);
            searched = r.known;
        }
        if (r.ended) return deliver(r, run, r.known);
        extend(r);
    }
}

} // namespace zuv
