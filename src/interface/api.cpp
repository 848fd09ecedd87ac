// The exported entry points.
#include <cstdlib>
#include <cstring>

#include "engine.h"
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

// Bytes one step may need on the way to a bounded buffer that is nearly full.
constexpr size_t SCRATCH_SIZE = line_output_bound(HOLD_SIZE, LINE_LIMIT);

// Output into a caller buffer of known size: straight into it while there is
// room for the worst case, otherwise through a scratch buffer.
struct bounded_output {
    uint8_t *dst;
    size_t room;        // bytes the caller's buffer takes before its NUL
    size_t written = 0; // bytes stored in dst
    size_t total = 0;   // bytes the whole output needs
    uint8_t *scratch = nullptr;

    // Whether output of the worst-case size `need` goes straight to dst.
    bool direct(size_t need) const { return written == total && room - written >= need; }

    // Runs `step` writing at c.out.cur, given the worst-case size `need`.
    template <class Step>
    bool run(conversion &c, size_t need, Step &&step) {
        if (direct(need)) {
            c.out.cur = dst + written;
            step();
            written = total = size_t(c.out.cur - dst);
            return true;
        }
        if (!scratch && !(scratch = static_cast<uint8_t *>(std::malloc(SCRATCH_SIZE))))
            return false;
        c.out.cur = scratch;
        step();
        const size_t m = size_t(c.out.cur - scratch);
        if (written == total) {
            const size_t k = m < room - written ? m : room - written;
            if (k) std::memcpy(dst + written, scratch, k);
            written += k;
        }
        total += m;
        return true;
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
    bounded_output b{reinterpret_cast<uint8_t *>(out), out_size ? out_size - 1 : 0};
    line_reader r = sized_reader(in, in_len);
    const uint8_t *run;
    int result = -1;
    bool ok = true;
    while (size_t n = read_lines(r, &run)) {
        // A whole run while the caller's buffer has room for it; near the
        // end of the room, a piece at a time through the scratch buffer.
        const size_t need = line_output_bound(c.held_len, n);
        if (b.direct(need)) {
            b.run(c, need, [&] { conversion_lines(c, run, n); });
            continue;
        }
        for (size_t i = 0; ok && i < n;) {
            const uint8_t *line = run + i;
            const size_t m = piece_length(line, n - i);
            ok = b.run(c, line_output_bound(c.held_len, m), [&] { conversion_line(c, line, m); });
            i += m;
        }
        if (!ok) break;
    }
    if (ok) ok = b.run(c, line_output_bound(c.held_len, 0), [&] { result = conversion_end(c); });
    std::free(b.scratch);
    if (out_size) out[b.written] = 0;
    *out_len = b.total;
    if (!ok) return -1;
    return b.total >= out_size ? ZUV_E_SPACE : result; // no room for all and the NUL
}

} // extern "C"
