#include <gtest/gtest.h>

#include "util.h"

using test::bytes;
using test::hex;

namespace {
struct filter_case {
    const char *in;
    const char *out_name;
    const char *in_name;
    const char *expected;
    int code;
    int extended = 0, no_kana = 0, substitute = 0;
};

void run(const std::vector<filter_case> &cases) {
    for (const auto &c : cases) {
        // The stored JIS sequences persist between calls: start each case
        // from the initial pair.
        test::filter("", "JISBJ");
        const auto r =
            test::filter(bytes(c.in), c.out_name, c.in_name, c.extended, c.no_kana, c.substitute);
        EXPECT_EQ(hex(r.out), hex(bytes(c.expected))) << c.in << " -> " << c.out_name;
        EXPECT_EQ(r.code, c.code) << c.in << " -> " << c.out_name;
    }
}
} // namespace

TEST(Filter, BasicsAndHolding) {
    run({
        {"", "EUC", "AUTO", "", 0},
        {"'abc' 0A", "EUC", "AUTO", "'abc' 0A", 0},
        {"1B '$B' 30 21 1B '(B' 0A", "EUC", "AUTO", "B0 A1 0A", 2},
        // Ambiguous: held, decoded at the end with the EUC reading forced.
        {"B0 A1 0A", "SJIS", "AUTO", "88 9F 0A", 0x10},
        // A later line rules EUC out: both lines are Shift_JIS.
        {"B0 A1 0A 88 9F 0A", "EUC", "AUTO", "8E B0 8E A1 0A B0 A1 0A", 0x40},
        // A later line rules Shift_JIS out: both lines are EUC.
        {"B1 B2 0A F0 A1 0A", "SJIS", "AUTO", "89 51 0A E8 9F 0A", 0x10},
        // 7-bit lines before and between are converted as they come.
        {"'a' 0A B1 B2 0A 'b' 0A 88 9F 0A", "EUC", "AUTO", "'a' 0A 8E B1 8E B2 0A 'b' 0A B0 A1 0A",
         0x40},
        {"88 9F 0A", "EUC", "AUTO", "B0 A1 0A", 0x40},
        // Once settled, detection stops: a later line is not looked at.
        {"88 9F 0A B0 A1 0A", "EUC", "AUTO", "B0 A1 0A 8E B0 8E A1 0A", 0x40},
        // An SS2 kana line is a tie (8E B1 is a Shift_JIS pair too).
        {"8E B1 0A", "EUC", "AUTO", "8E B1 0A", 0x10},
        // Nothing fits: high bytes pass unchanged.
        {"80 81 0A", "SJIS", "AUTO", "80 81 0A", 0x100},
        // Only JIS8 and Shift_JIS kana remain, with escapes: JIS8.
        {"1B '$B' 30 21 1B '(B' B1 0A", "EUC", "AUTO", "B0 A1 8E B1 0A", 0x80},
        // The text ends at 0xFF.
        {"'ab' FF 'cd'", "EUC", "AUTO", "'ab'", 0},
    });
}

TEST(Filter, InputNames) {
    run({
        {"B0 A1 0A", "EUC", "SJIS", "8E B0 8E A1 0A", 0x40},
        {"B0 A1 0A", "EUC", "sjis", "8E B0 8E A1 0A", 0x40},
        {"B0 A1 0A", "SJIS", "EUC", "88 9F 0A", 0x10}, // "EUC" is "AUTO"
        {"B0 A1 0A", "SJIS", "nonsense", "88 9F 0A", 0x10},
        {"B0 A1 0A", "SJIS", "", "88 9F 0A", 0x10},
        // DEC needs extended: without it the first line removes DEC.
        {"B0 41 0A", "EUC", "DEC", "B0 41 0A", 0x100},
        {"B0 41 0A", "EUC", "DEC", "8F B0 C1 0A", 0x20, 1},
        // JIS and JISI start without candidates: high bytes pass.
        {"B0 A1 0A", "EUC", "JIS", "B0 A1 0A", 0x02},
        {"B0 A1 1B '$B' 30 21 0A", "SJIS", "JISI", "B0 A1 88 9F 0A", 0x02},
        {"B1 0A", "EUC", "JIS8", "8E B1 0A", 0x40},
        {"0E 31 0F B1 0A", "EUC", "JIS8", "8E B1 8E B1 0A", 0x80},
        // Detection can remove the input code's bit.
        {"B0 A1 0A", "EUC", "JIS8", "8E B0 8E A1 0A", 0x40},
        {"F0 40 0A", "EUC", "SJIS", "F0 40 0A", 0x100},
        {"F0 40 0A", "EUC", "SJIS", "8F A1 A1 0A", 0x40, 1},
    });
}

