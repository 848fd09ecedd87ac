// The exported entry points.
#include <cstring>

#include <new>

#include "../convert/utf8_common.h"
#include "engine.h"
#include "names.h"
#include "stream.h"
#include "utf16.h"
#include "zuv.h"

using namespace zuv;

namespace {

// Narrows the candidates in c.word run by run; check_line returns false once reading on is
// pointless, and classify_codes turns the word into the answer. An empty text skips the loop and
// is classified from the state check_begin set up.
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

// Windows of a conversion whose output is dropped: small enough for the
// stack, large enough that the calls cost little.
constexpr size_t DROP_WINDOW = 4096;

// Output into a caller buffer of known size: straight into it while there is
// room for the worst case of a decoding window, otherwise a small window at a
// time through a scratch buffer, of which what fits is copied.
constexpr size_t SCRATCH_WINDOW = MIN_WINDOW;

// The two halves of the output hook: decode_into calls before() to learn how much input to decode
// and where to write, then after() to account for what came out. written equals total as long as
// everything has fitted. Once they differ, dst holds a finished prefix and the remaining output is
// only counted, so total still tells the size needed.
struct bounded_output {
    uint8_t *dst = nullptr;
    size_t room = 0;    // bytes the caller's buffer takes before its NUL
    size_t written = 0; // bytes stored in dst
    size_t total = 0;   // bytes the whole output needs
    bool direct = false;
    uint8_t scratch[output_bound(SCRATCH_WINDOW)];

