// The exported entry points.
#include <cstring>

#include <new>

#include "engine.h"
#include "stream.h"
#include "zuv.h"

using namespace zuv;

namespace {

int check_text(line_reader r, int extended) {
    check_state c = check_begin(extended != 0);
    // Detecting a run of pieces at once folds in what detecting them one by
    // one would; the early stop may come a few lines later, which changes no
    // result.
    const uint8_t *run;
    while (size_t n = read_lines(r, &run))
        if (!check_line(c, run, n)) break;
    return classify_codes(c.word);
}

// Output into a caller buffer of known size: straight into it while there is
// room for the worst case of a decoding window, otherwise a small window at a
// time through a scratch buffer, of which what fits is copied.
constexpr size_t SCRATCH_WINDOW = MIN_WINDOW;

struct bounded_output {
    uint8_t *dst = nullptr;
    size_t room = 0;    // bytes the caller's buffer takes before its NUL
    size_t written = 0; // bytes stored in dst
    size_t total = 0;   // bytes the whole output needs
    bool direct = false;
    uint8_t scratch[output_bound(SCRATCH_WINDOW)];

    size_t before(out_ctx &o, size_t n) {
        if (written == total) {
            const size_t free = room - written;
            if (free >= output_bound(n)) {
                direct = true;
                o.cur = dst + written;
                return n;
            }
            const size_t w = free >= OUTPUT_SLACK ? (free - OUTPUT_SLACK) / MAX_OUTPUT_PER_BYTE : 0;
            if (w >= MIN_WINDOW) {
                direct = true;
                o.cur = dst + written;
                return w;
            }
        }
        direct = false;
        o.cur = scratch;
        return n < SCRATCH_WINDOW ? n : SCRATCH_WINDOW;
    }

    void after(out_ctx &o) {
        if (direct) {
            written = total = size_t(o.cur - dst);
            return;
        }
        const size_t m = size_t(o.cur - scratch);
        if (written == total) {
            const size_t k = m < room - written ? m : room - written;
            if (k) std::memcpy(dst + written, scratch, k);
            written += k;
        }
        total += m;
    }
};

} // namespace

extern "C" {

ZUV_API int ZUV_CALL ZUV_check(const char *text, int extended) {
    return check_text(text_reader(text), extended);
}

ZUV_API int ZUV_CALL ZUV_detect(const char *text, size_t len, int extended) {
    return check_text(sized_reader(text, len), extended);
}

ZUV_API int ZUV_CALL ZUV_filter(char *out, const char *out_name, const char *in,
                                const char *in_name, int extended, int no_kana, int substitute) {
    if (!out) return ZUV_E_ARG;
    conversion c;
    conversion_begin(c, out_name, in_name, extended, no_kana, substitute, false);
    c.out.cur = reinterpret_cast<uint8_t *>(out);
    line_reader r = text_reader(in);
    const uint8_t *run;
    while (size_t n = read_lines(r, &run)) conversion_lines(c, run, n);
    const int result = conversion_end(c);
    *c.out.cur = 0;
    return result;
}

ZUV_API int ZUV_CALL ZUV_convert(char *out, size_t out_size, size_t *out_len, const char *out_name,
                                 const char *in, size_t in_len, const char *in_name, int extended,
                                 int no_kana, int substitute) {
    if (!out_len || (!out && out_size)) return ZUV_E_ARG;
    conversion c;
    conversion_begin(c, out_name, in_name, extended, no_kana, substitute, false);
    bounded_output b;
    b.dst = reinterpret_cast<uint8_t *>(out);
    b.room = out_size ? out_size - 1 : 0;
    const output_hook hook{
        &b,
        [](void *ctx, out_ctx &o, size_t n) {
            return static_cast<bounded_output *>(ctx)->before(o, n);
        },
        [](void *ctx, out_ctx &o) { static_cast<bounded_output *>(ctx)->after(o); }};
    c.hook = &hook;
    line_reader r = sized_reader(in, in_len);
    const uint8_t *run;
    while (size_t n = read_lines(r, &run)) conversion_lines(c, run, n);
    const int result = conversion_end(c);
    if (out_size) out[b.written] = 0;
    *out_len = b.total;
    return b.total >= out_size ? ZUV_E_SPACE : result; // no room for all and the NUL
}

ZUV_API int ZUV_CALL ZUV_name_known(const char *name, int output) {
    return name_known(name, output != 0) ? 1 : 0;
}

static_assert(ZUV_STREAM_MIN_ROOM == STREAM_MIN_ROOM);

struct zuv_stream {
    zuv::stream s;
};

ZUV_API zuv_stream *ZUV_CALL ZUV_stream_open(const char *out_name, const char *in_name,
                                             int extended, int no_kana, int substitute,
                                             unsigned flags, size_t hold_limit) {
    zuv_stream *z = new (std::nothrow) zuv_stream;
    if (!z) return nullptr;
    const bool ok = (flags & ZUV_STREAM_CHECK)
                        ? stream_begin_check(z->s, extended)
                        : stream_begin(z->s, out_name, in_name, extended, no_kana, substitute,
                                       (flags & ZUV_STREAM_REREAD) != 0,
                                       hold_limit ? hold_limit : DEFAULT_HOLD_LIMIT,
                                       (flags & ZUV_STREAM_END_ASCII) != 0);
    if (!ok) {
        delete z;
        return nullptr;
    }
    return z;
}

namespace {
int status_code(stream_status st, int done) {
    switch (st) {
    case stream_status::done: return done;
    case stream_status::need_room: return ZUV_E_SPACE;
    case stream_status::reread: return ZUV_REREAD;
    default: return ZUV_E_ARG;
    }
}
} // namespace

ZUV_API int ZUV_CALL ZUV_stream_feed(zuv_stream *s, const char *in, size_t in_len, size_t *in_used,
                                     char *out, size_t out_size, size_t *out_len) {
    if (!s || !in_used || !out_len || (!in && in_len) || (!out && out_size)) return ZUV_E_ARG;
    static const uint8_t none = 0;
    const uint8_t *p = in ? reinterpret_cast<const uint8_t *>(in) : &none;
    return status_code(stream_feed(s->s, p, in_len, in_used, reinterpret_cast<uint8_t *>(out),
                                   out ? out_size : 0, out_len),
                       ZUV_OK);
}

ZUV_API int ZUV_CALL ZUV_stream_finish(zuv_stream *s, char *out, size_t out_size, size_t *out_len) {
    if (!s || !out_len || (!out && out_size)) return ZUV_E_ARG;
    const stream_status st =
        stream_finish(s->s, reinterpret_cast<uint8_t *>(out), out ? out_size : 0, out_len);
    return status_code(st, s->s.result);
}

ZUV_API size_t ZUV_CALL ZUV_stream_room(const zuv_stream *s, size_t in_len) {
    return s ? stream_room(s->s, in_len) : 0;
}

ZUV_API int ZUV_CALL ZUV_stream_info(const zuv_stream *s, zuv_stream_info *info) {
    if (!s || !info) return ZUV_E_ARG;
    const stream &t = s->s;
    info->offset = t.offset;
    info->end_at = t.end_at;
    info->decided_at = t.decided_at;
    info->ended = t.ended;
    info->decided = t.decided_early;
    info->result = t.finished ? t.result : 0;
    info->answered = t.check_over;
    return ZUV_OK;
}

ZUV_API void ZUV_CALL ZUV_stream_close(zuv_stream *s) {
    if (!s) return;
    stream_free(s->s);
    delete s;
}

} // extern "C"
