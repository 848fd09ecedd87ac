// Helpers for writing byte strings in tests as hex: "B0 A1 0A".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zuv.h"

namespace test {

// "B0 A1 'abc' 0A": hex bytes, and quoted runs of literal characters.
inline std::string bytes(const char *notation) {
    std::string out;
    for (const char *p = notation; *p;) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '\'') {
            for (++p; *p && *p != '\''; ++p) out += *p;
            if (*p) ++p;
        } else {
            unsigned v = 0;
            int n = 0;
            std::sscanf(p, "%2x%n", &v, &n);
            if (n == 0) break;
            out += char(v);
            p += n;
        }
    }
    return out;
}

inline std::string hex(const std::string &s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

struct result {
    std::string out;
    int code;
};

// ZUV_filter with a buffer of the documented bound; the output up to its NUL.
inline result filter(const std::string &in, const char *out_name, const char *in_name = "AUTO",
                     int extended = 0, int no_kana = 0, int substitute = 0) {
    std::vector<char> buf(9 * in.size() + 1, '\x55');
    const int code =
        ZUV_filter(buf.data(), out_name, in.c_str(), in_name, extended, no_kana, substitute);
    return {std::string(buf.data()), code};
}

// ZUV_convert measuring first: the exact output, embedded NULs included.
inline result convert(const std::string &in, const char *out_name, const char *in_name = "AUTO",
                      int extended = 0, int no_kana = 0, int substitute = 0) {
    size_t len = 0;
    ZUV_convert(nullptr, 0, &len, out_name, in.data(), in.size(), in_name, extended, no_kana,
                substitute);
    std::vector<char> buf(len + 1);
    const int code = ZUV_convert(buf.data(), buf.size(), &len, out_name, in.data(), in.size(),
                                 in_name, extended, no_kana, substitute);
    return {std::string(buf.data(), len), code};
}

// Reads a file whole; empty when it cannot be read.
inline std::string slurp(const std::string &path) {
    std::string s;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

} // namespace test
