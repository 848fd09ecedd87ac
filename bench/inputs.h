// zuv_bench's inputs: the options that choose them, the page-aligned buffers
// every job reads and writes, and the corpus files (or files made from them)
// the bytes come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "zuv.h"

namespace zuv_bench {

struct options {
    bool short_mode = false;
    std::string size = "128";
    std::string corpus = ZUV_BENCH_CORPUS;
    std::string data = ZUV_BENCH_DATA;
    std::string run_once;
    long passes = 1;
    bool list = false;
};

// Page-aligned storage that the benchmarks share.
struct buffer {
    std::unique_ptr<uint8_t, decltype(&std::free)> p{nullptr, &std::free};
    size_t size = 0;
    void allocate(size_t n);
};

struct text {
    std::string kind;     // dense, ascii, kana
    std::string encoding; // corpus folder name: EUC-JP, SHIFT_JIS, ..., or UTF-8
    std::string path;     // the file the bytes came from (or were written to)
    buffer buf;           // the bytes and a NUL
    size_t n = 0;
    const char *c_str() const { return reinterpret_cast<const char *>(buf.p.get()); }
    std::string label() const { return kind + "." + encoding; }
};

// The output buffer that every job writes to: 9n + 1 bytes of the largest
// input loaded.
extern buffer out_buf;

// The first n bytes of out_buf.
std::string out_string(size_t n);

std::string shell_quote(const std::string &s);

// The UTF-8 conversions: profile whatwg, and characters without a form
// written as numeric character references, as encoding_rs writes them.
extern const zuv_options utf8_opt;

// ZUV_convert_opt with utf8_opt into out_buf; the output's length.
size_t run_zuv_opt(const text &in, const char *out_name, const char *in_name, int *code);

// The text of one kind and encoding, read (or made) once and kept for the
// whole run.
const text &load(const options &o, const std::string &kind, const std::string &enc);

} // namespace zuv_bench
