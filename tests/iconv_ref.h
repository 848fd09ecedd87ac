// The system's iconv as a reference (not on every platform: see
// tests/CMakeLists.txt).
#pragma once

#include <iconv.h>

#include <string>

namespace test {

// The system's iconv on a whole string; false when it refuses any of it.
inline bool iconv_string(const char *to, const char *from, const std::string &in,
                         std::string &out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    std::string buf(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = buf.data();
    size_t dst_left = buf.size();
    const bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != size_t(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dst_left) != size_t(-1);
    iconv_close(cd);
    out.assign(buf.data(), size_t(dst - buf.data()));
    return ok;
}

} // namespace test
