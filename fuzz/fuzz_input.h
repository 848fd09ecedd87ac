// Shared pieces of the fuzz targets: a reader that takes the call's
// parameters from the front of the fuzz input, the tables of encoding names
// and option values, and a check that aborts with a message, so that the
// targets report property failures the same way with and without libFuzzer.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zuv.h"

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);          \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Names the callers use, and ones they get wrong.  Index 0 and 1 are the
// common cases so that a zero byte picks something sensible.
inline const char *const NAMES[] = {
    "AUTO",
    "EUC",
    "SJIS",
    "DEC",
    "JIS",
    "JIS8",
    "JISI",
    "auto",
    "euc",
    "sjis",
    "Dec",
    "jis",
    "Jis8",
    "jisi",
    "JISBB",
    "JISBJ",
    "JISBH",
    "JIS@B",
    "JIS@J",
    "JIS@H",
    "JIS+B",
    "JIS+J",
    "JIS+H",
    "jis@j",
    "JIS8@B",
    "JIS8BJ",
    "JIS8+H",
    "jis8@h",
    "JISIBH",
    "JISIHJ",
    "JISI@J",
    "JISI+B",
    "JISXY",
    "JISB",
    "JIS@",
    "JIS8X",
    "JISI+",
    "JIS88",
    "JISII",
    "JIS8I",
    "JISBBX",
    "",
    "UTF-8",
    "EUCX",
    "SJISX",
    "DECX",
    "CP50220", // ISO-2022-JP with kana full-width, no JIS X 0212 from Unicode
    "CP50221",
    // Labels, which the functions with options read as exactly their form.
    "Shift_JIS",
    "EUC-JP",
    "ISO-2022-JP",
    "cp932",
    "eucjp",
    "csISO2022JP",
    // UTF-16, which only those functions read (NUL and 0xFF are data).
    "UTF-16LE",
    "UTF-16BE",
    "UTF-16",
    "utf16le",
    // iconv's names and suffixes, and ASCII (input and output).
    "UJIS",
    "ISO-2022-JP-JIS8",
    "EUC-JP//IGNORE",
    "sjis-win//translit",
    "ASCII",
    "ISO-2022-JP-1",
};
constexpr size_t NAME_COUNT = sizeof NAMES / sizeof NAMES[0];
static_assert(NAME_COUNT <= 64); // name() picks one of 64

// UTF-8 on either side is outside the models of the legacy rules.
inline bool is_utf8_name(const std::string &name) {
    std::string u;
    for (char c : name) u += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    return u == "UTF-8" || u == "UTF8";
}

// Option values: the clamping to 0/1 is part of what is tested.
inline const int OPTIONS[] = {0, 1, -1, 2, -3, 5, INT_MIN, INT_MAX};

// Takes bytes from the front of the input; past the end every byte is 0.
struct reader {
    const uint8_t *p;
    size_t n;

    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    // 0 to 65535.
    size_t u16() {
        const size_t hi = byte();
        return hi << 8 | byte();
    }
    // A name from the table, or (for selectors past it) up to seven raw
    // bytes of the input, cut at a NUL.
    std::string name() {
        const size_t sel = byte() % 64;
        if (sel < NAME_COUNT) return NAMES[sel];
        std::string s;
        for (size_t k = sel % 8; k && n; --k) s += char(byte());
        return s.substr(0, std::strlen(s.c_str()));
    }
    int option() { return OPTIONS[byte() % 8]; }
    std::vector<uint8_t> rest() {
        std::vector<uint8_t> v(p, p + n);
        p += n;
        n = 0;
        return v;
    }
};

// The parameters of one conversion as the fuzz input chooses them.
struct conversion_args {
    std::string in_name, out_name;
    int extended, no_kana, substitute;

    explicit conversion_args(reader &r)
        : in_name(r.name()), out_name(r.name()), extended(r.option()), no_kana(r.option()),
          substitute(r.option()) {}
};

// The kanji-in/kanji-out pair stays in force from call to call; every run
// starts from the initial pair so that a crasher replays alone.
inline void reset_sequences() {
    char out[1];
    ZUV_filter(out, "JISBJ", "", "AUTO", 0, 0, 0);
}

inline bool is_result_code(int r) {
    return r == CODE_ASCII || r == CODE_JIS || r == CODE_EUC || r == CODE_DEC || r == CODE_SJIS ||
           r == CODE_JIS8 || r == CODE_UNKNOWN || r == CODE_UTF8 || r == CODE_UTF16LE ||
           r == CODE_UTF16BE;
}

// A heap block of exactly n bytes (at least one, so that the pointer is
// never null), for AddressSanitizer to catch the first byte past it.
struct exact_block {
    char *data;
    explicit exact_block(size_t n) : data(static_cast<char *>(std::malloc(n ? n : 1))) {
        FUZZ_CHECK(data != nullptr);
    }
    ~exact_block() { std::free(data); }
    exact_block(const exact_block &) = delete;
    exact_block &operator=(const exact_block &) = delete;
};

// memcpy that takes an empty vector's null data.
inline void copy(void *dst, const void *src, size_t n) {
    if (n) std::memcpy(dst, src, n);
}

// The text as ZUV_filter and ZUV_check read it: up to the first NUL or 0xFF.
inline size_t text_length(const uint8_t *p, size_t n) {
    size_t i = 0;
    while (i < n && p[i] != 0 && p[i] != 0xFF) ++i;
    return i;
}

} // namespace fuzz
