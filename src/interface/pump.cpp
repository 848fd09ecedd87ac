// One text through a stream: the read, feed, finish and re-read loop that
// the tool, the Python package and any other reader of files and pipes
// would otherwise each write again, on the stream's public calls.
#include "zuv.h"

namespace {

struct pump_run {
    zuv_stream *s;
    zuv_pump &p;
    char *out = nullptr;
    size_t room = 0;

    // Hands `len` bytes of output over and takes the next room; false when
    // the callback stopped the pump.
    int hand(size_t len) {
        if (len == 0) return ZUV_OK;
        out = p.write(p.ctx, out, len, &room);
        if (!out) return ZUV_E_IO;
        return room < ZUV_STREAM_MIN_ROOM ? ZUV_E_ARG : ZUV_OK;
    }

    zuv_stream_info info() const {
        zuv_stream_info i;
        ZUV_stream_info(s, &i);
        return i;
    }

    // Feeds one block read at text offset `at`; ZUV_OK, ZUV_REREAD (the
    // stream wants the text again from its offset), or an error.
    int feed(const char *in, size_t n) {
        while (n) {
            size_t used = 0, len = 0;
            const int rc = ZUV_stream_feed(s, in, n, &used, out, room, &len);
            if (const int h = hand(len)) return h;
            if (rc == ZUV_REREAD || rc == ZUV_E_UNMAPPED) return rc;
            if (rc == ZUV_E_SPACE && used == 0 && len == 0) return ZUV_E_ARG; // no room at all
            if (rc != ZUV_OK && rc != ZUV_E_SPACE) return rc;
            in += used;
            n -= used;
        }
        return ZUV_OK;
    }

    // Finishes the text: its result code, ZUV_REREAD, or an error.
    int finish() {
        for (;;) {
            size_t len = 0;
            const int rc = ZUV_stream_finish(s, out, room, &len);
            if (const int h = hand(len)) return h;
            if (rc != ZUV_E_SPACE) return rc;
            if (len == 0) return ZUV_E_ARG;
        }
    }
};

} // namespace

extern "C" {

ZUV_API int ZUV_CALL ZUV_stream_pump(zuv_stream *s, zuv_pump *p) {
    if (!s || !p || !p->read || !p->in || p->in_size == 0) return ZUV_E_ARG;
    pump_run r{s, *p};
    zuv_stream_info i = r.info();
    unsigned long long offset = i.offset;
    p->read_to = offset;
    p->end_byte = -1;
    bool ended = i.ended != 0;
    if (p->write) {
        r.out = p->write(p->ctx, nullptr, 0, &r.room);
        if (!r.out) return ZUV_E_IO;
        if (r.room < ZUV_STREAM_MIN_ROOM) return ZUV_E_ARG;
    }
    for (;;) {
        // Nothing past the end of the text is read, but a line held across
        // a terminator may be asked for again.
        i = r.info();
        const bool over = i.stopped || i.answered || (i.ended && i.offset >= i.end_at);
        long long n = 0;
        if (!over) {
            n = p->read(p->ctx, offset, p->in, p->in_size);
            if (n < 0 || static_cast<unsigned long long>(n) > p->in_size) return ZUV_E_IO;
        }
        if (n == 0) {
            const int rc = r.finish();
            if (rc != ZUV_REREAD) return rc;
            offset = r.info().offset;
            continue;
        }
        const unsigned long long at = offset;
        offset += static_cast<unsigned long long>(n);
        if (offset > p->read_to) p->read_to = offset;
        const int rc = r.feed(p->in, static_cast<size_t>(n));
        if (rc == ZUV_REREAD) {
            offset = r.info().offset;
            continue;
        }
        if (rc != ZUV_OK && rc != ZUV_E_UNMAPPED) return rc;
        if (!ended) {
            i = r.info();
            if (i.ended) {
                ended = true;
                if (i.end_at >= at && i.end_at < offset)
                    p->end_byte = static_cast<unsigned char>(p->in[i.end_at - at]);
            }
        }
    }
}

} // extern "C"
