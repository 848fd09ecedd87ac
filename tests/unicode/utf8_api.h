// What the tests of UTF-8 through the entry points share: options of a
// profile, and a text converted by ZUV_convert_opt or by the stream fed a
// byte at a time, with the result and report.
#pragma once

#include <string>
#include <vector>

#include "zuv.h"

namespace zuv_test::utf8_api {

inline zuv_options options(int profile, int unmapped = ZUV_UNMAPPED_GETA, int detect_utf8 = 1) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.profile = profile;
    o.unmapped = unmapped;
    o.detect_utf8 = detect_utf8;
    return o;
}

struct converted {
    std::string out;
    int code;
    zuv_report report;
};

inline converted convert(const std::string &text, const char *to, const char *from,
                         const zuv_options &o) {
    size_t len = 0;
    zuv_report r{};
    ZUV_convert_opt(nullptr, 0, &len, to, text.data(), text.size(), from, &o, nullptr);
    std::vector<char> buf(len + 1);
    const int code =
        ZUV_convert_opt(buf.data(), buf.size(), &len, to, text.data(), text.size(), from, &o, &r);
    return {std::string(buf.data(), len), code, r};
}

// The same through the stream fed a byte at a time; the report is the
// stream's info.
inline converted stream_bytewise(const std::string &text, const char *to, const char *from,
                                 const zuv_options &o) {
    zuv_stream *s = ZUV_stream_open_opt(to, from, &o, 0, 0);
    std::vector<char> room(ZUV_STREAM_MIN_ROOM);
    std::string got;
    size_t used, len;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const int rc =
            ZUV_stream_feed(s, text.data() + pos, 1, &used, room.data(), room.size(), &len);
        got.append(room.data(), len);
        if (rc == ZUV_E_UNMAPPED) break;
    }
    const int code = ZUV_stream_finish(s, room.data(), room.size(), &len);
    got.append(room.data(), len);
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    ZUV_stream_close(s);
    zuv_report r{};
    r.replaced = info.replaced;
    r.first_replaced = info.first_replaced;
    r.stopped = info.stopped;
    return {got, code, r};
}

} // namespace zuv_test::utf8_api
