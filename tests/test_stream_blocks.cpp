// The streaming conversion fed in blocks of awkward sizes gives the bytes and
// the result code of ZUV_filter on the whole text.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "util.h"
#include "zuv.h"

namespace {

std::string repeat(const std::string &s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

const std::string KANJI = "\xB0\xA1";      // EUC; also two Shift_JIS kana
const std::string SJIS_KANJI = "\x88\x9F"; // rules EUC out
const std::string EUC_KANA = "\x8E\xB1";   // SS2 half-width kana
// Twelve bytes a line, which shares no factor with a block of 7, so over 900 lines the block ends
// fall on every offset within the escape sequences and the kanji.
const std::string JIS_LINE = "\x1B$B0!\x1B(Babc\n";

struct text_case {
    const char *name;
    std::string text;
    int extended;
};

std::vector<text_case> texts() {
    const std::string corpus = ZUV_CORPUS "/docs/";
    // The ambiguous texts differ in when the encoding is settled: in ambiguous_then_sjis 2000
    // lines of 3 bytes, 6000 bytes in all, fit both readings before 88 9F decides, while in
    // ambiguous_forced nothing ever does.
    std::vector<text_case> v = {
        {"empty", "", 0},
        {"long_line", repeat(KANJI, 3000) + "\n" + repeat("a", 5000), 0},
        {"ambiguous_forced", repeat(KANJI + "\n", 4000) + "tail\n", 0},
        {"ambiguous_then_sjis", repeat(KANJI + "\n", 2000) + SJIS_KANJI + "\n", 0},
        {"ambiguous_long_lines", repeat(repeat(KANJI, 3000) + "\n", 3) + SJIS_KANJI, 0},
        {"jis_escapes", repeat(JIS_LINE, 900), 0},
        {"crlf", repeat("ab\r\n" + KANJI + "\r\n", 1500), 1},
        {"kana_at_end", repeat(EUC_KANA + "x\n", 1200) + EUC_KANA, 1},
        {"nul_ends", repeat(KANJI + "\n", 1500) + std::string(1, '\0') + "more\n", 0},
        {"ff_ends", repeat("abc\n", 700) + "\xFF" + SJIS_KANJI, 0},
    };
    // Real pages with long lines, where the corpus is at hand.
    if (std::FILE *f = std::fopen((corpus + "EUC-JP/html-017.txt").c_str(), "rb")) {
        std::fclose(f);
        // Only the first page is probed, so the other two must be present along with it. A page
        // that reads as empty fails the size assertion in the test instead of passing as a trivial
        // match.
        v.push_back({"html_euc", test::slurp(corpus + "EUC-JP/html-017.txt"), 0});
        v.push_back({"html_sjis", test::slurp(corpus + "SHIFT_JIS/html-017.txt"), 0});
        v.push_back({"html_jis", test::slurp(corpus + "ISO-2022-JP/html-014.txt"), 0});
    }
    return v;
}

struct outcome {
    std::string out;
    int code;
};

outcome whole(const std::string &text, const char *to, int extended) {
    // Nine output bytes for each input byte, plus one for the closing NUL, which is all that an
    // empty text needs.
    std::vector<char> buf(9 * text.size() + 1);
    // The filter reads up to the first NUL, so for nul_ends it sees 4500 bytes, whereas streamed()
    // passes on the string with "more" still behind the NUL.
    const int code = ZUV_filter(buf.data(), to, text.c_str(), "AUTO", extended, 0, 0);
    return {std::string(buf.data()), code};
}

outcome streamed(const std::string &text, const char *to, int extended, size_t block) {
    const test::result r = test::stream(text, to, "AUTO", extended, {block});
    return {r.out, r.code};
}

class StreamBlocks : public ::testing::TestWithParam<size_t> {};

TEST_P(StreamBlocks, EqualsWholeText) {
    const size_t block = GetParam();
    for (const text_case &t : texts()) {
        ASSERT_TRUE(t.text.size() > 0 || std::string(t.name) == "empty") << t.name;
        // The JIS outputs carry their sequence pair so that the order of the
        // calls does not matter.
        for (const char *to : {"EUC", "SJIS", "DEC", "JISBJ", "JIS8@B", "JISI+H"}) {
            const outcome want = whole(t.text, to, t.extended);
            const outcome got = streamed(t.text, to, t.extended, block);
            EXPECT_EQ(got.code, want.code) << t.name << " to " << to;
            // Compared as a bool so that a mismatch prints the two sizes and not many kilobytes of
            // text.
            EXPECT_TRUE(got.out == want.out) << t.name << " to " << to << ": " << got.out.size()
                                             << " bytes, want " << want.out.size();
        }
    }
}

// In long_line, which opens with 3000 two-byte kanji, a first block of 7, 2047 or 4097 bytes ends
// between B0 and A1, while one of 2048 ends on a whole character.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamBlocks,
                         ::testing::Values(size_t(1), size_t(7), size_t(2047), size_t(2048),
                                           size_t(4097)));

} // namespace
