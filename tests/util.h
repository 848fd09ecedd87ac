// Helpers of the tests: byte strings written as hex ("B0 A1 0A"), and
// conversions through the three ways of driving the library, each giving the
// output bytes and the result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "interface/stream.h"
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

inline std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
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
    bool operator==(const result &) const = default;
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

// ZUV_filter into the documented bound; the length is ZUV_convert's, as the
// output may hold NUL bytes of its own.  An empty code of -1 means the NUL
// was not where that length says.
inline result filter_exact(const std::string &in, const char *out_name, const char *in_name,
                           int extended) {
    size_t len = 0;
    ZUV_convert(nullptr, 0, &len, out_name, in.data(), in.size(), in_name, extended, 0, 0);
    std::vector<char> buf(9 * in.size() + 1, '\x55');
    const int code = ZUV_filter(buf.data(), out_name, in.c_str(), in_name, extended, 0, 0);
    if (len >= buf.size() || buf[len] != 0) return {std::string(buf.data()), -1};
    return {std::string(buf.data(), len), code};
}

// The stream fed in blocks whose sizes cycle through `blocks`, with output
// rooms cycling through `rooms` (0: ZUV_STREAM_MIN_ROOM), fed again where it
// asks when `flags` has ZUV_STREAM_REREAD.  It reads with ZUV_convert's rules
// (no UTF-8 detection, no best fit), to compare with it.  A code of -9 means
// the stream stopped making progress.
inline result stream(const std::string &in, const char *out_name, const char *in_name, int extended,
                     const std::vector<size_t> &blocks, unsigned flags = 0, size_t hold_limit = 0,
                     const std::vector<size_t> &rooms = {0}) {
    zuv::conversion_options o;
    o.extended = extended;
    auto s = std::make_unique<zuv::stream>();
    if (!zuv::stream_begin(*s, out_name, in_name, o, (flags & ZUV_STREAM_REREAD) != 0,
                           hold_limit ? hold_limit : zuv::DEFAULT_HOLD_LIMIT,
                           (flags & ZUV_STREAM_END_ASCII) != 0))
        return {{}, -1};
    size_t biggest = ZUV_STREAM_MIN_ROOM;
    for (size_t r : rooms) biggest = std::max(biggest, r);
    std::vector<uint8_t> buf(biggest);
    std::string out;
    size_t pos = 0, i = 0, j = 0, stuck = 0;
    int code;
    const auto room = [&] {
        const size_t r = rooms[j++ % rooms.size()];
        return r ? r : size_t(ZUV_STREAM_MIN_ROOM);
    };
    const auto append = [&](size_t len) { out.append(reinterpret_cast<char *>(buf.data()), len); };
    for (;;) {
        while (pos < in.size()) {
            const size_t k = std::min(blocks[i++ % blocks.size()], in.size() - pos);
            size_t used = 0, len = 0;
            const zuv::stream_status st =
                zuv::stream_feed(*s, reinterpret_cast<const uint8_t *>(in.data()) + pos, k, &used,
                                 buf.data(), room(), &len);
            append(len);
            stuck = used || len ? 0 : stuck + 1;
            if (stuck > 1000) {
                zuv::stream_free(*s);
                return {out, -9};
            }
            if (st == zuv::stream_status::reread) {
                pos = size_t(s->offset);
                continue;
            }
            pos += used;
        }
        zuv::stream_status st;
        do {
            size_t len = 0;
            st = zuv::stream_finish(*s, buf.data(), room(), &len);
            append(len);
        } while (st == zuv::stream_status::need_room);
        if (st != zuv::stream_status::reread) {
            code = st == zuv::stream_status::stopped ? ZUV_E_UNMAPPED : s->result;
            break;
        }
        pos = size_t(s->offset);
    }
    zuv::stream_free(*s);
    return {out, code};
}

// A conversion by the functions with options: its result code, output and
// report.
struct reported {
    int code;
    std::string out;
    zuv_report_ex report;
};

inline zuv_options with_unmapped(int unmapped) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.unmapped = unmapped;
    return o;
}

// ZUV_convert_ex into room enough for any output; `out` is empty where the
// call wrote none.
inline reported convert_ex(const std::string &in, const char *from, const char *to,
                           const zuv_options *o = nullptr) {
    std::vector<char> out(11 * in.size() + 32);
    size_t len = 0;
    reported r{0, "", ZUV_REPORT_EX_INIT};
    r.code =
        ZUV_convert_ex(out.data(), out.size(), &len, to, in.data(), in.size(), from, o, &r.report);
    r.out.assign(out.data(), len < out.size() ? len : 0);
    return r;
}

// ZUV_stream_open_opt fed the pieces of the text that end at the offsets of
// `cuts` (and the rest), finished, with its report; a stop ends the feeding.
// A code of -1: the stream did not open; a report of size 0:
// ZUV_stream_report refused it.
inline reported stream_ex(const std::string &in, const char *from, const char *to,
                          const zuv_options *o, std::vector<size_t> cuts) {
    zuv_stream *s = ZUV_stream_open_opt(to, from, o, 0, 0);
    reported r{-1, "", ZUV_REPORT_EX_INIT};
    if (!s) return r;
    std::vector<char> room(ZUV_STREAM_MIN_ROOM);
    size_t pos = 0, used = 0, len = 0;
    cuts.push_back(in.size());
    for (const size_t cut : cuts) {
        while (pos < cut) {
            const int rc = ZUV_stream_feed(s, in.data() + pos, cut - pos, &used, room.data(),
                                           room.size(), &len);
            r.out.append(room.data(), len);
            pos += used;
            if (rc == ZUV_E_UNMAPPED) pos = in.size();
        }
    }
    do {
        r.code = ZUV_stream_finish(s, room.data(), room.size(), &len);
        r.out.append(room.data(), len);
    } while (r.code == ZUV_E_SPACE);
    if (ZUV_stream_report(s, &r.report) != ZUV_OK) r.report.size = 0;
    ZUV_stream_close(s);
    return r;
}

// How texts are drawn from pieces.  Each text has 1 to max_len bytes, mostly
// of two pieces chosen for it (the first among the first `first_of` pieces,
// the second among the first `second_of`), so that long runs of one kind
// occur: of every `parts` draws, `first` take the first piece, `second` the
// second and the rest any piece.
struct mix {
    uint32_t seed;
    int count;
    size_t max_len, first_of, second_of;
    uint32_t parts, first, second;
};

inline std::vector<std::string> piece_texts(const std::vector<std::string> &pieces, const mix &m) {
    uint32_t seed = m.seed;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::vector<std::string> v;
    for (int i = 0; i < m.count; ++i) {
        std::string t;
        const size_t len = 1 + next() % m.max_len;
        const size_t a = next() % m.first_of, b = next() % m.second_of;
        while (t.size() < len) {
            const uint32_t r = next() % m.parts;
            t += r < m.first              ? pieces[a]
                 : r < m.first + m.second ? pieces[b]
                                          : pieces[next() % pieces.size()];
        }
        v.push_back(t);
    }
    return v;
}

// Back to the initial kanji-in/kanji-out pair, ESC $ B and ESC ( J.
inline void reset_sequences() {
    char out[1];
    ZUV_filter(out, "JISBJ", "", "AUTO", 0, 0, 0);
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
