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
    bool ended = false; // the end of the text is known

    zuv_stream_info info() const {
        zuv_stream_info i;
        ZUV_stream_info(s, &i);
        return i;
    }

    // After each feed or finish: notes the byte that ended the text (in the
    // block read at text offset `at`), then hands `len` bytes of output over
    // and takes the next room.
    int hand(size_t len, const char *block = nullptr, unsigned long long at = 0, size_t n = 0) {
        if (!ended) {
            const zuv_stream_info i = info();
            if (i.ended) {
                ended = true;
                if (block && i.end_at >= at && i.end_at - at < n)
                    p.end_byte = static_cast<unsigned char>(block[i.end_at - at]);
            }
        }
        if (!p.write) return ZUV_OK;
        out = p.write(p.ctx, out, len, &room);
        if (!out) return ZUV_E_IO;
        return room < ZUV_STREAM_MIN_ROOM ? ZUV_E_ARG : ZUV_OK;
    }

    // Feeds the block read at text offset `at`: ZUV_OK, ZUV_REREAD (the
    // stream wants the text again from its offset), ZUV_E_UNMAPPED, or an
    // error.
    int feed(const char *block, size_t n, unsigned long long at) {
        for (size_t done = 0; done < n;) {
            size_t used = 0, len = 0;
            const int rc = ZUV_stream_feed(s, block + done, n - done, &used, out, room, &len);
            if (const int h = hand(len, block, at, n)) return h;
            if (rc == ZUV_REREAD || rc == ZUV_E_UNMAPPED) return rc;
            if (rc == ZUV_E_SPACE && used == 0 && len == 0) return ZUV_E_ARG; // no room at all
            if (rc != ZUV_OK && rc != ZUV_E_SPACE) return rc;
            done += used;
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
    r.ended = i.ended != 0;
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
        const int rc = r.feed(p->in, static_cast<size_t>(n), at);
        if (rc == ZUV_REREAD)
            offset = r.info().offset;
        else if (rc != ZUV_OK && rc != ZUV_E_UNMAPPED)
            return rc;
    }
}

} // extern "C"
