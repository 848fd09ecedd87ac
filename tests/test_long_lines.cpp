// Lines of any length are read whole: a character or an escape sequence
// anywhere in a line, past 2047 bytes or at the hold buffer's size, reads as
// the system's iconv reads it, through every entry point and the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iconv_ref.h"
#include "util.h"

using test::bytes;
using test::hex;

namespace {

const std::string EUC = bytes("C6 FC CB DC B8 EC");  // three kanji, EUC only
const std::string SJIS = bytes("93 FA 96 7B 8C EA"); // the same in Shift_JIS
const std::string JIS_IN = "\x1b$BF|K\\8l\x1b(B";    // and in ISO-2022-JP

struct long_case {
    std::string text;
    const char *in_name, *to, *iconv_to, *iconv_from;
    int code;
};

// A character or sequence starting at offsets around 2047 and around 8192
// of a line, on the first line and on a later one.
std::vector<long_case> cases() {
    std::vector<long_case> v;
    for (const std::string &before : {std::string(), std::string("first line\n")}) {
        for (const size_t at : {2045, 2046, 2047, 2048, 8190, 8191, 8192, 70000}) {
            // The prefix is the rest of the line before the character.
            const std::string pad(at, 'a');
            v.push_back({before + pad + EUC + EUC + "\n" + EUC + "\n", "AUTO", "SJIS", "SHIFT_JIS",
                         "EUC-JP", 0x10});
            v.push_back(
                {before + pad + SJIS + SJIS + "\nz", "AUTO", "EUC", "EUC-JP", "SHIFT_JIS", 0x40});
            v.push_back(
                {before + pad + EUC + "\n", "AUTO", "JISBB", "ISO-2022-JP", "EUC-JP", 0x10});
            // Long after its first high byte too.
            std::string many;
            for (int i = 0; i < 15000; ++i) many += SJIS;
            v.push_back({before + pad + many + "\n", "AUTO", "EUC", "EUC-JP", "SHIFT_JIS", 0x40});
            // An escape sequence, and a pair of 7-bit bytes, across the offset.
            for (const size_t shift : {0, 1, 2})
                v.push_back({before + pad.substr(shift) + JIS_IN + JIS_IN + "\n", "AUTO", "EUC",
                             "EUC-JP", "ISO-2022-JP", 0x02});
        }
    }
    // Held text: ambiguous lines up to about 8192 bytes, then a long line
    // whose kanji lies across 8192 bytes of held text and its own 2047.
    std::string held;
    while (held.size() < 8100) held += bytes("B0 A1 0A");
    for (const size_t pad : {85, 86, 87, 2045, 2046}) {
        v.push_back({held + std::string(pad, 'b') + EUC + "\n", "AUTO", "SJIS", "SHIFT_JIS",
                     "EUC-JP", 0x10});
    }
    return v;
}

TEST(LongLines, ReadLikeIconv) {
    test::reset_sequences();
    for (const long_case &c : cases()) {
        std::string want;
        ASSERT_TRUE(test::iconv_string(c.iconv_to, c.iconv_from, c.text, want))
            << c.iconv_from << " " << c.text.size();
        const std::string what = std::string(c.to) + " from " + c.iconv_from + ", " +
                                 std::to_string(c.text.size()) + " bytes";
        const test::result f = test::filter(c.text, c.to, c.in_name);
        EXPECT_EQ(f.code, c.code) << what;
        EXPECT_TRUE(f.out == want) << what << ": " << hex(f.out.substr(0, 40));
        const test::result b = test::convert(c.text, c.to, c.in_name);
        EXPECT_EQ(b.code, c.code) << what;
        EXPECT_TRUE(b.out == want) << what;
        const int check = ZUV_check(c.text.c_str(), 0);
        EXPECT_EQ(check, c.code) << what;
        EXPECT_EQ(ZUV_detect(c.text.data(), c.text.size(), 0), check) << what;
        // EUC to EUC gives the text back.
        if (std::string(c.iconv_from) == "EUC-JP") {
            EXPECT_TRUE(test::filter(c.text, "EUC").out == c.text) << what;
        }
        for (const unsigned flags : {0u, unsigned(ZUV_STREAM_REREAD)}) {
            for (const std::vector<size_t> &blocks :
                 {std::vector<size_t>{4096}, std::vector<size_t>{1, 2047, 3, 65536}}) {
                const test::result s = test::stream(c.text, c.to, c.in_name, 0, blocks, flags);
                EXPECT_EQ(s.code, c.code) << what << " streamed";
                EXPECT_TRUE(s.out == want) << what << " streamed, flags " << flags;
            }
        }
    }
}

TEST(LongLines, ClassicMacLineEnds) {
    // CR alone ends no line: a text of them is one long line, read whole.
    std::string text;
    for (int i = 0; i < 400; ++i) text += EUC + "\r";
    std::string want;
    ASSERT_TRUE(test::iconv_string("SHIFT_JIS", "EUC-JP", text, want));
    EXPECT_EQ(test::filter(text, "SJIS").out, want);
    EXPECT_EQ(ZUV_check(text.c_str(), 0), 0x10);
    EXPECT_EQ(test::stream(text, "SJIS", "AUTO", 0, {777}).out, want);
}

} // namespace
