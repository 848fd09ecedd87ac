// The reference converters of the Unicode tests, run as programs: encoding_rs
// (scripts/encoding_rs_ref) for the whatwg profile and Python's codecs
// (scripts/jis_ref.py) for the jis profile.  Either may be missing; the tests
// then fall back to the digests in reference_digests.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuv_test {

inline std::uint64_t fnv1a64(std::string_view s) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001B3u;
    return h;
}

#if !defined(_WIN32)
inline bool file_exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}
#endif

// The command line of a reference, or nullopt when it is not installed.
inline std::optional<std::string> reference_command(bool whatwg) {
    if (whatwg) {
#if defined(ZUV_ENCODING_RS_REF) && !defined(_WIN32)
        if (file_exists(ZUV_ENCODING_RS_REF)) return std::string("'") + ZUV_ENCODING_RS_REF + "'";
#endif
        return std::nullopt;
    }
#if defined(ZUV_PYTHON3) && defined(ZUV_JIS_REF) && !defined(_WIN32)
    if (file_exists(ZUV_PYTHON3) && file_exists(ZUV_JIS_REF))
        return std::string("'") + ZUV_PYTHON3 + "' '" + ZUV_JIS_REF + "'";
#endif
    return std::nullopt;
}

// Runs `command args` with input on stdin; its stdout, or nullopt when it
// fails.
inline std::optional<std::string> run_reference(const std::string &command, const std::string &args,
                                                const std::string &input = {}) {
#if defined(_WIN32)
    (void)command, (void)args, (void)input;
    return std::nullopt;
#else
    std::string in = testing::TempDir() + "zuv_unicode_ref_" + std::to_string(getpid());
    {
        std::ofstream f(in, std::ios::binary);
        f.write(input.data(), std::streamsize(input.size()));
    }
    std::string line = command + " " + args + " < '" + in + "'";
    FILE *p = popen(line.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = pclose(p);
    std::remove(in.c_str());
    if (status != 0) return std::nullopt;
    return out;
#endif
}

// The first entries where two dumps of "key value" lines differ, for a
// readable failure.
inline std::string first_differences(const std::string &got, const std::string &want,
                                     int most = 12) {
    auto entries = [](const std::string &s) {
        std::vector<std::pair<std::string, std::string>> v;
        std::istringstream is(s);
        for (std::string l; std::getline(is, l);) {
            size_t sp = l.rfind(' ');
            v.emplace_back(l.substr(0, sp), sp == std::string::npos ? "" : l.substr(sp + 1));
        }
        return v;
    };
    auto a = entries(got), b = entries(want);
    std::map<std::string, std::string> ours(a.begin(), a.end()), theirs(b.begin(), b.end());
    std::string out;
    auto note = [&](const std::string &key, const std::string &mine, const std::string &ref) {
        if (most-- > 0) out += "  " + key + ": ours " + mine + ", reference " + ref + "\n";
    };
    for (auto &[key, value] : b) {
        auto it = ours.find(key);
        if (it == ours.end())
            note(key, "nothing", value);
        else if (it->second != value)
            note(key, it->second, value);
    }
    for (auto &[key, value] : a)
        if (!theirs.count(key)) note(key, value, "nothing");
    return out;
}

} // namespace zuv_test
