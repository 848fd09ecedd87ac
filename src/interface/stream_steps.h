// What the stream's files share: the line buffer, the view of one feed
// call's input and output, and the steps a feed is made of, one line mode
// each (stream_steps.cpp).  The entry points are in stream.cpp, the stream
// that only checks in stream_check.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "stream.h"

namespace zuv::stream_impl {

constexpr size_t BUF_SIZE = STREAM_WINDOW + 64;

// The line buffer (stream.cpp): room for `need` bytes, false when memory
// cannot be had; back to its usual size once a held line is decoded.
bool reserve(stream &s, size_t need);
void shrink(stream &s);

inline void append(stream &s, const uint8_t *p, size_t k) {
    if (k) std::memcpy(s.buf + s.len, p, k);
    s.len += k;
}

// Drops the first k bytes of buf (decoded, or to be fed again).
inline void drop_front(stream &s, size_t k) {
    std::memmove(s.buf, s.buf + k, s.len - k);
    s.len -= k;
    s.buf_at += k;
    s.scanned = s.scanned > k ? s.scanned - k : 0;
}

// What one step of a feed (or finish) call did.
enum class step { progress, need_room, need_input, reread };

// One feed call: its input, how far it is taken, where the text's
// terminator lies in it (found once, when first needed), and the end of the
// output room.
struct feed_view {
    const uint8_t *in;
    size_t n, pos = 0;
    bool term_known = false;
    size_t term = 0; // index of the terminator, or n
    uint8_t *out_end;
};

inline bool fits(const stream &s, const feed_view &v, size_t need) {
    return size_t(v.out_end - s.conv.out.cur) >= need;
}

// The line scan, and UTF-8 detection beside it while it is open, take the
// next bytes of the line; how many the line scan took.
size_t take_scan(stream &s, const uint8_t *p, size_t n, bool line_ends);
// The long line's detection is over: folded in as conversion_line would.
void line_detected(stream &s);

// The steps that end a line, which feed and finish share.  A settled line's
// rest is decoded; a scanned line is detected and released with what was
// held before it; a measured line is to be fed again from reread_from.
void settled_line_ends(stream &s);
void scanned_line_ends(stream &s);
void measured_line_ends(stream &s);
// The held bytes are decoded a window at a time from now on (`final`: the
// line ended with them).
void start_drain(stream &s, bool final);
step drain(stream &s, const feed_view &v);
// UTF-8 detection is over (at the end of the text, `at_end`): the text is
// fed again from the first held line.
step utf8_measured(stream &s, bool at_end);

// One step of a feed call in the stream's current mode.
step feed_step(stream &s, feed_view &v);

// The stream that only checks (stream_check.cpp): the bytes of the text up
// to its terminator, and its end.
void check_feed(stream &s, const uint8_t *p, size_t n);
void check_finish(stream &s);

} // namespace zuv::stream_impl