    // Returns how many of the n input bytes to decode next. A value below n makes decode_into come
    // back for the rest. conversion_end asks with n = 0, just to have o.cur pointed at a place for
    // the closing bytes.
    size_t before(out_ctx &o, size_t n) {
        // After a cut, later output must not be stored even if it is short enough, or the buffer
        // would hold text with a gap in it.
        if (written == total) {
            const size_t free = room - written;
            if (free >= output_bound(n)) {
                direct = true;
                o.cur = dst + written;
                return n;
            }
            // The largest window whose worst case still fits: w bytes at MAX_OUTPUT_PER_BYTE each,
            // plus the slack. The comparison comes first because free is unsigned and the
            // subtraction would wrap to a huge window.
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

    // Example of a cut: with room 10, written = total = 8 and 5 bytes in scratch, 2 are copied, so
    // written becomes 10 and total 13. From then on the two differ, and each later call adds to
    // total alone.
    void after(out_ctx &o) {
        if (direct) {
            // The difference from dst is the whole length so far, not this window's, which is
            // right because before() goes direct only while written equals total.
            written = total = size_t(o.cur - dst);
            return;
        }
        const size_t m = size_t(o.cur - scratch);
        if (written == total) {
            const size_t k = m < room - written ? m : room - written;
            // With out_size 0 dst may be null, and memcpy must not be given a null pointer even
            // for no bytes; room is 0 then, so k is 0.
            if (k) std::memcpy(dst + written, scratch, k);
            written += k;
        }
        total += m;
    }
};

static_assert(ZUV_PROFILE_STRICT == PROFILE_STRICT);

conversion_options options_of(const zuv_options *opt) {
    static const zuv_options defaults = ZUV_OPTIONS_DEFAULT;
    const zuv_options &o = opt ? *opt : defaults;
    conversion_options c;
    c.extended = o.extended;
    c.no_kana = o.no_kana;
    c.substitute = o.substitute;
    c.profile = o.profile;
    c.unmapped = o.unmapped;
    c.detect_utf8 = o.detect_utf8 != 0;
    c.best_fit = true;
    return c;
}

// The names of the functions that take zuv_options: labels resolved to
// zuv's own names (and an input label's exact form), unknown names refused.
struct names {
    const char *out = nullptr, *in = nullptr;
    bool ok = false;
};
names resolve(const char *out_name, const char *in_name, conversion_options &o) {
    resolved_name out, in;
    names n;
    if (!resolve_output(out_name, out) || !resolve_input(in_name, in)) return n;
    o.exact = in.exact;
    o.seven_bit = in.seven_bit;
    // //IGNORE drops; //TRANSLIT replaces, as the options say if they
    // replace, else with the geta mark.
    if (out.unmapped == ZUV_UNMAPPED_DROP ||
        (out.unmapped >= 0 && o.unmapped >= ZUV_UNMAPPED_ERROR))
        o.unmapped = out.unmapped;
    o.output = out.out;
    o.no_x0212 = out.no_x0212;
    o.widen_kana = out.widen_kana;
    n = {out.own, in.own, true};
    return n;
}

// A whole text in memory is UTF-8 to detection only if all of it is.
void know_utf8(conversion_options &o, const char *in_name, const char *text, size_t n) {
    if (!o.detect_utf8 || o.exact || input_code(in_name) != 0) return;
    if (!text) {
        o.utf8_known = 0;
        return;
    }
    // A UTF-16 byte order mark: the text is UTF-16, read in its order.
    if (o.best_fit && utf16_mark(reinterpret_cast<const uint8_t *>(text), n) == 1) {
        o.exact = int(CODE_UTF16);
        return;
    }
    o.whole = reinterpret_cast<const uint8_t *>(text);
    o.whole_len = n;
}

// What a conversion with the options takes the text to be: the conversion
// itself, into EUC-JP, its output dropped window by window.
int detect_by_conversion(const char *text, size_t len, const conversion_options &opt);

// Feeds the whole text to the conversion, run by run of lines, until it ends
// or stops; returns conversion_end's code.
int convert_lines(conversion &c, line_reader r, const char *text) {
    r.nul_data = r.sized && c.nul_data;
    const uint8_t *const base = reinterpret_cast<const uint8_t *>(text);
    const uint8_t *run;
    while (size_t n = read_lines(r, &run)) {
        conversion_lines(c, run, n, uint64_t(run - base));
        if (c.stopped) break;
    }
    return conversion_end(c);
}

int detect_by_conversion(const char *text, size_t len, const conversion_options &opt) {
    struct dropped {
        uint8_t scratch[output_bound(DROP_WINDOW)];
    };
    static_assert(DROP_WINDOW >= MIN_WINDOW);
    dropped d;
    conversion c;
    conversion_begin(c, "EUC", "AUTO", opt, false);
    const output_hook hook{&d,
                           [](void *ctx, out_ctx &o, size_t n) {
                               o.cur = static_cast<dropped *>(ctx)->scratch;
                               return n < DROP_WINDOW ? n : DROP_WINDOW;
                           },
                           [](void *, out_ctx &) {}};
    c.hook = &hook;
    return convert_lines(c, sized_reader(text, len), text);
}

// This version's zuv_report_ex: nothing replaced yet.
zuv_report_ex new_report() {
    zuv_report_ex r{};
    r.size = sizeof r;
    return r;
}

zuv_report_ex report_of(const conversion &c) {
    zuv_report_ex r = new_report();
    r.replaced = c.out.replaced;
    r.first_replaced = c.first_replaced;
    r.first_length = c.out.replaced ? c.out.first_length : 0;
    r.stopped = c.stopped;
    r.unwritable = c.out.unwritable;
    r.first_kind = !c.out.replaced          ? 0
                   : c.out.first_unmappable ? ZUV_REPLACED_UNMAPPABLE
                                            : ZUV_REPLACED_INVALID;
    return r;
}

zuv_report short_report(const zuv_report_ex &r) {
    zuv_report s{};
    s.replaced = r.replaced;
    s.first_replaced = r.first_replaced;
    s.stopped = r.stopped;
    s.unwritable = r.unwritable;
    return s;
}

// A caller's zuv_report_ex is the first version's, this version's or a
// later one's, which this version fills as far as the caller's and its own
// fields go, and says so in `size`.  Size 0: the library's own, whole.
bool report_size_ok(const zuv_report_ex *r) {
    return !r || r->size >= ZUV_REPORT_EX_SIZE_1;
}
void put_report(zuv_report_ex *to, const zuv_report_ex &r) {
    if (!to) return;
    const size_t n = to->size == 0 || to->size >= sizeof r ? sizeof r : ZUV_REPORT_EX_SIZE_1;
    std::memcpy(static_cast<void *>(to), &r, n);
    to->size = n;
}

// ZUV_convert's body, for every set of options.
int convert_text(char *out, size_t out_size, size_t *out_len, const char *out_name, const char *in,
                 size_t in_len, const char *in_name, const conversion_options &opt,
                 zuv_report_ex *report) {
    if (!out_len || (!out && out_size)) return ZUV_E_ARG;
    conversion c;
    conversion_begin(c, out_name, in_name, opt, false);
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
    const int result = convert_lines(c, sized_reader(in, in_len), in);
    if (out_size) out[b.written] = 0;
    *out_len = b.total;
    put_report(report, report_of(c));
    if (b.total >= out_size) return ZUV_E_SPACE; // no room for all and the NUL
    return c.stopped ? ZUV_E_UNMAPPED : result;
}

} // namespace

namespace zuv {

utf16_result convert_utf16(uint8_t *out, const char *in, size_t n, const char *in_name,
                           const zuv_options *opt) {
    conversion_options o = options_of(opt);
    o.utf16 = true;
    const names named = resolve(nullptr, in_name, o);
    if (!named.ok) return {ZUV_E_NAME, 0, new_report()};
    know_utf8(o, named.in, in, n);
    conversion c;
    conversion_begin(c, nullptr, named.in, o, false);
    c.out.cur = out; // the bound holds for every window: no hook
    const int result = convert_lines(c, sized_reader(in, n), in);
    utf16_result u{};
    u.code = c.stopped ? ZUV_E_UNMAPPED : result;
    u.bytes = size_t(c.out.cur - out);
    u.report = report_of(c);
    return u;
}

} // namespace zuv

extern "C" {

ZUV_API int ZUV_CALL ZUV_check(const char *text, int extended) {
    return check_text(text_reader(text), extended);
}

ZUV_API int ZUV_CALL ZUV_detect(const char *text, size_t len, int extended) {
    return check_text(sized_reader(text, len), extended);
}

// No output size is passed, so out must have room for the whole converted text and the final NUL.
ZUV_API int ZUV_CALL ZUV_filter(char *out, const char *out_name, const char *in,
                                const char *in_name, int extended, int no_kana, int substitute) {
    if (!out) return ZUV_E_ARG;
    conversion c;
    conversion_begin(c, out_name, in_name, extended, no_kana, substitute, false);
    c.out.cur = reinterpret_cast<uint8_t *>(out);
    const int result = convert_lines(c, text_reader(in), in); // nothing stops ZUV_filter
    *c.out.cur = 0;
    return result;
}

ZUV_API int ZUV_CALL ZUV_convert(char *out, size_t out_size, size_t *out_len, const char *out_name,
                                 const char *in, size_t in_len, const char *in_name, int extended,
                                 int no_kana, int substitute) {
    conversion_options o;
    o.extended = extended;
    o.no_kana = no_kana;
    o.substitute = substitute;
    o.profile = PROFILE_STRICT; // the functions of old keep the standard encoders
    return convert_text(out, out_size, out_len, out_name, in, in_len, in_name, o, nullptr);
}

namespace {
// The body of the functions with options; `report`, when not null, is
// written unless the arguments are refused.
int convert_opt(char *out, size_t out_size, size_t *out_len, const char *out_name, const char *in,
                size_t in_len, const char *in_name, const zuv_options *opt, zuv_report_ex *report) {
    conversion_options o = options_of(opt);
    const names n = resolve(out_name, in_name, o);
    if (!n.ok) {
        if (out_len) *out_len = 0;
        if (out && out_size) *out = 0;
        put_report(report, new_report());
        return ZUV_E_NAME;
    }
    know_utf8(o, n.in, in, in_len);
    return convert_text(out, out_size, out_len, n.out, in, in_len, n.in, o, report);
}
} // namespace

ZUV_API int ZUV_CALL ZUV_convert_opt(char *out, size_t out_size, size_t *out_len,
                                     const char *out_name, const char *in, size_t in_len,
                                     const char *in_name, const zuv_options *opt,
                                     zuv_report *report) {
    zuv_report_ex r{}; // size 0 until written
    const int code = convert_opt(out, out_size, out_len, out_name, in, in_len, in_name, opt,
                                 report ? &r : nullptr);
    if (r.size) *report = short_report(r);
    return code;
}

ZUV_API int ZUV_CALL ZUV_convert_ex(char *out, size_t out_size, size_t *out_len,
                                    const char *out_name, const char *in, size_t in_len,
                                    const char *in_name, const zuv_options *opt,
                                    zuv_report_ex *report) {
    if (!report_size_ok(report)) return ZUV_E_ARG;
    return convert_opt(out, out_size, out_len, out_name, in, in_len, in_name, opt, report);
}

ZUV_API int ZUV_CALL ZUV_convert_utf16(void *out, size_t out_size, size_t *out_len, const char *in,
                                       size_t in_len, const char *in_name, const zuv_options *opt,
                                       zuv_report_ex *report) {
    if (!out || !out_len || !report_size_ok(report)) return ZUV_E_ARG;
    if (out_size < zuv::utf16_bound(in_len)) {
        *out_len = zuv::utf16_bound(in_len);
        put_report(report, new_report());
        return ZUV_E_SPACE;
    }
    const zuv::utf16_result r =
        zuv::convert_utf16(static_cast<uint8_t *>(out), in, in_len, in_name, opt);
    *out_len = r.bytes;
    put_report(report, r.report);
    return r.code;
}

ZUV_API int ZUV_CALL ZUV_detect_opt(const char *text, size_t len, const zuv_options *opt) {
    conversion_options o = options_of(opt);
    know_utf8(o, "AUTO", text, len);
    return detect_by_conversion(text, len, o);
}

// The direction matters: "AUTO" is known for input alone, and "JISBJ", a JIS name with its two
// sequence characters, for output alone. The conversions do not refuse a name that matches
// nothing; they detect the input code or write EUC.
ZUV_API int ZUV_CALL ZUV_name_known(const char *name, int output) {
    return name_known(name, output != 0) ? 1 : 0;
}

// Callers size their buffers by the public constant, so it must not drift from the one the stream
// code works with.
static_assert(ZUV_STREAM_MIN_ROOM == STREAM_MIN_ROOM);

namespace {
// Returns null when memory runs out or the stream cannot begin; nothrow keeps an exception from
// crossing the C interface. With ZUV_STREAM_CHECK the names, the hold limit and the other flags
// are ignored. A hold_limit of 0 selects the default.
zuv_stream *open_stream(const char *out_name, const char *in_name, const conversion_options &o,
                        unsigned flags, size_t hold_limit) {
    zuv_stream *z = new (std::nothrow) zuv_stream;
    if (!z) return nullptr;
    const bool ok = (flags & ZUV_STREAM_CHECK)
                        ? stream_begin_check(z->s, o.extended)
                        : stream_begin(z->s, out_name, in_name, o, (flags & ZUV_STREAM_REREAD) != 0,
                                       hold_limit ? hold_limit : DEFAULT_HOLD_LIMIT,
                                       (flags & ZUV_STREAM_END_ASCII) != 0);
    if (!ok) {
        delete z;
        return nullptr;
    }
    return z;
}
} // namespace

ZUV_API zuv_stream *ZUV_CALL ZUV_stream_open(const char *out_name, const char *in_name,
                                             int extended, int no_kana, int substitute,
                                             unsigned flags, size_t hold_limit) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = extended;
    o.no_kana = no_kana;
    o.substitute = substitute;
    o.profile = ZUV_PROFILE_STRICT;
    conversion_options c = options_of(&o);
    c.best_fit = false; // ZUV_convert's reading, but for UTF-8 detection
    return open_stream(out_name, in_name, c, flags, hold_limit);
}

ZUV_API zuv_stream *ZUV_CALL ZUV_stream_open_opt(const char *out_name, const char *in_name,
                                                 const zuv_options *opt, unsigned flags,
                                                 size_t hold_limit) {
    conversion_options o = options_of(opt);
    const names n = resolve(out_name, in_name, o);
    if (!n.ok && !(flags & ZUV_STREAM_CHECK)) return nullptr;
    return open_stream(n.out, n.in, o, flags, hold_limit);
}

namespace {
// done is what a completed call returns: ZUV_OK for a feed, the detected code for a finish.
int status_code(stream_status st, int done) {
    switch (st) {
    case stream_status::done: return done;
    case stream_status::need_room: return ZUV_E_SPACE;
    case stream_status::reread: return ZUV_REREAD;
    case stream_status::stopped: return ZUV_E_UNMAPPED;
    default: return ZUV_E_ARG;
    }
}
} // namespace

ZUV_API int ZUV_CALL ZUV_stream_feed(zuv_stream *s, const char *in, size_t in_len, size_t *in_used,
                                     char *out, size_t out_size, size_t *out_len) {
    if (!s || !in_used || !out_len || (!in && in_len) || (!out && out_size)) return ZUV_E_ARG;
    // Gives stream_feed a valid pointer when in is null, which is accepted for an empty piece.
    static const uint8_t none = 0;
    const uint8_t *p = in ? reinterpret_cast<const uint8_t *>(in) : &none;
    return status_code(stream_feed(s->s, p, in_len, in_used, reinterpret_cast<uint8_t *>(out),
                                   out ? out_size : 0, out_len),
                       ZUV_OK);
}

ZUV_API int ZUV_CALL ZUV_stream_finish(zuv_stream *s, char *out, size_t out_size, size_t *out_len) {
    if (!s || !out_len || (!out && out_size)) return ZUV_E_ARG;
    // Called in a statement of its own because it settles s->s.result: as two arguments of one
    // call, the result might be read before the stream has finished.
    const stream_status st =
        stream_finish(s->s, reinterpret_cast<uint8_t *>(out), out ? out_size : 0, out_len);
    return status_code(st, s->s.result);
}

ZUV_API size_t ZUV_CALL ZUV_stream_room(const zuv_stream *s, size_t in_len) {
    return s ? stream_room(s->s, in_len) : 0;
}

// A snapshot that changes nothing in the stream, so it can be taken between feeds. result stays 0
// until the stream has finished.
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
    info->replaced = t.conv.out.replaced;
    info->first_replaced = t.conv.first_replaced;
    info->stopped = t.conv.stopped;
    info->unwritable = t.conv.out.unwritable;
    return ZUV_OK;
}

ZUV_API int ZUV_CALL ZUV_stream_report(const zuv_stream *s, zuv_report_ex *report) {
    if (!s || !report || !report_size_ok(report)) return ZUV_E_ARG;
    put_report(report, report_of(s->s.conv));
    return ZUV_OK;
}

// Null is accepted. The stream's own resources are released before the object holding them, and
// the handle must not be used afterwards.
ZUV_API void ZUV_CALL ZUV_stream_close(zuv_stream *s) {
    if (!s) return;
    stream_free(s->s);
    delete s;
}

} // extern "C"
