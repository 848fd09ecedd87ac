#include <gtest/gtest.h>

#include <filesystem>

#include "util.h"

TEST(Check, Texts) {
    struct {
        const char *text;
        int extended;
        int code;
    } cases[] = {
        {"", 0, 0x00},
        {"'abc' 1B '$B' 30 21 1B '(B'", 0, 0x02},
        {"B1 B2 0A", 0, 0x10}, // EUC, Shift_JIS and JIS8 remain: EUC wins
        {"B1 0A", 0, 0x40},    // Shift_JIS only through single-byte kana
        {"88 9F 0A", 0, 0x40},
        {"80 0A", 0, 0x100},
        {"80 0A", 1, 0x10},
        {"B0 41 0A", 1, 0x20}, // a DEC supplementary pair
        {"B0 41 0A", 0, 0x40}, // kana then ASCII
        {"B0 A1 0A 'x' 0A 88 9F 0A", 0, 0x40},
        {"0E B1 0F 0A B1 0A", 0, 0x80}, // SO kana, then 8-bit kana
        {"1B '$B' 30 21 1B '(B' B1 0A", 0, 0x80},
        {"8E B1 0A 1B '$B' 30 21 1B '(B' 0A", 0, 0x40}, // an undecided tie
        {"B0 A1 FF 88 9F", 0, 0x10},                    // 0xFF ends the text
        {"'ab' 0A F0 F0 F0 0A", 0, 0x100},
    };
    for (const auto &c : cases) {
        const std::string text = test::bytes(c.text);
        EXPECT_EQ(ZUV_check(text.c_str(), c.extended), c.code) << c.text;
        EXPECT_EQ(ZUV_detect(text.data(), text.size(), c.extended), c.code) << c.text;
    }
}

TEST(Check, NeverDecInWithoutExtended) {
    for (const char *t : {"B0 41 0A", "A1 21 0A", "8F A1 A1 0A", "B0 B0 0A"})
        EXPECT_NE(ZUV_check(test::bytes(t).c_str(), 0), 0x20) << t;
}

TEST(Check, EarlyStopAndLongLines) {
    // Once nothing fits, the answer is final whatever follows.
    const std::string bad = test::bytes("80 0A");
    EXPECT_EQ(ZUV_check((bad + "abc\n").c_str(), 0), 0x100);
    EXPECT_EQ(ZUV_check((bad + "\x1b$B0!\x1b(B\n\xB0\xA1\n").c_str(), 0), 0x100);
    // A line is one line however long: a pair anywhere in it is a pair.
    for (const size_t before : {2045, 2046, 2047, 70000}) {
        const std::string line = std::string(before, 'a') + test::bytes("C6 FC CB DC 0A");
        EXPECT_EQ(ZUV_check(line.c_str(), 0), 0x10) << before;
    }
}

TEST(Check, SizedTextStopsAtLength) {
    const std::string text = test::bytes("B0 A1 0A 88 9F 0A");
    EXPECT_EQ(ZUV_detect(text.data(), 3, 0), 0x10);
    EXPECT_EQ(ZUV_detect(text.data(), text.size(), 0), 0x40);
    EXPECT_EQ(ZUV_detect(text.data(), 0, 0), 0);
    EXPECT_EQ(ZUV_detect(nullptr, 0, 0), 0);
    const std::string nul("\xB0\xA1\n\0\x88\x9F\n", 7);
    EXPECT_EQ(ZUV_detect(nul.data(), nul.size(), 0), 0x10);
}

TEST(Check, CorpusFamilies) {
    // The 7-bit JIS forms are JIS; EUC text is EUC unless it is also valid
    // Shift_JIS (a tie); the sized and NUL-terminated entries agree.
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(ZUV_CORPUS) / "docs";
    if (!fs::exists(docs)) GTEST_SKIP() << "no corpus at " << docs;
    for (const auto &e : fs::recursive_directory_iterator(docs)) {
        if (!e.is_regular_file()) continue;
        const std::string text = test::slurp(e.path().string());
        const std::string family = e.path().parent_path().filename().string();
        const int code = ZUV_check(text.c_str(), 0);
        if (family == "ISO-2022-JP" || family == "JIS7-SOSI" || family == "JIS-ESCI") {
            EXPECT_EQ(code, 0x02) << e.path();
        } else if (family == "EUC-JP") {
            // SS3 needs the extended option; a tie with Shift_JIS is allowed.
            const int x = ZUV_check(text.c_str(), 1);
            EXPECT_TRUE(x == 0x10 || x == 0x40 || x == 0) << e.path() << " " << x;
        }
        EXPECT_EQ(ZUV_detect(text.data(), text.size(), 0), code) << e.path();
    }
}

TEST(Names, KnownToTheLibrary) {
    // Whole names, letter case ignored, and JIS names with a valid pair.
    for (const char *in : {"AUTO", "auto", "EUC", "SJIS", "DEC", "JIS", "jis8", "JISI"})
        EXPECT_EQ(ZUV_name_known(in, 0), 1) << in;
    for (const char *out :
         {"EUC", "sjis", "DEC", "JIS", "JIS8", "JISI", "jisBB", "JIS8@J", "JISI+H"})
        EXPECT_EQ(ZUV_name_known(out, 1), 1) << out;
    // What the fallbacks take: unknown names, extra or invalid characters.
    for (const char *in : {"", "EUC-JP", "JISBB", "SJIS ", "AUTO2"})
        EXPECT_EQ(ZUV_name_known(in, 0), 0) << in;
    for (const char *out : {"", "AUTO", "JISX", "JISB", "JISbb", "JIS8@", "JISIBJX", "EUCJP"})
        EXPECT_EQ(ZUV_name_known(out, 1), 0) << out;
    EXPECT_EQ(ZUV_name_known(nullptr, 0), 0);
}
