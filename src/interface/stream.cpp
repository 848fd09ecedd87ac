#include "stream.h"

#include "../convert/jis.h"

#include <cstdlib>
#include <cstring>

namespace zuv {

namespace {

constexpr size_t BUF_SIZE = STREAM_WINDOW + 64;
// The longest return to single bytes: a kanji-out sequence.
constexpr size_t JIS_RETURN_MAX = sizeof(jis_sequences::out);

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

// The line scan, and UTF-8 detection beside it while it is open, take the
// next bytes of the line; how many the line scan took.
size_t take_scan(stream &s, const uint8_t *p, size_t n, bool line_ends) {
    const size_t t = line_scan_feed(s.scan, p, n, line_ends);
    if (s.conv.utf8_open) utf8_scan_feed(s.u8, p, t);
    return t;
}

bool reserve(stream &s, size_t need) {
    if (need <= s.cap) return true;
    size_t cap = s.cap;
    while (cap < need) cap = cap > SIZE_MAX / 2 ? SIZE_MAX : cap * 2;
    if (cap > s.hold_limit && need <= s.hold_limit) cap = s.hold_limit;
    void *p = std::realloc(s.buf, cap);
    if (!p) return false;
    s.buf = static_cast<uint8_t *>(p);
    s.cap = cap;
    return true;
}

void append(stream &s, const uint8_t *p, size_t k) {
    if (k) std::memcpy(s.buf + s.len, p, k);
    s.len += k;
}

// Drops the first k bytes of buf (decoded, or to be fed again).
void drop_front(stream &s, size_t k) {
    std::memmove(s.buf, s.buf + k, s.len - k);
    s.len -= k;
    s.buf_at += k;
    s.scanned = s.scanned > k ? s.scanned - k : 0;
}

// A held line is decoded; memory goes back to its usual size.
void shrink(stream &s) {
    if (s.cap <= BUF_SIZE) return;
    if (void *p = std::realloc(s.buf, BUF_SIZE)) {
        s.buf = static_cast<uint8_t *>(p);
        s.cap = BUF_SIZE;
    }
}

void scan_more(stream &s) {
    if (s.scanned < s.len) s.scanned += take_scan(s, s.buf + s.scanned, s.len - s.scanned, false);
}

// The line's detection is over: fold it in as conversion_line would.
void line_detected(stream &s) {
    take_scan(s, s.buf + s.scanned, s.len - s.scanned, true);
    s.scanned = s.len;
    conversion_long_line_detected(s.conv, line_scan_end(s.scan, &s.conv.detect_shift), s.u8,
                                  s.buf_at);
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

enum class step { progress, need_room, need_input, reread };

struct feed_view {
    const uint8_t *in;
    size_t n, pos = 0;
    bool term_known = false;
    size_t term = 0; // index of the terminator, or n
    uint8_t *out_end;
};

// Input bytes available to the current mode.
size_t available(stream &s, feed_view &v) {
    if (s.mode == line_mode::replay) {
        const size_t left = v.n - v.pos;
        return s.replay_left < left ? size_t(s.replay_left) : left;
    }
    if (s.ended) return 0;
    if (!v.term_known) {
        v.term = v.pos + find_terminator(v.in + v.pos, v.n - v.pos);
        v.term_known = true;
    }
    return v.term - v.pos;
}

void consume(stream &s, feed_view &v, size_t k) {
    v.pos += k;
    s.offset += k;
}

bool fits(const stream &s, const feed_view &v, size_t need) {
    return size_t(v.out_end - s.conv.out.cur) >= need;
}

step drain(stream &s, const feed_view &v) {
    conversion &c = s.conv;
    if (c.held_len) {
        if (!fits(s, v, output_bound(c.held_len))) return step::need_room;
        conversion_release(c);
        return step::progress;
    }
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

// Lines held for UTF-8 detection filled the hold, and the caller can feed
// the text again: the rest is only scanned for UTF-8 from here on.
void measure_utf8(stream &s) {
    s.reread_from = s.conv.held_at;
    s.len = 0;
    s.mode = line_mode::utf8;
}

// UTF-8 detection is over (at the end of the text, `at_end`): the text is
// fed again from the first held line.  A terminator it met is met again.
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

// The held bytes are decoded a window at a time from now on.
void start_drain(stream &s, bool final) {
    s.mode = line_mode::drain;
    s.drain_final = final;
    s.scanned = 0;
}

step feed_step(stream &s, feed_view &v) {
    conversion &c = s.conv;
    const uint8_t *p = v.in + v.pos;
    switch (s.mode) {
    case line_mode::gather: {
        const size_t left = available(s, v);
        if (!left) return step::need_input;
        if (s.len == 0) {
            s.line_at = s.buf_at = s.offset;
            const size_t k = left < STREAM_WINDOW ? left : STREAM_WINDOW;
            if (const uint8_t *lf = last_line_feed(p, k)) {
                const size_t m = size_t(lf - p) + 1;
                if (!fits(s, v, output_bound(c.held_len + m))) return step::need_room;
                conversion_lines(c, p, m, s.offset);
                consume(s, v, m);
                if (c.utf8_measure) measure_utf8(s);
                return step::progress;
            }
            append(s, p, k);
            consume(s, v, k);
            if (s.len == STREAM_WINDOW) become_long(s);
            return step::progress;
        }
        const size_t k = left < STREAM_WINDOW - s.len ? left : STREAM_WINDOW - s.len;
        if (const void *lf = std::memchr(p, '\n', k)) {
            const size_t m = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
            if (!fits(s, v, output_bound(c.held_len + s.len + m))) return step::need_room;
            append(s, p, m);
            consume(s, v, m);
            conversion_line(c, s.buf, s.len, s.line_at);
            s.len = 0;
            if (c.utf8_measure) measure_utf8(s);
            return step::progress;
        }
        append(s, p, k);
        consume(s, v, k);
        if (s.len == STREAM_WINDOW) become_long(s);
        return step::progress;
    }
    case line_mode::settled:
    case line_mode::replay: {
        const bool replay = s.mode == line_mode::replay;
        if (c.held_len) { // released before the line that decided them
            if (!fits(s, v, output_bound(c.held_len))) return step::need_room;
            conversion_release(c);
            return step::progress;
        }
        if (s.len >= STREAM_WINDOW) {
            if (!fits(s, v, output_bound(s.len))) return step::need_room;
            drop_front(s, conversion_decode_start(c, s.buf, s.len, s.buf_at));
            return step::progress;
        }
        const size_t left = available(s, v);
        if (!left) return step::need_input;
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
        if (line_ends) {
            conversion_decode_rest(c, s.buf, s.len, s.buf_at);
            s.len = 0;
            s.mode = line_mode::gather;
        }
        return step::progress;
    }
    case line_mode::scan: {
        scan_more(s);
        if (!may_decode_early(s)) {
            // A high byte, or lines held: nothing more of the line is decoded
            // before its detection is over.  What came before a high byte of
            // a 7-bit text goes first.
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
        if (s.len >= STREAM_WINDOW / 2) {
            if (!fits(s, v, output_bound(s.scanned))) return step::need_room;
            const size_t u = conversion_decode_start(c, s.buf, s.scanned, s.buf_at);
            drop_front(s, u);
            if (u) return step::progress;
        }
        const size_t left = available(s, v);
        if (!left) return step::need_input;
        size_t k = left < STREAM_WINDOW - s.len ? left : STREAM_WINDOW - s.len;
        const void *lf = std::memchr(p, '\n', k);
        if (lf) {
            k = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
            if (!fits(s, v, output_bound(c.held_len + s.len + k))) return step::need_room;
        }
        append(s, p, k);
        consume(s, v, k);
        if (lf) {
            line_detected(s);
            conversion_release(c);
            conversion_decode_rest(c, s.buf, s.len, s.buf_at);
            s.len = s.scanned = 0;
            s.mode = line_mode::gather;
        }
        return step::progress;
    }
    case line_mode::hold: {
        const size_t left = available(s, v);
        if (!left) return step::need_input;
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
    case line_mode::measure: {
        const size_t left = available(s, v);
        if (!left) return step::need_input;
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
        // The line is over: it is fed again, and decoded with what its
        // detection found.
        s.len = s.scanned = 0;
        conversion_long_line_detected(c, line_scan_end(s.scan, &c.detect_shift), s.u8,
                                      s.reread_from);
        s.replay_left = s.offset - s.reread_from;
        s.offset = s.buf_at = s.reread_from;
        s.mode = line_mode::replay;
        return step::reread;
    }
    case line_mode::drain: return drain(s, v);
    case line_mode::utf8: {
        const size_t left = available(s, v);
        if (!left) return step::need_input;
        utf8_scan_feed(c.u8, p, left);
        consume(s, v, left);
        return utf8_scan_settled(c.u8) ? utf8_measured(s, false) : step::progress;
    }
    }
    return step::need_input;
}

// The check: whole lines go to check_line as in memory; the rest of a line
// is kept while it is short, and scanned as it comes once it is long.
void check_feed(stream &s, const uint8_t *p, size_t n) {
    while (n && !s.check_over) {
        if (s.mode == line_mode::gather) {
            const size_t k = n < STREAM_WINDOW - s.len ? n : STREAM_WINDOW - s.len;
            if (s.len == 0) {
                if (const uint8_t *lf = last_line_feed(p, k)) {
                    const size_t m = size_t(lf - p) + 1;
                    s.check_over = !check_line(s.check, p, m);
                    p += m;
                    n -= m;
                    continue;
                }
            } else if (const void *lf = std::memchr(p, '\n', k)) {
                const size_t m = size_t(static_cast<const uint8_t *>(lf) - p) + 1;
                append(s, p, m);
                s.check_over = !check_line(s.check, s.buf, s.len);
                s.len = 0;
                p += m;
                n -= m;
                continue;
            }
            append(s, p, k);
            p += k;
            n -= k;
            if (s.len == STREAM_WINDOW) {
                s.scan = line_scan_begin(s.check.extended, false, s.check.shift);
                s.scanned = 0;
                s.mode = line_mode::scan;
            }
            continue;
        }
        // A long line: its pieces go through the line scan; the scan's
        // undecided tail waits in buf, with the bytes that decide it.
        const void *lf = std::memchr(p, '\n', n);
        size_t k = lf ? size_t(static_cast<const uint8_t *>(lf) - p) + 1 : n;
        if (s.len && k > 16) k = 16;
        const bool ends = lf && k == size_t(static_cast<const uint8_t *>(lf) - p) + 1;
        if (s.len) {
            append(s, p, k);
            drop_front(s, line_scan_feed(s.scan, s.buf, s.len, ends));
        } else {
            const size_t t = line_scan_feed(s.scan, p, k, ends);
            append(s, p + t, k - t);
        }
        p += k;
        n -= k;
        if (ends) {
            s.check.word = fold_detect(s.check.word, line_scan_end(s.scan, &s.check.shift));
            s.check_over = (s.check.word & CODE_8BIT) && !(s.check.word & CANDIDATES);
            s.len = 0;
            s.mode = line_mode::gather;
        }
    }
}

void check_finish(stream &s) {
    // A long line ends here even when its scan has taken all of it.
    if (!s.check_over && (s.len || s.mode != line_mode::gather)) {
        if (s.mode == line_mode::gather) {
            check_line(s.check, s.buf, s.len);
        } else {
            line_scan_feed(s.scan, s.buf, s.len, true);
            s.check.word = fold_detect(s.check.word, line_scan_end(s.scan, &s.check.shift));
        }
    }
    s.len = 0;
    s.mode = line_mode::gather;
    s.result = classify_codes(s.check.word);
    s.finished = true;
}

} // namespace

bool stream_begin_check(stream &s, int extended) {
    conversion_options o;
    o.extended = extended;
    const bool ok = stream_begin(s, nullptr, nullptr, o, false, 0);
    s.check_only = true;
    s.check = check_begin(extended != 0);
    s.check_over = false;
    return ok;
}

bool stream_begin(stream &s, const char *out_name, const char *in_name,
                  const conversion_options &opt, bool can_reread, size_t hold_limit,
                  bool end_in_ascii) {
    s.end_in_ascii = end_in_ascii;
    conversion_begin(s.conv, out_name, in_name, opt, true);
    s.conv.utf8_reread = can_reread;
    s.hold_limit = hold_limit < BUF_SIZE ? BUF_SIZE : hold_limit;
    s.can_reread = can_reread;
    s.mode = line_mode::gather;
    s.len = s.scanned = 0;
    s.offset = s.buf_at = s.line_at = 0;
    s.ended = s.decided_early = s.finished = false;
    s.end_at = s.decided_at = s.reread_from = s.replay_left = 0;
    s.result = 0;
    s.check_only = s.check_over = false;
    if (!s.buf) {
        s.buf = static_cast<uint8_t *>(std::malloc(BUF_SIZE));
        s.cap = s.buf ? BUF_SIZE : 0;
    }
    shrink(s);
    return s.buf != nullptr;
}

void stream_free(stream &s) {
    std::free(s.buf);
    s.buf = nullptr;
    s.cap = 0;
}

stream_status stream_feed(stream &s, const uint8_t *in, size_t n, size_t *used, uint8_t *out,
                          size_t room, size_t *written) {
    *used = *written = 0;
    if (s.finished) return stream_status::misuse;
    if (s.check_only) {
        // The check reads on only while the text goes on and no answer is final.
        if (!s.ended && !s.check_over) {
            const size_t t = find_terminator(in, n);
            check_feed(s, in, t);
            s.offset += t;
            if (t < n && !s.check_over) {
                s.ended = true;
                s.end_at = s.offset;
            }
        }
        *used = n;
        return stream_status::done;
    }
    s.conv.out.cur = out;
    feed_view v{in, n, 0, false, 0, out + room};
    step r;
    while ((r = feed_step(s, v)) == step::progress && !s.conv.stopped) {
    }
    *written = size_t(s.conv.out.cur - out);
    if (s.conv.stopped) {
        // A character without a form stopped the conversion: the rest of
        // the text is not read.
        *used = n;
        s.mode = line_mode::gather;
        s.len = 0;
        return stream_status::stopped;
    }
    switch (r) {
    case step::need_room: *used = v.pos; return stream_status::need_room;
    case step::reread: *used = v.pos; return stream_status::reread;
    default: break;
    }
    // All the input is taken: what lies past a terminator is ignored.
    if (!s.ended && v.term_known && v.term < n) {
        s.ended = true;
        s.end_at = s.offset;
    }
    *used = n;
    return stream_status::done;
}

stream_status stream_finish(stream &s, uint8_t *out, size_t room, size_t *written) {
    *written = 0;
    if (s.finished) return s.conv.stopped ? stream_status::stopped : stream_status::done;
    if (s.check_only) {
        check_finish(s);
        return stream_status::done;
    }
    conversion &c = s.conv;
    c.out.cur = out;
    feed_view v{nullptr, 0, 0, false, 0, out + room};
    const auto done_with = [&](stream_status st) {
        *written = size_t(c.out.cur - out);
        return st;
    };
    for (;;) {
        if (c.stopped) { // a character without a form ended the text
            s.result = conversion_end(c);
            s.finished = true;
            return done_with(stream_status::stopped);
        }
        switch (s.mode) {
        case line_mode::gather:
            if (s.len) {
                if (!fits(s, v, output_bound(c.held_len + s.len)))
                    return done_with(stream_status::need_room);
                conversion_line(c, s.buf, s.len, s.line_at);
                s.len = 0;
                continue;
            }
            if (!fits(s, v, output_bound(c.held_len) + JIS_RETURN_MAX))
                return done_with(stream_status::need_room);
            s.result = conversion_end(c);
            s.finished = true;
            // Held text released at the end may hold the character that stops.
            if (c.stopped) return done_with(stream_status::stopped);
            if (s.end_in_ascii && (c.out_code & CODE_JIS)) jis_to_ascii(c.out);
            return done_with(stream_status::done);
        case line_mode::settled:
            if (!fits(s, v, output_bound(s.len))) return done_with(stream_status::need_room);
            conversion_decode_rest(c, s.buf, s.len, s.buf_at);
            s.len = 0;
            s.mode = line_mode::gather;
            continue;
        case line_mode::scan:
            if (!fits(s, v, output_bound(c.held_len + s.len)))
                return done_with(stream_status::need_room);
            line_detected(s);
            conversion_release(c);
            conversion_decode_rest(c, s.buf, s.len, s.buf_at);
            s.len = s.scanned = 0;
            s.mode = line_mode::gather;
            continue;
        case line_mode::hold:
            line_detected(s);
            start_drain(s, true);
            continue;
        case line_mode::drain:
            if (drain(s, v) == step::need_room) return done_with(stream_status::need_room);
            continue;
        case line_mode::measure:
            take_scan(s, s.buf, s.len, true);
            s.len = s.scanned = 0;
            conversion_long_line_detected(c, line_scan_end(s.scan, &c.detect_shift), s.u8,
                                          s.reread_from);
            s.replay_left = s.offset - s.reread_from;
            s.offset = s.buf_at = s.reread_from;
            s.mode = line_mode::replay;
            return done_with(stream_status::reread);
        case line_mode::replay:
            if (s.replay_left) return done_with(stream_status::misuse);
            s.mode = line_mode::gather;
            continue;
        case line_mode::utf8: utf8_measured(s, true); return done_with(stream_status::reread);
        }
    }
}

size_t stream_room(const stream &s, size_t n) {
    const size_t held = s.conv.held_len + s.len;
    return n > SIZE_MAX / MAX_OUTPUT_PER_BYTE - held - OUTPUT_SLACK ? SIZE_MAX
                                                                    : output_bound(held + n);
}

} // namespace zuv