TEST(Filter, OutputNamesAndSequences) {
    run({
        {"B0 A1 0A", "JIS", "AUTO", "1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "jis", "AUTO", "1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "JISBB", "AUTO", "1B '$B' 30 21 1B '(B' 0A", 0x10},
        {"B0 A1 0A", "JIS@B", "AUTO", "1B '$@' 30 21 1B '(B' 0A", 0x10},
        {"B0 A1 0A", "JIS+J", "AUTO", "1B '&@' 1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "JIS+H", "AUTO", "1B '&@' 1B '$B' 30 21 1B '(H' 0A", 0x10},
        {"B0 A1 0A", "JISXY", "AUTO", "1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "JISbb", "AUTO", "1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "JISB", "AUTO", "1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "JIS8@H", "AUTO", "1B '$@' 30 21 1B '(H' 0A", 0x10},
        {"B0 A1 0A", "jisi@B", "AUTO", "1B '$@' 30 21 1B '(B' 0A", 0x10},
        {"B0 A1 0A", "JISIHJ", "AUTO", "1B '$B' 30 21 1B '(J' 0A", 0x10},
        {"B0 A1 0A", "SJIS", "AUTO", "88 9F 0A", 0x10},
        {"B0 A1 0A", "Sjis", "AUTO", "88 9F 0A", 0x10},
        {"B0 A1 0A", "DEC", "AUTO", "B0 A1 0A", 0x10},
        {"B0 A1 0A", "EUCX", "AUTO", "B0 A1 0A", 0x10},
        {"B0 A1 0A", "", "AUTO", "B0 A1 0A", 0x10},
        {"B0 A1 0A", "SJISX", "AUTO", "B0 A1 0A", 0x10},
        // Kana in the three JIS forms.
        {"8E B1 0A", "JIS", "AUTO", "0E 31 0F 0A", 0x10},
        {"8E B1 0A", "JISI", "AUTO", "1B '(I' 31 1B '(J' 0A", 0x10},
        {"8E B1 0A", "JIS8", "AUTO", "B1 0A", 0x10},
        {"8E B1 B0 A1 0A", "JIS", "AUTO", "0E 31 0F 1B '$B' 30 21 1B '(J' 0A", 0x10},
        // Supplementary characters.
        {"8F B0 A1 0A", "JIS", "AUTO", "1B '$(D' 30 21 1B '(J' 0A", 0x10, 1},
        {"8F B0 A1 0A", "JIS", "AUTO", "1B '$B' 22 22 1B '(J' 0A", 0x10, 1, 0, 1},
        {"8F B0 A1 0A", "SJIS", "AUTO", "F7 9F 0A", 0x10, 1},
        {"8F BB A1 0A", "SJIS", "AUTO", "FC FC 0A", 0x10, 1},
        {"8F A1 A1 0A", "SJIS", "AUTO", "F0 40 0A", 0x10, 1},
        {"8F B0 A1 0A", "DEC", "AUTO", "B0 21 0A", 0x10, 1},
        // No line feed at the end: no shift back.
        {"B0 A1", "JIS", "AUTO", "1B '$B' 30 21", 0x10},
        {"8E B1", "JIS", "AUTO", "0E 31", 0x10},
    });
}

TEST(Filter, StoredSequencesPersist) {
    const std::string line = bytes("B0 A1 0A");
    test::filter(line, "JIS@B");
    EXPECT_EQ(hex(test::filter(line, "JIS").out), hex(bytes("1B '$@' 30 21 1B '(B' 0A")));
    EXPECT_EQ(hex(test::filter(line, "JIS8").out), hex(bytes("1B '$@' 30 21 1B '(B' 0A")));
    // An invalid pair and other outputs leave them alone.
    test::filter(line, "JISIHJ");
    test::filter(line, "SJIS");
    EXPECT_EQ(hex(test::filter(line, "JISI").out), hex(bytes("1B '$@' 30 21 1B '(B' 0A")));
    test::filter(line, "JISBJ");
    EXPECT_EQ(hex(test::filter(line, "JIS").out), hex(bytes("1B '$B' 30 21 1B '(J' 0A")));
}

TEST(Filter, OptionsAreClamped) {
    run({
        {"8F B0 A1 0A", "EUC", "AUTO", "A2 A2 0A", 0x10, 1, 0, 5},
        {"8F B0 A1 0A", "EUC", "AUTO", "8F B0 A1 0A", 0x10, 1, 0, -7},
        {"8F B0 A1 0A", "EUC", "AUTO", "8F B0 A1 0A", 0x10, 9},
        // extended -3 is off: SS3 rules EUC out, Shift_JIS remains.
        {"8F B0 A1 0A", "EUC", "AUTO", "BE B2 8E A1 0A", 0x40, -3},
        // no_kana 2 is on: kana rule Shift_JIS out.
        {"B1 B2 0A", "SJIS", "AUTO", "89 51 0A", 0x10, 0, 2},
    });
}

TEST(Filter, DecKana) {
    run({
        {"8E B6 8E DE 0A", "DEC", "AUTO", "A5 AC 0A", 0x10},
        {"8E B6 0A", "DEC", "AUTO", "A5 AB 0A", 0x10},
        {"8E CA 8E DF 8E CA 8E DE 0A", "DEC", "AUTO", "A5 D1 A5 D0 0A", 0x10},
        {"8E B3 8E DE 0A", "DEC", "AUTO", "A5 A6 A1 AB 0A", 0x10},
        {"8E B1", "DEC", "AUTO", "A5 A2", 0x10}, // flushed at the end
        // A stray bypasses the writers and so comes out ahead of a held kana.
        {"8E B1 80 41", "DEC", "AUTO", "80 A5 A2 41", 0x10, 1},
        // Shift_JIS and JIS8 kana into DEC.
        {"88 9F B6 DE 0A", "DEC", "SJIS", "B0 A1 A5 AC 0A", 0x40},
        {"1B '(I' 36 5E 1B '(B' 0A", "DEC", "JIS", "A5 AC 0A", 0x02},
    });
    // The next call starts with nothing held.
    EXPECT_EQ(test::filter("abc", "DEC").out, "abc");
}

TEST(Filter, HoldBufferForcedAt8192Bytes) {
    std::string held;
    for (int i = 0; i < 2730; ++i) held += bytes("B0 A1 0A"); // 8190 bytes
    const std::string sjis_line = bytes("88 9F 0A");
    // Still fits: the Shift_JIS line decides for every held line.
    auto r = test::filter(held + sjis_line, "EUC");
    EXPECT_EQ(r.code, 0x40);
    EXPECT_EQ(r.out.substr(0, 5), bytes("8E B0 8E A1 0A"));
    // One more ambiguous line does not fit: the held lines and it are EUC,
    // and so is everything after, the Shift_JIS line included.
    r = test::filter(held + bytes("B0 A1 0A") + sjis_line, "EUC");
    EXPECT_EQ(r.code, 0x10);
    std::string expected = held + bytes("B0 A1 0A") + bytes("88 9F 0A");
    EXPECT_EQ(hex(r.out.substr(r.out.size() - 9)), hex(expected.substr(expected.size() - 9)));
    EXPECT_EQ(r.out, expected);
    // The exact boundary: held text of 8192 bytes is still held, and the
    // deciding line reads all of it; at 8193 bytes the choice is forced.
    const struct {
        std::string extra; // after the 8190 bytes
        int code;
        std::string start; // of the EUC output
    } boundary[] = {{"\n\n", 0x40, bytes("8E B0 8E A1 0A")}, {"\n\n\n", 0x10, bytes("B0 A1 0A")}};
    for (const auto &b : boundary) {
        r = test::filter(held + b.extra + sjis_line, "EUC");
        EXPECT_EQ(r.code, b.code) << held.size() + b.extra.size();
        EXPECT_EQ(hex(r.out.substr(0, b.start.size())), hex(b.start));
        EXPECT_EQ(test::stream(held + b.extra + sjis_line, "EUC", "AUTO", 0, {1000}).code, b.code);
    }
    // Forced at the end as well.
    r = test::filter(held, "SJIS");
    EXPECT_EQ(r.code, 0x10);
    EXPECT_EQ(r.out.substr(0, 3), bytes("88 9F 0A"));
}

TEST(Filter, LongLinesAreWhole) {
    // A Shift_JIS pair past 2047 bytes into a line is a pair like any other.
    const std::string text = bytes("88 9F 0A") + std::string(2046, 'a') + bytes("88 9F 0A");
    const auto r = test::filter(text, "EUC");
    EXPECT_EQ(hex(r.out.substr(3 + 2046)), hex(bytes("B0 A1 0A")));
    EXPECT_EQ(r.code, 0x40);
    EXPECT_EQ(test::filter(text, "SJIS").out, text);
    // So is an escape sequence.
    const std::string jis = std::string(2045, 'a') + "\x1b$B0!\x1b(B\n";
    EXPECT_EQ(hex(test::filter(jis, "EUC").out.substr(2045)), hex(bytes("B0 A1 0A")));
}
