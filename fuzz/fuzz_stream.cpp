// The public stream fed in blocks of sizes the input chooses, into output
// rooms it chooses, held or fed again where it asks: the same output and
// result as ZUV_convert_ex on the whole text, and the same report.
//
// Input: in-name and out-name selectors and the three options (see
// fuzz_input.h), four bytes of block sizes used in turn, a byte of stream
// settings, then the text as raw bytes (a NUL or 0xFF ends it; what follows
// is fed all the same).
#include <memory>

#include "fuzz_input.h"

namespace {

// 0-199 as they are, the rest spread over 200 to about 5600, across the
// hold buffer's size.
size_t block_size(uint8_t b) {
    return b < 200 ? b : 200 + size_t(b - 200) * 97;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::reader r{data, size};
    const fuzz::conversion_args a(r);
    size_t blocks[4];
    for (size_t &b : blocks) b = block_size(r.byte());
    if (!blocks[0] && !blocks[1] && !blocks[2] && !blocks[3]) blocks[0] = 1;
    const uint8_t settings = r.byte();
    const unsigned flags = (settings & 1) ? ZUV_STREAM_REREAD : 0;
    // A small room now and then: the stream must stop and go on.
    const size_t room = ZUV_STREAM_MIN_ROOM + ((settings & 2) ? 0 : 4096);
    const std::vector<uint8_t> raw = r.rest();

    fuzz::reset_sequences();
    std::vector<uint8_t> streamed;
    // UTF-8 detection, a profile and an unmapped mode as the settings say.
    zuv_options opt = ZUV_OPTIONS_DEFAULT;
    opt.extended = a.extended;
    opt.no_kana = a.no_kana;
    opt.substitute = a.substitute;
    opt.detect_utf8 = (settings >> 2) & 1;
    opt.profile = (settings >> 3) & 1;
    opt.unmapped = (settings >> 4) % 5; // ZUV_UNMAPPED_GETA to ZUV_UNMAPPED_DROP
    zuv_stream *s = ZUV_stream_open_opt(a.out_name.c_str(), a.in_name.c_str(), &opt, flags, 0);
    const bool named = (ZUV_name_roles(a.in_name.c_str()) & ZUV_NAME_INPUT) &&
                       (ZUV_name_roles(a.out_name.c_str()) & ZUV_NAME_OUTPUT);
    if (!named) {
        // Names the options' functions do not take are refused alike.
        FUZZ_CHECK(s == nullptr);
        size_t len = 1;
        char none[1] = {'x'};
        FUZZ_CHECK(ZUV_convert_opt(none, 1, &len, a.out_name.c_str(), "a", 1, a.in_name.c_str(),
                                   &opt, nullptr) == ZUV_E_NAME);
        FUZZ_CHECK(len == 0 && none[0] == 0);
        return 0;
    }
    FUZZ_CHECK(s != nullptr);
    fuzz::exact_block out(room);
    int streamed_code;
    size_t pos = 0, i = 0;
    for (;;) {
        while (pos < raw.size()) {
            const size_t k = std::min(blocks[i++ % 4], raw.size() - pos);
            fuzz::exact_block in(k);
            fuzz::copy(in.data, raw.data() + pos, k);
            size_t used = 0, len = 0;
            const int rc = ZUV_stream_feed(s, in.data, k, &used, out.data, room, &len);
            FUZZ_CHECK(len <= room && used <= k);
            FUZZ_CHECK(rc == ZUV_OK || rc == ZUV_E_SPACE || rc == ZUV_REREAD ||
                       rc == ZUV_E_UNMAPPED);
            FUZZ_CHECK(rc != ZUV_OK || used == k);
            FUZZ_CHECK(rc != ZUV_E_SPACE || used || len);
            streamed.insert(streamed.end(), out.data, out.data + len);
            if (rc == ZUV_REREAD) {
                zuv_stream_info info;
                ZUV_stream_info(s, &info);
                FUZZ_CHECK(info.offset <= pos + used);
                pos = size_t(info.offset);
                continue;
            }
            pos = rc == ZUV_E_UNMAPPED ? raw.size() : pos + used;
        }
        size_t len;
        do {
            len = 0;
            streamed_code = ZUV_stream_finish(s, out.data, room, &len);
            FUZZ_CHECK(len <= room);
            streamed.insert(streamed.end(), out.data, out.data + len);
        } while (streamed_code == ZUV_E_SPACE);
        if (streamed_code != ZUV_REREAD) break;
        zuv_stream_info info;
        ZUV_stream_info(s, &info);
        pos = size_t(info.offset);
    }
    zuv_report_ex streamed_report = ZUV_REPORT_EX_INIT;
    FUZZ_CHECK(ZUV_stream_report(s, &streamed_report) == ZUV_OK);
    ZUV_stream_close(s);

    // The whole text at once, with the same options: all of it, which the
    // call reads up to a terminator where the stream does (not for a text
    // named exactly, nor for UTF-16 found by its byte order mark).
    const size_t n = raw.size();
    fuzz::exact_block text(n + 1), whole(11 * n + 1);
    fuzz::copy(text.data, raw.data(), n);
    text.data[n] = 0;
    size_t len = 0;
    zuv_report_ex report = ZUV_REPORT_EX_INIT;
    const int code = ZUV_convert_ex(whole.data, 11 * n + 1, &len, a.out_name.c_str(), text.data, n,
                                    a.in_name.c_str(), &opt, &report);
    // The first replacement lies within the text.
    FUZZ_CHECK(report.replaced
                   ? report.first_length >= 1 && report.first_replaced + report.first_length <= n
                   : report.first_length == 0);
    // A stream that cannot read the text again decides UTF-8 detection once
    // 8 KiB from the first high byte on are valid: a text longer than that
    // may read otherwise in one call.
    if (!(flags & ZUV_STREAM_REREAD) && opt.detect_utf8 && n > 8192 &&
        (streamed_code == CODE_UTF8) != (code == CODE_UTF8))
        return 0;
    FUZZ_CHECK(streamed_code == code);
    FUZZ_CHECK(len == streamed.size());
    FUZZ_CHECK(streamed.empty() || std::memcmp(whole.data, streamed.data(), streamed.size()) == 0);
    FUZZ_CHECK(whole.data[streamed.size()] == 0);
    // And the stream reports what the call does.
    FUZZ_CHECK(streamed_report.replaced == report.replaced);
    FUZZ_CHECK(streamed_report.first_replaced == report.first_replaced);
    FUZZ_CHECK(streamed_report.first_length == report.first_length);
    FUZZ_CHECK(streamed_report.stopped == report.stopped);
    return 0;
}
