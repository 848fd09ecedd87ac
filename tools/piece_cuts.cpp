#include "piece_cuts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// How far back a cut looks for the last escape sequence.
constexpr uint64_t LOOK_BACK = 64 << 10;
// A piece may run this far past twice its size for a line end; a longer
// line goes on one thread.
constexpr uint64_t LONG_LINE = 1 << 20;
// What a cut reads past a piece's size at first: a line end is nearly
// always within it.
constexpr uint64_t FIRST_READ = 16 << 10;
constexpr uint64_t MORE = ~uint64_t(0); // past what was read

// Text bytes [lo, hi), read into b.
struct span {
    std::vector<uint8_t> b;
    uint64_t lo = 0, hi = 0;
    const uint8_t *at(uint64_t offset) const { return b.data() + (offset - lo); }
};

// The start of the line after the first line feed at or after `at`: n when
// there is none and the span reaches n, MORE when it does not.
uint64_t line_after(const span &w, uint64_t at, uint64_t n) {
    const void *lf = std::memchr(w.at(at), '\n', size_t(w.hi - at));
    if (lf) return w.lo + uint64_t(static_cast<const uint8_t *>(lf) - w.b.data()) + 1;
    return w.hi == n ? n : MORE;
}

// Whether a cut at `cut` keeps a JIS shift state from crossing it: the last
// escape sequence before it (looking back no further than `from` and
// LOOK_BACK) is ESC ( B, or there is none.  A cut that does not is still
// right, only converted again.
bool single_bytes_at(const span &w, uint64_t from, uint64_t cut) {
    const uint64_t lo = cut - from > LOOK_BACK ? cut - LOOK_BACK : from;
    const void *e = memrchr(w.at(lo), 0x1B, size_t(cut - lo));
    if (!e) return true;
    const uint8_t *q = static_cast<const uint8_t *>(e);
    return uint64_t(w.at(cut) - q) > 2 && q[1] == '(' && q[2] == 'B';
}

// The end of the piece from c: the first line end a piece's size on where
// a JIS shift state does not cross, n for the last piece, or 0 when there
// is none to be had.
uint64_t cut_after(const text_file &t, span &w, uint64_t c, uint64_t size) {
    if (t.n - c <= size + size / 2) return t.n;
    const uint64_t first = c + size - 1;
    w.lo = first - c > LOOK_BACK ? first - LOOK_BACK : c;
    const uint64_t limit = std::min(t.n, c + max_piece(size));
    for (w.hi = std::min(limit, first + FIRST_READ);; w.hi = std::min(limit, 2 * w.hi - w.lo)) {
        w.b.resize(size_t(w.hi - w.lo) + 1);
        if (!read_text(t, w.b.data(), w.lo, w.hi - w.lo)) return 0;
        uint64_t cut = line_after(w, first, t.n);
        for (int tries = 0; cut < t.n && tries < 64 && !single_bytes_at(w, c, cut); ++tries)
            cut = line_after(w, cut, t.n);
        if (cut != MORE) return cut;
        if (w.hi == limit) return 0;
    }
}

} // namespace

bool read_text(const text_file &t, uint8_t *buf, uint64_t at, uint64_t len) {
    const uint64_t want = len + (at + len == t.n); // one more: has it grown?
    uint64_t got = 0;
    while (got < want) {
        const ssize_t r = pread(t.fd, buf + got, size_t(want - got), off_t(t.start + at + got));
        if (r == 0) break;
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += uint64_t(r);
    }
    return got == len;
}

uint64_t max_piece(uint64_t size) {
    return 2 * size + LONG_LINE;
}

std::vector<uint64_t> cuts(const text_file &t, uint64_t from, uint64_t size) {
    std::vector<uint64_t> v{from};
    span w;
    for (uint64_t c = from; c < t.n;) {
        const uint64_t cut = cut_after(t, w, c, size);
        if (!cut) break;
        v.push_back(cut);
        c = cut;
    }
    return v;
}
