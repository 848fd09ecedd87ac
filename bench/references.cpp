/*
 * Runs the converters zuv is measured against. iconv and ICU work in this process: opened once,
 * then run repeatedly, each run starting from the initial state and overwriting the shared
 * out_buf, so a result must be taken before the next run. encoding_rs is a separate program
 * started through the shell, whose output or timing comes back over a pipe.
 */
#include "references.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace zuv_bench {

iconv_ref::~iconv_ref() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

bool iconv_ref::open(const char *from, const char *to) {
    cd = iconv_open(to, from);
    return cd != reinterpret_cast<iconv_t>(-1);
}

long iconv_ref::run(const text &in, size_t *at) {
    // Drops any shift state the previous run left in cd.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in.c_str());
    size_t left = in.n;
    char *dst = reinterpret_cast<char *>(out_buf.p.get());
    size_t room = out_buf.size;
    replaced = 0;
    // iconv moves src, left, dst and room as it goes, so after a replacement the loop resumes
    // behind the skipped bytes.
    while (iconv(cd, &src, &left, &dst, &room) == size_t(-1)) {
        if (!lenient || errno == E2BIG || room == 0) {
            if (at) *at = in.n - left;
            return -1;
        }
        const uint8_t b = uint8_t(*src);
        // Length by lead byte: E3 skips 3, a stray 80 to BF only 1.
        size_t skip = !utf8_in || b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // A sequence cut off at the end of the input must not take left below zero.
        skip = std::min(skip, left);
        src += skip;
        left -= skip;
        *dst++ = '?';
        --room;
        ++replaced;
    }
    // Writes the closing escape of a stateful encoding such as ISO-2022-JP, which counts towards
    // the length.
    if (iconv(cd, nullptr, nullptr, &dst, &room) == size_t(-1)) {
        if (at) *at = in.n;
        return -1;
    }
    return long(dst - reinterpret_cast<char *>(out_buf.p.get()));
}

#ifdef ZUV_BENCH_ICU
icu_ref::~icu_ref() {
    if (from) ucnv_close(from);
    if (to) ucnv_close(to);
}

bool icu_ref::open(const char *from_name, const char *to_name) {
    UErrorCode e = U_ZERO_ERROR;
    from = ucnv_open(from_name, &e);
    // ICU calls do nothing once e holds a failure, so one check covers both opens.
    to = ucnv_open(to_name, &e);
    return U_SUCCESS(e) && from && to;
}

long icu_ref::run(const text &in) {
    UErrorCode e = U_ZERO_ERROR;
    char *const out = reinterpret_cast<char *>(out_buf.p.get());
    char *dst = out;
    const char *src = in.c_str();
    UChar *ps = pivot.data(), *pt = pivot.data();
    ucnv_convertEx(to, from, &dst, out + out_buf.size, &src, src + in.n, pivot.data(), &ps, &pt,
                   pivot.data() + pivot.size(), true, true, &e);
    return U_SUCCESS(e) ? long(dst - out) : -1;
}
#endif

std::string encoding_rs_binary() {
#ifdef ZUV_BENCH_ENCODING_RS
    if (access(ZUV_BENCH_ENCODING_RS, X_OK) == 0) return ZUV_BENCH_ENCODING_RS;
#endif
    return "";
}

namespace {

bool run_command(const std::string &cmd, std::string &out) {
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return false;
    out.clear();
    char b[1 << 16];
    // Reads to the end before pclose, so the child cannot block on a full pipe.
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) out.append(b, n);
    return pclose(f) == 0;
}

} // namespace

bool encoding_rs_convert(const char *dir, const char *name, const text &in, std::string &out) {
    return run_command(shell_quote(encoding_rs_binary()) + " " + dir + " " + name + " <" +
                           shell_quote(in.path),
                       out);
}

double encoding_rs_time(const char *dir, const char *name, const text &in, int ms) {
    std::string out;
    if (!run_command(shell_quote(encoding_rs_binary()) + " bench " + dir + " " + name + " " +
                         shell_quote(in.path) + " " + std::to_string(ms),
                     out))
        return 0;
    double passes = 0, seconds = 0;
    if (std::sscanf(out.c_str(), "%lf %lf", &passes, &seconds) != 2 || passes <= 0) return 0;
    // An output of "50 0.5" gives 0.01 seconds per pass.
    return seconds / passes;
}

} // namespace zuv_bench
