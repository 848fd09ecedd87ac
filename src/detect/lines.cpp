#include "lines.h"

#include <cstring>

#include "../convert/blocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The terminator search reads whole aligned blocks, some bytes of which may
// lie past the end of the caller's object: the sanitizers must not take that
// for an access to another object.
#if defined(__clang__) || defined(__GNUC__)
#define ZUV_WHOLE_BLOCKS __attribute__((no_sanitize("address", "thread")))
#else
#define ZUV_WHOLE_BLOCKS
#endif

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
    const size_t t = find_terminator(from, n);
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

#if defined(__SSE2__)
namespace {
// The bytes 00 and FF of the aligned block at address a.
ZUV_WHOLE_BLOCKS inline unsigned terminator_bits(uintptr_t a) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(a));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFF))))));
}
} // namespace
#endif

ZUV_WHOLE_BLOCKS size_t find_terminator(const uint8_t *p, size_t n) {
    if (n == 0) return 0;
#if defined(__SSE2__)
    // Offsets are counted from the aligned block that holds p, as addresses:
    // the blocks begin before the text and may end after it.
    const size_t skip = uintptr_t(p) & 15;
    const uintptr_t base = uintptr_t(p) - skip;
    const size_t end = skip + n < skip ? SIZE_MAX : skip + n; // n may be SIZE_MAX
    const auto found = [&](size_t at, unsigned m) {
        const size_t i = at + unsigned(__builtin_ctz(m));
        return (i < end ? i : end) - skip;
    };
    if (const unsigned m = terminator_bits(base) >> skip << skip) return found(0, m);
    size_t at = 16;
    // Four blocks a turn once at a 64-byte boundary: a 64-byte line never
    // crosses a page.
    while (at < end && ((base + at) & 63)) {
        if (const unsigned m = terminator_bits(base + at)) return found(at, m);
        at += 16;
    }
    while (at < end && end - at >= 64) {
        const unsigned a = terminator_bits(base + at), b = terminator_bits(base + at + 16),
                       c = terminator_bits(base + at + 32), d = terminator_bits(base + at + 48);
        if (a | b | c | d) {
            if (a) return found(at, a);
            if (b) return found(at + 16, b);
            if (c) return found(at + 32, c);
            return found(at + 48, d);
        }
        at += 64;
    }
    for (; at < end; at += 16)
        if (const unsigned m = terminator_bits(base + at)) return found(at, m);
    return n;
#else
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0x00 || p[i] == 0xFF) return i;
    return n;
#endif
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
