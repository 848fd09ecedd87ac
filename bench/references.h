// The references zuv is timed and checked against: the system's iconv, ICU
// (when linked) and encoding_rs (when scripts/encoding_rs_ref was built).
// Each converts a text into out_buf.
#pragma once

#include <iconv.h>
#ifdef ZUV_BENCH_ICU
#include <unicode/ucnv.h>
#endif

#include <string>
#include <vector>

#include "inputs.h"

namespace zuv_bench {

struct iconv_ref {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    // The UTF-8 pairs go on past a character iconv cannot convert, writing
    // '?' for it (its UTF-8 sequence, or one byte of legacy input), so that
    // the references' different mappings of a few cells do not stop them.
    bool lenient = false, utf8_in = false;
    size_t replaced = 0;

    iconv_ref() = default;
    iconv_ref(const iconv_ref &) = delete;
    iconv_ref &operator=(const iconv_ref &) = delete;
    ~iconv_ref();
    // iconv_open(to, from); false when iconv has no such conversion.
    bool open(const char *from, const char *to);
    // The output length, or -1 with the input offset of the failure in *at.
    long run(const text &in, size_t *at = nullptr);
};

#ifdef ZUV_BENCH_ICU
// ICU: two converters and a UTF-16 pivot buffer, as ucnv_convert uses them,
// opened once; each run starts both from their initial state.
struct icu_ref {
    UConverter *from = nullptr, *to = nullptr;
    std::vector<UChar> pivot = std::vector<UChar>(8192);

    icu_ref() = default;
    icu_ref(const icu_ref &) = delete;
    icu_ref &operator=(const icu_ref &) = delete;
    ~icu_ref();
    bool open(const char *from_name, const char *to_name);
    // The output length, or -1.
    long run(const text &in);
};
#endif

// encoding_rs through scripts/encoding_rs_ref, when it was built: one
// process converts a file to stdout for the checks, and another times its
// own loop over the file (its "bench" mode).  dir is decode or encode, name
// the WHATWG label.
std::string encoding_rs_binary(); // empty when it was not built
bool encoding_rs_convert(const char *dir, const char *name, const text &in, std::string &out);
// Seconds per conversion of the file in a loop of ms milliseconds, or 0 when
// the run failed.
double encoding_rs_time(const char *dir, const char *name, const text &in, int ms);

} // namespace zuv_bench
