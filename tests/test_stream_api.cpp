// The public stream: the bytes and the result code of ZUV_convert whatever
// the chunks and the output rooms, long lines held or fed again, the check,
// and the calls' contracts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "util.h"

using test::bytes;

namespace {

// Generated texts that hold every kind of line the stream tells apart.
std::vector<std::string> texts() {
    const std::string euc = bytes("C6 FC CB DC B8 EC"), sjis = bytes("93 FA 96 7B 8C EA");
    const std::string tie = bytes("B0 A1 A4 A2"), jis = "\x1b$BF|K\\8l\x1b(B";
    std::vector<std::string> v = {
        "",
        "abc",
        tie + "\n" + tie + "\n" + sjis + "\n",
        tie + "\n" + euc + "\nabc",
        jis + "\n" + euc + "\x8e\xb1\n",
        "a\x1b$B0!\x0e\x31\x0f\n\x88\x9f" + sjis,
        "x\x80\xa0\xff" + euc,
        std::string("a\0b", 3) + euc,
    };
    // A last line past 64 KiB that fits both EUC and Shift_JIS.
    std::string tie_line;
    for (int i = 0; i < 17000; ++i) tie_line += tie;
    v.push_back(tie_line);
    std::string big; // lines of all lengths, a long tie and a long 7-bit start
    for (int i = 0; i < 300; ++i) big += std::string(size_t(i) * 7 % 500, 'a') + tie + "\n";
    big += std::string(70000, 'b') + jis + std::string(70000, 'c') + "\n";
    for (int i = 0; i < 20000; ++i) big += tie;
    big += sjis + "\n";
    v.push_back(big);
    return v;
}

test::result whole(const std::string &t, const char *to) {
    return test::convert(t, to, "AUTO", 1);
}

TEST(Stream, SplitAtEveryOffset) {
    test::reset_sequences();
    for (const std::string &t : texts()) {
        if (t.size() > 200) continue;
        for (const char *to : {"EUC", "SJIS", "DEC", "JISBB", "JIS8@J", "JISI+H"}) {
            const test::result want = whole(t, to);
            for (size_t k = 1; k <= t.size(); ++k)
                ASSERT_EQ(test::stream(t, to, "AUTO", 1, {k, t.size()}), want)
                    << to << " split at " << k << ": " << test::hex(t);
        }
    }
}

TEST(Stream, RandomChunksAndRooms) {
    test::reset_sequences();
    std::mt19937 rng(7);
    for (const std::string &t : texts()) {
        for (const char *to : {"EUC", "SJIS", "JISBB"}) {
            const test::result want = whole(t, to);
            for (int round = 0; round < 6; ++round) {
                std::vector<size_t> blocks, rooms;
                for (int i = 0; i < 8; ++i) {
                    blocks.push_back(1 + rng() % (round < 3 ? 300 : 200000));
                    rooms.push_back(ZUV_STREAM_MIN_ROOM + rng() % 3000);
                }
                const unsigned flags = round % 2 ? ZUV_STREAM_REREAD : 0;
                ASSERT_EQ(test::stream(t, to, "AUTO", 1, blocks, flags, 0, rooms), want)
                    << to << " round " << round << ", " << t.size() << " bytes";
            }
        }
    }
}

TEST(Stream, LongUndecidedLineHeldOrReread) {
    // A line of Shift_JIS text that only its end tells from EUC: the stream
    // must see all of it before its first byte is decoded.
    std::string line;
    while (line.size() < 300000) line += bytes("B0 A1 A4 A2");
    line += bytes("88 9F 0A");
    const test::result want = test::convert(line, "EUC", "AUTO", 0);
    EXPECT_EQ(want.code, 0x40);
    EXPECT_EQ(test::stream(line, "EUC", "AUTO", 0, {65536}), want);
    EXPECT_EQ(test::stream(line, "EUC", "AUTO", 0, {4096}, ZUV_STREAM_REREAD), want);
    // Past the hold limit the reading is decided on what has come, and the
    // stream says where.
    const test::result part = test::stream(line, "EUC", "AUTO", 0, {65536}, 0, 100000);
    EXPECT_EQ(part.code, 0x10);
    EXPECT_EQ(part.out.substr(0, 4), bytes("B0 A1 A4 A2"));
    zuv_stream *s = ZUV_stream_open("EUC", "AUTO", 0, 0, 0, 0, 100000);
    std::vector<char> out(ZUV_STREAM_MIN_ROOM);
    size_t used, len;
    for (size_t pos = 0; pos < line.size(); pos += used)
        ASSERT_GE(ZUV_stream_feed(s, line.data() + pos, line.size() - pos, &used, out.data(),
                                  out.size(), &len),
                  ZUV_E_SPACE);
    zuv_stream_info info;
    ASSERT_EQ(ZUV_stream_info(s, &info), ZUV_OK);
    EXPECT_TRUE(info.decided);
    EXPECT_EQ(info.decided_at, 100000u);
    ZUV_stream_close(s);
}

TEST(Stream, RereadAsksForTheLineAgain) {
    // A long 7-bit start, then a long stretch that only its end decides.
    std::string line(100000, 'a');
    for (int i = 0; i < 50000; ++i) line += bytes("B0 A1");
    line += bytes("88 9F 0A") + "next\n";
    zuv_stream *s = ZUV_stream_open("EUC", "AUTO", 0, 0, 0, ZUV_STREAM_REREAD, 0);
    std::vector<char> out(ZUV_STREAM_MIN_ROOM);
    std::string got;
    size_t used, len;
    int rc = ZUV_stream_feed(s, line.data(), line.size(), &used, out.data(), out.size(), &len);
    got.append(out.data(), len);
    ASSERT_EQ(rc, ZUV_REREAD);
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    // The 7-bit start of the line is out already; what follows comes again.
    EXPECT_GT(info.offset, 90000u);
    EXPECT_LE(info.offset, 100000u);
    EXPECT_EQ(got, line.substr(0, size_t(info.offset)));
    const size_t from = size_t(info.offset);
    rc = ZUV_stream_feed(s, line.data() + from, line.size() - from, &used, out.data(), out.size(),
                         &len);
    EXPECT_EQ(rc, ZUV_OK);
    got.append(out.data(), len);
    EXPECT_EQ(ZUV_stream_finish(s, out.data(), out.size(), &len), 0x40);
    got.append(out.data(), len);
    EXPECT_EQ(got, test::convert(line, "EUC", "AUTO", 0).out);
    ZUV_stream_close(s);
    // Finishing without feeding it again is a misuse.
    s = ZUV_stream_open("EUC", "AUTO", 0, 0, 0, ZUV_STREAM_REREAD, 0);
    ZUV_stream_feed(s, line.data(), 200000, &used, out.data(), out.size(), &len);
    EXPECT_EQ(ZUV_stream_finish(s, out.data(), out.size(), &len), ZUV_REREAD);
    EXPECT_EQ(ZUV_stream_finish(s, out.data(), out.size(), &len), ZUV_E_ARG);
    ZUV_stream_close(s);
}

TEST(Stream, CheckGivesTheCheckAnswer) {
    for (const std::string &t : texts()) {
        for (const int extended : {0, 1}) {
            zuv_stream *s = ZUV_stream_open(nullptr, nullptr, extended, 0, 0, ZUV_STREAM_CHECK, 0);
            size_t used, len;
            for (size_t pos = 0; pos < t.size(); pos += used)
                ZUV_stream_feed(s, t.data() + pos, std::min<size_t>(333, t.size() - pos), &used,
                                nullptr, 0, &len);
            EXPECT_EQ(ZUV_stream_finish(s, nullptr, 0, &len),
                      ZUV_detect(t.data(), t.size(), extended))
                << t.size() << " bytes";
            ZUV_stream_close(s);
        }
    }
}

TEST(Stream, Contracts) {
    std::vector<char> out(ZUV_STREAM_MIN_ROOM);
    size_t used = 9, len = 9;
    EXPECT_EQ(ZUV_stream_feed(nullptr, "a", 1, &used, out.data(), out.size(), &len), ZUV_E_ARG);
    zuv_stream *s = ZUV_stream_open("SJIS", "AUTO", 0, 0, 0, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZUV_stream_feed(s, nullptr, 1, &used, out.data(), out.size(), &len), ZUV_E_ARG);
    EXPECT_EQ(ZUV_stream_feed(s, "a", 1, &used, nullptr, 5, &len), ZUV_E_ARG);
    EXPECT_EQ(ZUV_stream_feed(s, nullptr, 0, &used, out.data(), out.size(), &len), ZUV_OK);
    // Too little room: nothing is taken and nothing written but what fits.
    const std::string line = bytes("C6 FC 0A");
    EXPECT_EQ(ZUV_stream_feed(s, line.data(), line.size(), &used, out.data(), 2, &len),
              ZUV_E_SPACE);
    EXPECT_EQ(used, 0u);
    EXPECT_GE(ZUV_stream_room(s, line.size()), 3u);
    EXPECT_EQ(ZUV_stream_feed(s, line.data(), line.size(), &used, out.data(),
                              ZUV_stream_room(s, line.size()), &len),
              ZUV_OK);
    EXPECT_EQ(std::string(out.data(), len), bytes("93 FA 0A"));
    EXPECT_EQ(ZUV_stream_finish(s, out.data(), out.size(), &len), 0x10);
    EXPECT_EQ(ZUV_stream_finish(s, out.data(), out.size(), &len), 0x10); // done stays done
    EXPECT_EQ(ZUV_stream_feed(s, "a", 1, &used, out.data(), out.size(), &len), ZUV_E_ARG);
    ZUV_stream_close(s);
    ZUV_stream_close(nullptr);
    // A terminator ends the text; the stream tells where.
    s = ZUV_stream_open("EUC", "AUTO", 0, 0, 0, 0, 0);
    const std::string cut("ab\ncd\xFF"
                          "ef",
                          8);
    EXPECT_EQ(ZUV_stream_feed(s, cut.data(), cut.size(), &used, out.data(), out.size(), &len),
              ZUV_OK);
    EXPECT_EQ(used, cut.size());
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    EXPECT_TRUE(info.ended);
    EXPECT_EQ(info.end_at, 5u);
    ZUV_stream_close(s);
}

} // namespace

namespace {
TEST(Stream, EndsInTheSingleByteSetWhenAsked) {
    // What the flag adds after the output of the same stream without it.
    const struct {
        std::string text;
        const char *to, *added;
    } cases[] = {
        {test::bytes("C6 FC"), "JISBB", "\x1b(B"},    {test::bytes("C6 FC"), "JISBJ", "\x1b(J"},
        {test::bytes("8E B1"), "JIS", "\x0f"},        {test::bytes("8E B1"), "JISIBB", "\x1b(B"},
        {test::bytes("8F B0 A1"), "JISBB", "\x1b(B"}, {"ab", "JISBB", ""},
        {test::bytes("C6 FC 0A"), "JISBB", ""},       {test::bytes("C6 FC"), "SJIS", ""}};
    for (const auto &c : cases) {
        const std::string plain = test::stream(c.text, c.to, "AUTO", 1, {1}).out;
        EXPECT_EQ(test::stream(c.text, c.to, "AUTO", 1, {1}, ZUV_STREAM_END_ASCII).out,
                  plain + c.added)
            << c.to << " " << test::hex(c.text);
    }
}
} // namespace
