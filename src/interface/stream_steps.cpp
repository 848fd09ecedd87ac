// The steps of a feed call, one line mode each (see line_mode in stream.h),
// and the steps that end a line, which the finish shares.
#include "stream_steps.h"

namespace zuv::stream_impl {

namespace {

bool settled(const conversion &c) {
    const detection d = detection_for(c.word);
    return !d.open && !d.tie;
}

// Bytes of a line that has shown no high byte read the same whatever the
// line's detection finds, while the text is 7-bit (and so nothing is held):
// the candidates only decide how high bytes outside shift modes read.
bool may_decode_early(const stream &s) {
    // While UTF-8 detection is open, only plain ASCII: the two readings
    // part at an escape sequence or SO.
    return detection_for(s.conv.word).open && !(s.scan.result & CODE_8BIT) &&
           !(s.conv.utf8_open && (s.scan.result & CODE_JIS));
}

void scan_more(stream &s) {
    if (s.scanned < s.len) s.scanned += take_scan(s, s.buf + s.scanned, s.len - s.scanned, false);
}

// The line has more than STREAM_WINDOW bytes: it is not gathered whole.
void become_long(stream &s) {
    if (settled(s.conv)) {
        s.mode = line_mode::settled;
        return;
    }
    s.scan = line_scan_begin(s.conv.extended, s.conv.no_kana, s.conv.detect_shift);
    s.u8 = utf8_scan{};
    if (s.line_at != 0) s.u8.bom = 4; // a byte order mark counts only at the start
    s.scanned = 0;
    s.mode = line_mode::scan;
}

// Input bytes available to the current mode: a replay's rest of the line,
// otherwise the text up to its terminator.
size_t available(stream &s, feed_view &v) {
    if (s.mode == line_mode::replay) {
        const size_t left = v.n - v.pos;
        return s.replay_left < left ? size_t(s.replay_left) : left;
    }
    if (s.ended) return 0;
    if (!v.term_known) {
        v.term = s.conv.nul_data ? v.n : v.pos + find_terminator(v.in + v.pos, v.n - v.pos);
        v.term_known = true;
    }
    return v.term - v.pos;
}

void consume(stream &s, feed_view &v, size_t k) {
    v.pos += k;
    s.offset += k;
}

// Lines held for UTF-8 detection filled the hold, and the caller can feed
// the text again: the rest is only scanned for UTF-8 from here on.
void measure_utf8(stream &s) {
    s.reread_from = s.conv.held_at;
    s.len = 0;
    s.mode = line_mode::utf8;
}

// The lines held before the current one go out first.
step release_held(stream &s, const feed_view &v) {
    if (!fits(s, v, output_bound(s.conv.held_len))) return step::need_room;
    conversion_release(s.conv);
    return step::progress;
}

// k bytes gathered without a line feed: at STREAM_WINDOW the line is long.
step gathered(stream &s, feed_view &v, size_t k) {
    append(s, v.in + v.pos, k);
    consume(s, v, k);
    if (s.len == STREAM_WINDOW) become_long(s);
    return step::progress;
}

// A line starts here: the whole lines among the next `left` bytes go to the
// conversion as they are, as in memory; else the line is gathered.
step gather_lines(stream &s, feed_view &v, size_t left) {
    conversion &c = s.conv;
    const uint8_t *p = v.in + v.pos;
    s.line_at = s.buf_at = s.offset;
    const size_t k = left < STREAM_WINDOW ? left : STREAM_WINDOW;
    const uint8_t *lf = last_line_feed(p, k);
    if (!lf) return gathered(s, v, k);
    const size_t m = size_t(lf - p) + 1;
    if (!fits(s, v, output_bound(c.held_len + m))) return step::need_room;
    conversion_lines(c, p, m, s.offset);
    consume(s, v, m);
    if (c.utf8_measure) measure_utf8(s);
    return step::progress;
}

// line_mode::gather: lines of up to STREAM_WINDOW bytes, converted whole.
step gather_step(stream &s, feed_view &v) {
    conversion &c = s.conv;
    const size_t left = available(s, v);
    if (!left) return step::need_input;
    if (s.len == 0) return gather_lines(s, v, left);
    const uint8_t *p = v.in + v.pos;
    const size_t k = left < STREAM_WINDOW - s.len ? left : STREAM_WINDOW - s.len;
    const void *lf = std::memchr(p, '\n', k);
    if (!lf) return gathered(s, v, k);
    const size_t m = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
    if (!fits(s, v, output_bound(c.held_len + s.len + m))) return step::need_room;
    append(s, p, m);
    consume(s, v, m);
    conversion_line(c, s.buf, s.len, s.line_at);
    s.len = 0;
    if (c.utf8_measure) measure_utf8(s);
    return step::progress;
}

// line_mode::settled and replay: the line decoded as it comes, but for what
// waits in buf for the bytes after it; a replay takes only the line's bytes.
step decode_step(stream &s, feed_view &v) {
    conversion &c = s.conv;
    const bool replay = s.mode == line_mode::replay;
    if (c.held_len) return release_held(s, v); // before the line that decided them
    if (s.len >= STREAM_WINDOW) {
        if (!fits(s, v, output_bound(s.len))) return step::need_room;
        drop_front(s, conversion_decode_start(c, s.buf, s.len, s.buf_at));
        return step::progress;
    }
    const size_t left = available(s, v);
    if (!left) return step::need_input;
    const uint8_t *p = v.in + v.pos;
    size_t k = left < STREAM_WINDOW - s.len ? left : STREAM_WINDOW - s.len;
    bool line_ends;
    if (replay) {
        line_ends = k == s.replay_left;
    } else {
        const void *lf = std::memchr(p, '\n', k);
        if (lf) k = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
        line_ends = lf != nullptr;
    }
    if (line_ends && !fits(s, v, output_bound(s.len + k))) return step::need_room;
    append(s, p, k);
    consume(s, v, k);
    if (replay) s.replay_left -= k;
    if (line_ends) settled_line_ends(s);
    return step::progress;
}

// A high byte, or lines held: nothing more of the scanned line is decoded
// before its detection is over.  What came before a high byte of a 7-bit
// text goes first; the rest is held, or measured when it can be fed again.
step scan_stops_decoding(stream &s, const feed_view &v) {
    conversion &c = s.conv;
    if (detection_for(c.word).open) {
        const size_t high = size_t(s.line_at + s.scan.high_at - s.buf_at);
        if (!fits(s, v, output_bound(high))) return step::need_room;
        drop_front(s, conversion_decode_start(c, s.buf, high, s.buf_at));
    }
    if (s.can_reread) {
        s.reread_from = s.buf_at;
        drop_front(s, s.scanned); // the scan's undecided tail stays
        s.mode = line_mode::measure;
    } else {
        s.mode = line_mode::hold;
    }
    return step::progress;
}

// line_mode::scan: a long line of a 7-bit text, detected and decoded as it
// comes while it stays 7-bit.
step scan_step(stream &s, feed_view &v) {
    conversion &c = s.conv;
    scan_more(s);
    if (!may_decode_early(s)) return scan_stops_decoding(s, v);
    if (s.len >= STREAM_WINDOW / 2) {
        if (!fits(s, v, output_bound(s.scanned))) return step::need_room;
        const size_t u = conversion_decode_start(c, s.buf, s.scanned, s.buf_at);
        drop_front(s, u);
        if (u) return step::progress;
    }
    const size_t left = available(s, v);
    if (!left) return step::need_input;
    const uint8_t *p = v.in + v.pos;
    size_t k = left < STREAM_WINDOW - s.len ? left : STREAM_WINDOW - s.len;
    const void *lf = std::memchr(p, '\n', k);
    if (lf) {
        k = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
        if (!fits(s, v, output_bound(c.held_len + s.len + k))) return step::need_room;
    }
    append(s, p, k);
    consume(s, v, k);
    if (lf) scanned_line_ends(s);
    return step::progress;
}

// line_mode::hold: the undecided line held whole, up to hold_limit (or the
// memory there is), past which it is decided on what has come.
step hold_step(stream &s, feed_view &v) {
    const size_t left = available(s, v);
    if (!left) return step::need_input;
    const uint8_t *p = v.in + v.pos;
    const void *lf = std::memchr(p, '\n', left);
    size_t k = lf ? size_t(static_cast<const uint8_t *>(lf) - p) + 1 : left;
    bool full = false;
    if (k > s.hold_limit - s.len) {
        k = s.hold_limit - s.len;
        full = true;
    }
    if (!reserve(s, s.len + k)) {
        k = s.cap - s.len; // no more memory: decided as at the limit
        full = true;
    }
    append(s, p, k);
    consume(s, v, k);
    scan_more(s);
    if (full) {
        s.decided_early = true;
        s.decided_at = s.offset;
        line_detected(s);
        start_drain(s, false);
    } else if (lf) {
        line_detected(s);
        start_drain(s, true);
    }
    return step::progress;
}

// line_mode::measure: the undecided line only scanned, to be fed again once
// it ends.
step measure_step(stream &s, feed_view &v) {
    const size_t left = available(s, v);
    if (!left) return step::need_input;
    const uint8_t *p = v.in + v.pos;
    const void *lf = std::memchr(p, '\n', left);
    const size_t k = lf ? size_t(static_cast<const uint8_t *>(lf) - p) + 1 : left;
    if (s.len) {
        // The scan's undecided tail, with the bytes that decide it.
        const size_t m = k < 16 ? k : 16;
        append(s, p, m);
        consume(s, v, m);
        const bool ends = lf && m == k;
        drop_front(s, take_scan(s, s.buf, s.len, ends));
        if (!ends) return step::progress;
    } else {
        const size_t t = take_scan(s, p, k, lf != nullptr);
        consume(s, v, k);
        s.buf_at = s.offset - (k - t);
        append(s, p + t, k - t);
        if (!lf) return step::progress;
    }
    measured_line_ends(s);
    return step::reread;
}

// line_mode::utf8: the rest of the text only scanned for UTF-8.
step utf8_step(stream &s, feed_view &v) {
    const size_t left = available(s, v);
    if (!left) return step::need_input;
    utf8_scan_feed(s.conv.u8, v.in + v.pos, left);
    consume(s, v, left);
    return utf8_scan_settled(s.conv.u8) ? utf8_measured(s, false) : step::progress;
}

} // namespace

size_t take_scan(stream &s, const uint8_t *p, size_t n, bool line_ends) {
    const size_t t = line_scan_feed(s.scan, p, n, line_ends);
    if (s.conv.utf8_open) utf8_scan_feed(s.u8, p, t);
    return t;
}

void line_detected(stream &s) {
    take_scan(s, s.buf + s.scanned, s.len - s.scanned, true);
    s.scanned = s.len;
    conversion_long_line_detected(s.conv, line_scan_end(s.scan, &s.conv.detect_shift), s.u8,
                                  s.buf_at);
}

void settled_line_ends(stream &s) {
    conversion_decode_rest(s.conv, s.buf, s.len, s.buf_at);
    s.len = 0;
    s.mode = line_mode::gather;
}

void scanned_line_ends(stream &s) {
    line_detected(s);
    conversion_release(s.conv);
    conversion_decode_rest(s.conv, s.buf, s.len, s.buf_at);
    s.len = s.scanned = 0;
    s.mode = line_mode::gather;
}

// The line is decoded with what its detection found when it comes again.
void measured_line_ends(stream &s) {
    s.len = s.scanned = 0;
    conversion_long_line_detected(s.conv, line_scan_end(s.scan, &s.conv.detect_shift), s.u8,
                                  s.reread_from);
    s.replay_left = s.offset - s.reread_from;
    s.offset = s.buf_at = s.reread_from;
    s.mode = line_mode::replay;
}

void start_drain(stream &s, bool final) {
    s.mode = line_mode::drain;
    s.drain_final = final;
    s.scanned = 0;
}

step drain(stream &s, const feed_view &v) {
    conversion &c = s.conv;
    if (c.held_len) return release_held(s, v);
    const size_t rest = s.len - s.scanned; // `scanned` marks the decoded bytes here
    if (rest > STREAM_WINDOW) {
        if (!fits(s, v, output_bound(STREAM_WINDOW))) return step::need_room;
        s.scanned +=
            conversion_decode_start(c, s.buf + s.scanned, STREAM_WINDOW, s.buf_at + s.scanned);
        return step::progress;
    }
    if (s.drain_final) {
        if (!fits(s, v, output_bound(rest))) return step::need_room;
        conversion_decode_rest(c, s.buf + s.scanned, rest, s.buf_at + s.scanned);
        s.len = s.scanned = 0;
        s.mode = line_mode::gather;
    } else {
        std::memmove(s.buf, s.buf + s.scanned, rest);
        s.len = rest;
        s.buf_at += s.scanned;
        s.scanned = 0;
        s.mode = line_mode::settled;
    }
    shrink(s);
    return step::progress;
}

// A terminator the text met is met again.
step utf8_measured(stream &s, bool at_end) {
    conversion_utf8_measured(s.conv,
                             at_end ? utf8_scan_text(s.conv.u8) : utf8_scan_result(s.conv.u8));
    s.offset = s.buf_at = s.line_at = s.reread_from;
    s.len = 0;
    s.ended = false;
    s.end_at = 0;
    s.mode = line_mode::gather;
    return step::reread;
}

step feed_step(stream &s, feed_view &v) {
    switch (s.mode) {
    case line_mode::gather: return gather_step(s, v);
    case line_mode::settled:
    case line_mode::replay: return decode_step(s, v);
    case line_mode::scan: return scan_step(s, v);
    case line_mode::hold: return hold_step(s, v);
    case line_mode::measure: return measure_step(s, v);
    case line_mode::drain: return drain(s, v);
    case line_mode::utf8: return utf8_step(s, v);
    }
    return step::need_input;
}

} // namespace zuv::stream_impl
