// Nothing is read past the first NUL or 0xFF: texts that end at the last
// byte of a readable page, with an unreadable page after it, and lengths
// that reach past the end of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A readable page followed by one that is not.
struct guarded_page {
    size_t size = size_t(sysconf(_SC_PAGESIZE));
    uint8_t *base = static_cast<uint8_t *>(
        mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    guarded_page() { mprotect(base + size, size, PROT_NONE); }
    ~guarded_page() { munmap(base, 2 * size); }
    // A text of n bytes ending at the page's last byte, `end` the last one.
    const char *text(const std::string &body, size_t n, uint8_t end) {
        uint8_t *t = base + size - n;
        for (size_t i = 0; i + 1 < n; ++i) t[i] = uint8_t(body[i % body.size()]);
        t[n - 1] = end;
        return reinterpret_cast<const char *>(t);
    }
};

TEST(Guard, TextEndsAtTheLastReadableByte) {
    guarded_page g;
    ASSERT_NE(g.base, MAP_FAILED);
    const std::string body = test::bytes("C6 FC 'ab' 0A 8E B1 1B '$B0!' 1B '(B'");
    std::vector<char> out(9 * 64 + 1);
    for (const uint8_t end : {uint8_t(0x00), uint8_t(0xFF)}) {
        for (size_t n = 1; n <= 64 + 16; ++n) {
            const char *t = g.text(body, n, end);
            const std::string want = test::convert(std::string(t, n - 1), "SJIS").out;
            EXPECT_GE(ZUV_filter(out.data(), "SJIS", t, "AUTO", 0, 0, 0), 0);
            EXPECT_EQ(std::string(out.data(), want.size()), want);
            EXPECT_GE(ZUV_check(t, 0), 0);
            size_t len = 0;
            // The length reaches past the page, and past the end of memory:
            // the terminator ends the text.
            for (const size_t in_len : {n, n + 100, SIZE_MAX}) {
                EXPECT_GE(
                    ZUV_convert(out.data(), out.size(), &len, "SJIS", t, in_len, "AUTO", 0, 0, 0),
                    0);
                EXPECT_EQ(len, want.size());
                EXPECT_EQ(ZUV_detect(t, in_len, 0), ZUV_check(t, 0));
            }
            // The stream is given the bytes up to the page's end.
            zuv_stream *s = ZUV_stream_open("SJIS", "AUTO", 0, 0, 0, 0, 0);
            std::vector<char> room(ZUV_STREAM_MIN_ROOM);
            size_t used;
            EXPECT_EQ(ZUV_stream_feed(s, t, n, &used, room.data(), room.size(), &len), ZUV_OK);
            std::string got(room.data(), len);
            EXPECT_GE(ZUV_stream_finish(s, room.data(), room.size(), &len), 0);
            got.append(room.data(), len);
            EXPECT_EQ(got, want);
            ZUV_stream_close(s);
        }
    }
}

} // namespace
#endif
