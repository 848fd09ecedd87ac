// The stream's entry points and its line buffer; the steps of a feed are
// in stream_steps.cpp.
#include "stream.h"

#include "../convert/jis.h"
#include "stream_steps.h"

#include <cstdlib>
#include <cstring>

namespace zuv {

namespace stream_impl {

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

void shrink(stream &s) {
    if (s.cap <= BUF_SIZE) return;
    if (void *p = std::realloc(s.buf, BUF_SIZE)) {
        s.buf = static_cast<uint8_t *>(p);
        s.cap = BUF_SIZE;
    }
}

} // namespace stream_impl

namespace {
// The longest return to single bytes: a kanji-out sequence.
constexpr size_t JIS_RETURN_MAX = sizeof(jis_sequences::out);
} // namespace

using namespace stream_impl;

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
    s.mark_byte = -1;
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

namespace {
stream_status feed_text(stream &s, const uint8_t *in, size_t n, size_t *used, uint8_t *out,
                        size_t room, size_t *written);

// UTF-16 detection at the start of the text, before feed_text sees a byte
// of it.  A first byte FE or FF that comes alone is held (mark_byte) until
// the next tells: with it a byte order mark, taken, or not one, when FF
// ends the text there and FE is fed as it came.  Returns the bytes of `in`
// it took (held or taken).
size_t utf16_mark_step(stream &s, const uint8_t *in, size_t n, uint8_t *out, size_t room,
                       size_t *written) {
    conversion &c = s.conv;
    const int held = s.mark_byte;
    if (held < 0) {
        const int m = utf16_mark(in, n);
        if (m < 0) {
            s.mark_byte = in[0];
            s.offset = 1;
            return 1;
        }
        c.utf16_mark_open = false;
        if (m) conversion_read_utf16(c, int(CODE_UTF16)); // the decoder takes the mark
        return 0;
    }
    c.utf16_mark_open = false;
    s.mark_byte = -1;
    s.offset = 0;
    const uint8_t pair[2] = {uint8_t(held), n ? in[0] : uint8_t(0)};
    if (n && utf16_mark(pair, 2) == 1) {
        conversion_read_utf16(c, held == 0xFF ? int(CODE_UTF16LE) : int(CODE_UTF16BE));
        s.offset = s.buf_at = s.line_at = 2;
        return 1;
    }
    if (held == 0xFF) { // the text ends at its first byte
        s.ended = true;
        s.end_at = 0;
        return 0;
    }
    size_t u;
    feed_text(s, pair, 1, &u, out, room, written); // FE alone: gathered, nothing written
    return 0;
}
} // namespace

stream_status stream_feed(stream &s, const uint8_t *in, size_t n, size_t *used, uint8_t *out,
                          size_t room, size_t *written) {
    *used = *written = 0;
    if (s.finished) return stream_status::misuse;
    size_t took = 0;
    if (s.conv.utf16_mark_open && n && !s.check_only) {
        size_t w = 0;
        took = utf16_mark_step(s, in, n, out, room, &w);
        if (s.conv.utf16_mark_open) { // a byte held
            *used = took;
            return stream_status::done;
        }
        const stream_status st =
            feed_text(s, in + took, n - took, used, out + w, room - w, written);
        *used += took;
        *written += w;
        return st;
    }
    return feed_text(s, in, n, used, out, room, written);
}

namespace {
stream_status feed_text(stream &s, const uint8_t *in, size_t n, size_t *used, uint8_t *out,
                        size_t room, size_t *written) {
    *used = *written = 0;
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
} // namespace

stream_status stream_finish(stream &s, uint8_t *out, size_t room, size_t *written) {
    *written = 0;
    if (s.finished) return s.conv.stopped ? stream_status::stopped : stream_status::done;
    if (s.check_only) {
        check_finish(s);
        return stream_status::done;
    }
    conversion &c = s.conv;
    size_t w = 0;
    if (c.utf16_mark_open) { // the text may be one byte, held
        if (s.mark_byte >= 0) utf16_mark_step(s, nullptr, 0, out, room, &w);
        c.utf16_mark_open = false;
    }
    c.out.cur = out + w;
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
            if (s.piece && !s.ended) { // a later piece ends the text
                s.result = classify_codes(c.last);
                s.finished = true;
                return done_with(stream_status::done);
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
            settled_line_ends(s);
            continue;
        case line_mode::scan:
            if (!fits(s, v, output_bound(c.held_len + s.len)))
                return done_with(stream_status::need_room);
            scanned_line_ends(s);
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
            measured_line_ends(s);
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
