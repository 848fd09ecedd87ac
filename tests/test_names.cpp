// The table of names that the functions with options take, and reading a
// text as exactly the encoding a label names: everything valid in it is
// read, and each invalid sequence is one replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "util.h"
#include "zuv.h"

namespace {

using test::bytes;
using test::hex;

struct opt_result {
    std::string out;
    int code;
    zuv_report report;
};

opt_result convert_opt(const std::string &in, const char *to, const char *from,
                       int unmapped = ZUV_UNMAPPED_GETA, size_t room = 0) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.unmapped = unmapped;
    size_t len = 0;
    zuv_report r{};
    ZUV_convert_opt(nullptr, 0, &len, to, in.data(), in.size(), from, &o, &r);
    std::vector<char> buf((room ? room : len) + 1);
    const int code =
        ZUV_convert_opt(buf.data(), buf.size(), &len, to, in.data(), in.size(), from, &o, &r);
    return {std::string(buf.data(), std::min(len, buf.size() - 1)), code, r};
}

// The public stream with the default options, fed in blocks whose sizes
// cycle through `blocks`.
test::result opt_stream(const std::string &in, const char *to, const char *from,
                        const std::vector<size_t> &blocks) {
    zuv_stream *s = ZUV_stream_open_opt(to, from, nullptr, 0, 0);
    if (!s) return {{}, ZUV_E_NAME};
    std::vector<char> buf(ZUV_STREAM_MIN_ROOM);
    std::string out;
    size_t used = 0, len = 0;
    for (size_t pos = 0, i = 0; pos < in.size(); pos += used) {
        const size_t k = std::min(blocks[i++ % blocks.size()], in.size() - pos);
        ZUV_stream_feed(s, in.data() + pos, k, &used, buf.data(), buf.size(), &len);
        out.append(buf.data(), len);
    }
    int code;
    do {
        code = ZUV_stream_finish(s, buf.data(), buf.size(), &len);
        out.append(buf.data(), len);
    } while (code == ZUV_E_SPACE);
    ZUV_stream_close(s);
    return {out, code};
}

TEST(Names, EveryNameOfTheTableIsTakenAsItSays) {
    size_t labels = 0;
    for (size_t i = 0;; ++i) {
        unsigned roles = 0;
        const char *name = ZUV_name_at(i, &roles);
        if (!name) break;
        SCOPED_TRACE(name);
        EXPECT_EQ(ZUV_name_roles(name), roles);
        if (!(roles & ZUV_NAME_OWN)) {
            ++labels;
            EXPECT_TRUE(roles & ZUV_NAME_EXACT); // every label names one encoding
        }
        if (roles & ZUV_NAME_INPUT) {
            EXPECT_NE(convert_opt("a\n", "EUC", name).code, ZUV_E_NAME);
        }
    }
    EXPECT_GT(labels, 10u);
    EXPECT_EQ(ZUV_name_at(size_t(-1), nullptr), nullptr);
}

TEST(Names, RolesAndCodeNames) {
    const struct {
        const char *name;
        unsigned roles;
    } rows[] = {
        {"AUTO", ZUV_NAME_INPUT | ZUV_NAME_OWN},
        {"euc", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_OWN},
        {"sjis", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_OWN}, // own, not a label
        {"JIS8", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_OWN | ZUV_NAME_PAIR},
        {"JIS8@J", ZUV_NAME_OUTPUT | ZUV_NAME_OWN},
        {"shift_jis", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_EXACT},
        {"EUC-JP", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_EXACT},
        {"windows-31j", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_EXACT},
        {"csiso2022jp", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_EXACT},
        {"utf8", ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_OWN | ZUV_NAME_EXACT},
        {"Shift-JS", 0},
        {"JIS8@j", 0},
        {"JISXY", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ZUV_name_roles(r.name), r.roles) << (r.name ? r.name : "null");
    EXPECT_STREQ(ZUV_code_name(CODE_SJIS, 1), "SHIFT_JIS");
    EXPECT_STREQ(ZUV_code_name(CODE_SJIS, 0), "SJIS");
    EXPECT_STREQ(ZUV_code_name(CODE_JIS8, 1), "ISO-2022-JP-JIS8");
    EXPECT_EQ(ZUV_code_name(0x123, 1), nullptr);
    // Every name a result is reported by, standard or zuv's, is an input
    // name: what the tool and Python report can be passed on.  UNKNOWN
    // names no encoding.
    for (int code = 0; code < 0x10000; ++code) {
        for (const int standard : {0, 1}) {
            const char *name = ZUV_code_name(code, standard);
            if (name && code != CODE_UNKNOWN) {
                EXPECT_TRUE(ZUV_name_roles(name) & ZUV_NAME_INPUT) << name;
            }
        }
    }
}

// iconv's names are labels of the encodings they name, read and written as
// the label they stand for; iconv's suffixes choose the output's error mode
// and on an input name nothing.  (src/unicode/README.md lists the cells
// where iconv's tables differ from the profiles.)
TEST(Names, IconvNamesAndSuffixes) {
    const std::string euc = "a\xa4\xa2\x8e\xb1\xad\xa1\n", sjis = "a\x82\xa0\xb1\x87\x40\n",
                      jis = "a\x1b$B$\"\x1b(Bb\n", jis8 = "a\x1b$B$\"\x1b(B\xb1\n";
    const struct {
        const char *name, *as;
        const std::string &text;
    } rows[] = {
        {"UJIS", "EUC-JP", euc},
        {"EUC-JP-MS", "EUC-JP", euc},
        {"eucjp-ms", "EUC-JP", euc},
        {"eucJP-win", "EUC-JP", euc},
        {"EUCJP-OPEN", "EUC-JP", euc},
        {"CP51932", "EUC-JP", euc},
        {"sjis-win", "CP932", sjis},
        {"SJIS-open", "CP932", sjis},
        {"IBM-943", "CP932", sjis},
        {"ibm943", "CP932", sjis},
        {"CP943C", "CP932", sjis},
        {"ISO2022JP", "ISO-2022-JP", jis},
        {"ISO-2022-JP-1", "ISO-2022-JP", jis},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ZUV_name_roles(r.name), ZUV_name_roles(r.as));
        const opt_result in = convert_opt(r.text, "UTF-8", r.name);
        EXPECT_EQ(in.out, convert_opt(r.text, "UTF-8", r.as).out);
        EXPECT_EQ(in.code, convert_opt(r.text, "UTF-8", r.as).code);
        EXPECT_EQ(convert_opt(in.out, r.name, "UTF-8").out, convert_opt(in.out, r.as, "UTF-8").out);
    }
    // The name reports give JIS with 8-bit kana names it, as input (a text
    // without escape sequences too) and as output.
    EXPECT_EQ(convert_opt(jis8, "UTF-8", "ISO-2022-JP-JIS8").code, CODE_JIS8);
    EXPECT_EQ(convert_opt("a\xb1\n", "UTF-8", "ISO-2022-JP-JIS8").code, CODE_JIS8);
    EXPECT_EQ(convert_opt("a\xb1\n", "UTF-8", "ISO-2022-JP-JIS8").out, "a\xef\xbd\xb1\n");
    EXPECT_EQ(convert_opt("a\x82\xa0\xb1\n", "ISO-2022-JP-JIS8", "SJIS").out, jis8);
    EXPECT_EQ(ZUV_name_roles("ISO-2022-JP-3"), 0u); // not built
    // ASCII, as reports name 7-bit text: every byte above 0x7F is invalid,
    // ESC a character; the result is ASCII.  As output: test_ascii_out.cpp.
    EXPECT_EQ(ZUV_name_roles("ascii"), ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_EXACT);
    const opt_result ascii = convert_opt("a\x1b$B\xa4\xa2z", "UTF-8", "ASCII");
    EXPECT_EQ(ascii.out, "a\x1b$B\xef\xbf\xbd\xef\xbf\xbdz");
    EXPECT_EQ(ascii.code, CODE_ASCII);
    EXPECT_EQ(ascii.report.replaced, 2u);
    EXPECT_EQ(convert_opt("a\xa4\xa2z", "SJIS", "ASCII", ZUV_UNMAPPED_QUESTION).out, "a??z");
    EXPECT_EQ(convert_opt("a\xa4\xa2z", "SJIS", "ASCII", ZUV_UNMAPPED_ERROR).code, ZUV_E_UNMAPPED);
    EXPECT_EQ(convert_opt("az\n", "EUC", "ASCII").code, CODE_ASCII);

    // Suffixes: //TRANSLIT replaces (as the options say, if they replace),
    // //IGNORE drops, both replace; on input they change nothing.
    const std::string emoji = "x\xf0\x9f\x98\x80y";
    const struct {
        const char *to;
        int unmapped;
        std::string out;
    } suffixed[] = {
        {"EUC-JP//TRANSLIT", ZUV_UNMAPPED_ERROR, "x\xa2\xaey"},
        {"euc-jp//translit", ZUV_UNMAPPED_QUESTION, "x?y"},
        {"EUC-JP//IGNORE", ZUV_UNMAPPED_GETA, "xy"},
        {"SJIS//IGNORE//TRANSLIT", ZUV_UNMAPPED_ERROR, "x\x81\xacy"},
        {"JIS//IGNORE", ZUV_UNMAPPED_ERROR, "xy"},
        {"JISBB//TRANSLIT", ZUV_UNMAPPED_ERROR, "x\x1b$B\".\x1b(By"},
        {"CP932//", ZUV_UNMAPPED_NCR, "x&#128512;y"},
    };
    for (const auto &s : suffixed) {
        SCOPED_TRACE(s.to);
        EXPECT_EQ(convert_opt(emoji, s.to, "UTF-8", s.unmapped).out, s.out);
        EXPECT_TRUE(ZUV_name_roles(s.to) & ZUV_NAME_OUTPUT);
    }
    EXPECT_EQ(convert_opt(emoji, "SJIS", "UTF-8", ZUV_UNMAPPED_ERROR).code, ZUV_E_UNMAPPED);
    EXPECT_EQ(ZUV_name_roles("Shift_JIS//IGNORE"), ZUV_name_roles("Shift_JIS"));
    EXPECT_EQ(convert_opt("a\x81\xfd", "UTF-8", "Shift_JIS//IGNORE").out, "a\xef\xbf\xbd");
    for (const char *bad : {"EUC-JP//FOO", "EUC-JP//IGNORE//X", "//IGNORE", "EUC-JP/IGNORE"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ZUV_name_roles(bad), 0u);
        EXPECT_EQ(convert_opt("a\n", bad, "AUTO").code, ZUV_E_NAME);
    }
}

// An unknown name is refused, never taken by a fallback; the four functions
// without options keep theirs.
TEST(Names, UnknownNamesAreAnError) {
    for (const char *bad : {"Shift-JS", "EUCJP-X", "JISXY", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(convert_opt("a\n", "SJIS", bad).code, ZUV_E_NAME);
        EXPECT_EQ(convert_opt("a\n", bad, "AUTO").code, ZUV_E_NAME);
        EXPECT_EQ(ZUV_stream_open_opt("SJIS", bad, nullptr, 0, 0), nullptr);
        EXPECT_EQ(test::convert("a\n", "SJIS", bad).code, CODE_ASCII);
    }
    EXPECT_NE(convert_opt("a\n", nullptr, nullptr).code, ZUV_E_NAME); // EUC and AUTO
}

struct exact_case {
    const char *what;
    const char *from, *to;
    std::string in, out;
    unsigned long long replaced, first;
    int code;
};

// Each invalid sequence costs one character and nothing else, whatever the
// output; the label never detects.
const std::vector<exact_case> &exact_cases() {
    static const std::vector<exact_case> v = {
        {"a stray byte in Shift_JIS, to UTF-8", "Shift_JIS", "UTF-8",
         bytes("'Subject: test' 0A 93 FA FD 96 7B 0A 93 FA 96 7B 0A"),
         bytes("'Subject: test' 0A E6 97 A5 EF BF BD E6 9C AC 0A E6 97 A5 E6 9C AC 0A"), 1, 16,
         CODE_SJIS},
        {"a stray byte in Shift_JIS, to EUC-JP", "Shift_JIS", "EUC-JP",
         bytes("'Subject: test' 0A 93 FA FD 96 7B 0A"),
         bytes("'Subject: test' 0A C6 FC A2 AE CB DC 0A"), 1, 16, CODE_SJIS},
        {"a user-defined character", "CP932", "UTF-8", bytes("8B 7B 92 6E F0 40 0A"),
         bytes("E5 AE AE E5 9C B0 EE 80 80 0A"), 0, 0, CODE_SJIS},
        {"EUC-JP that looks like UTF-8", "EUC-JP", "UTF-8",
         bytes("C6 BF CC BE 0A C6 FC CB DC B8 EC 0A"),
         bytes("E5 8C BF E5 90 8D 0A E6 97 A5 E6 9C AC E8 AA 9E 0A"), 0, 0, CODE_EUC},
        {"a lead at the end", "eucJP", "UTF-8", bytes("'abc' A4 0A"), bytes("'abc' EF BF BD 0A"), 1,
         3, CODE_EUC},
        {"an EUC-JP lead before ASCII keeps the ASCII", "EUC-JP", "SJIS",
         bytes("'a' A4 A2 A4 'b' 0A"), bytes("'a' 82 A0 81 AC 'b' 0A"), 1, 3, CODE_EUC},
        {"a high trail goes with its lead", "Shift_JIS", "EUC", bytes("'a' 81 FD 'b' 0A"),
         bytes("'a' A2 AE 'b' 0A"), 1, 1, CODE_SJIS},
        {"into JIS, the replacement among kanji", "EUC-JP", "ISO-2022-JP",
         bytes("'a' A4 A2 80 A4 A2 0A"), bytes("'a' 1B 24 42 24 22 22 2E 24 22 1B 28 42 0A"), 1, 3,
         CODE_EUC},
        {"ISO-2022-JP with 8-bit bytes", "ISO-2022-JP", "SJIS",
         bytes("'a' 1B 24 42 30 21 80 30 21 1B 28 42 A4 'z' 0A"),
         bytes("'a' 88 9F 81 AC 88 9F 81 AC 'z' 0A"), 2, 6, CODE_JIS},
        {"a pair cut by a control in JIS X 0208", "csISO2022JP", "EUC", bytes("1B 24 42 30 0A"),
         bytes("A2 AE 0A"), 1, 3, CODE_JIS},
        {"escape sequences are bytes in EUC-JP", "EUC-JP", "SJIS",
         bytes("1B 24 42 24 22 1B 28 42 A4 A2 0E 0A"), bytes("1B 24 42 24 22 1B 28 42 82 A0 0E 0A"),
         0, 0, CODE_EUC},
        {"escape sequences are bytes in EUC-JP, to UTF-8", "EUC-JP", "UTF-8",
         bytes("1B 24 42 24 22 1B 28 42 A4 A2 80 0A"),
         bytes("1B 24 42 24 22 1B 28 42 E3 81 82 EF BF BD 0A"), 1, 10, CODE_EUC},
        {"escape sequences are bytes in Shift_JIS", "Shift_JIS", "EUC",
         bytes("1B 24 42 24 22 1B 28 42 82 A0 0A"), bytes("1B 24 42 24 22 1B 28 42 A4 A2 0A"), 0, 0,
         CODE_SJIS},
        {"SO kana and invalid kana", "ISO-2022-JP", "SJIS", bytes("0E 31 60 0F 'a' 0A"),
         bytes("B1 81 AC 'a' 0A"), 1, 2, CODE_JIS},
    };
    return v;
}

TEST(ExactNames, OneInvalidSequenceCostsOneCharacter) {
    for (const auto &c : exact_cases()) {
        SCOPED_TRACE(c.what);
        const opt_result r = convert_opt(c.in, c.to, c.from);
        EXPECT_EQ(hex(r.out), hex(c.out));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.report.replaced, c.replaced);
        if (c.replaced) {
            EXPECT_EQ(r.report.first_replaced, c.first);
        }
        // The same through a stream, a byte at a time.
        EXPECT_EQ(hex(opt_stream(c.in, c.to, c.from, {1}).out), hex(c.out));
    }
}

TEST(ExactNames, StrictStopsAtTheFirstInvalidSequence) {
    const opt_result r =
        convert_opt(bytes("'a' A4 A2 80 A4 A2 0A"), "SJIS", "EUC-JP", ZUV_UNMAPPED_ERROR);
    EXPECT_EQ(r.code, ZUV_E_UNMAPPED);
    EXPECT_EQ(hex(r.out), hex(bytes("'a' 82 A0")));
    EXPECT_EQ(r.report.first_replaced, 3u);
    const opt_result q = convert_opt(bytes("'a' 80 0A"), "SJIS", "EUC-JP", ZUV_UNMAPPED_QUESTION);
    EXPECT_EQ(q.out, "a?\n");
}

// Long lines with invalid bytes here and there, into a buffer too small for
// them (read in windows), through a stream in odd chunks, and whole: the
// same bytes.
TEST(ExactNames, WindowsAndChunksReadAlike) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += bytes("93 FA 96 7B 8C EA");
        if (i % 97 == 0) text += bytes("FD");
        if (i % 131 == 0) text += bytes("81 0A");
        if (i % 211 == 0) text += "ascii ";
        if (i % 89 == 0) text += bytes("1B 24 42 30 21 1B 28 42"); // escapes read as they are
    }
    text += bytes("93");
    for (const char *to : {"EUC", "UTF-8", "ISO-2022-JP", "SJIS"}) {
        SCOPED_TRACE(to);
        const opt_result whole = convert_opt(text, to, "Shift_JIS");
        EXPECT_EQ(whole.report.replaced, 31u + 23u + 1u);
        for (size_t block : {size_t(1), size_t(7), size_t(4096)}) {
            const test::result s = opt_stream(text, to, "Shift_JIS", {block, 3, 1000});
            EXPECT_TRUE(s.out == whole.out) << block;
            EXPECT_EQ(s.code, whole.code);
        }
        // A buffer 100 bytes short: what fits is the start of the output.
        const opt_result cut =
            convert_opt(text, to, "Shift_JIS", ZUV_UNMAPPED_GETA, whole.out.size() - 100);
        EXPECT_EQ(cut.code, ZUV_E_SPACE);
        EXPECT_TRUE(whole.out.compare(0, cut.out.size(), cut.out) == 0);
        EXPECT_EQ(cut.out.size(), whole.out.size() - 100);
    }
}

} // namespace

namespace {

// A line that no reading fits no longer makes the text UNKNOWN: the reading
// with the fewest invalid sequences is taken, and each of them is one
// replacement.  The functions without options keep their rules.
TEST(BestFit, OneStrayByteCostsOneCharacter) {
    const std::string sjis = bytes("'Subject: test' 0A 93 FA FD 96 7B 8C EA 0A 93 FA 96 7B 0A");
    const struct {
        const char *what;
        std::string in;
        const char *to;
        std::string out;
        int code;
        unsigned long long replaced;
    } cases[] = {
        {"into UTF-8", sjis, "UTF-8",
         bytes("'Subject: test' 0A E6 97 A5 EF BF BD E6 9C AC E8 AA 9E 0A E6 97 A5 E6 9C AC 0A"),
         CODE_SJIS, 1},
        {"into EUC-JP", sjis, "EUC",
         bytes("'Subject: test' 0A C6 FC A2 AE CB DC B8 EC 0A C6 FC CB DC 0A"), CODE_SJIS, 1},
        // Held while EUC-JP and Shift_JIS both fit, then a line neither does.
        {"after held lines", bytes("B6 C5 0A A4 A2 80 A4 A2 0A"), "SJIS",
         bytes("8B C3 0A 82 A0 81 AC 82 A0 0A"), CODE_EUC, 1},
        // Both readings miss the line: the fewer invalid sequences win.
        {"a short text", bytes("'ab' 0A 93 FA 96 7B FD 0A"), "UTF-8",
         bytes("'ab' 0A E6 97 A5 E6 9C AC EF BF BD 0A"), CODE_SJIS, 1},
        {"no reading near", bytes("'a' A0 A0 0A"), "EUC", bytes("'a' A0 A0 0A"), CODE_UNKNOWN, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const opt_result r = convert_opt(c.in, c.to, "AUTO");
        EXPECT_EQ(hex(r.out), hex(c.out));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.report.replaced, c.replaced);
        for (size_t block : {size_t(1), size_t(5)}) {
            const test::result s = opt_stream(c.in, c.to, "AUTO", {block});
            EXPECT_EQ(hex(s.out), hex(r.out)) << block;
            EXPECT_EQ(s.code, r.code) << block;
        }
    }
    EXPECT_EQ(test::convert(sjis, "EUC").code, CODE_UNKNOWN);
    EXPECT_EQ(ZUV_detect_opt(sjis.data(), sjis.size(), nullptr), CODE_SJIS);
}

} // namespace

namespace {

// A tie between the EUC-like readings and Shift_JIS that no line decides:
// an EUC-like reading that rests on C1 bytes or 7-bit trails alone, or puts
// characters into cells JIS X 0208 leaves empty, loses; JIS whose high
// bytes are all kana is JIS8.  Readings that each miss something are
// weighed by the sequences that give no character, invalid or in an empty
// cell, then by the order.
TEST(BestFit, TiesWeighTheHeldBytes) {
    const struct {
        const char *what;
        std::string in;
        int code;
    } cases[] = {
        {"katakana, C1 bytes to EUC", bytes("83 52 83 93 0A"), CODE_SJIS},
        {"brackets", bytes("81 75 'x' 81 76 0A"), CODE_SJIS},
        {"a 7-bit trail", bytes("8C 79 E7 4E 0A"), CODE_SJIS},
        {"an empty cell", bytes("A9 A1 0A"), CODE_SJIS},
        {"EUC-JP pairs", bytes("C6 FC CB DC 0A"), CODE_EUC},
        {"JIS X 0212 after SS3", bytes("BE E5 8F AB D7 0A"), CODE_EUC},
        // DEC reads every line, but only by taking SS3 for C1 bytes: EUC-JP,
        // which misses one line by one damaged pair, has fewer invalid
        // sequences.
        {"JIS X 0212 and a damaged pair", bytes("C6 FC 8F B0 A1 8F B0 A2 0A B0 21 FD FE 0A"),
         CODE_EUC},
        // As many invalid sequences in DEC (its SS3) as in EUC-JP (the
        // damaged pair): the order decides.
        {"a damaged pair beside SS3", bytes("C5 21 C3 E6 8F AB D7 0A C5 EC 0A"), CODE_EUC},
        // Shift_JIS reads every byte but puts EF A4 into an empty cell.
        {"an empty Shift_JIS cell", bytes("BE 21 C4 AE 0A A4 EF A4 C1 8F AB D7 0A"), CODE_EUC},
        {"JIS with 8-bit kana", bytes("1B 24 42 30 21 1B 28 4A B1 B2 0A"), CODE_JIS8},
    };
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZUV_detect_opt(c.in.data(), c.in.size(), &o), c.code);
        size_t len = 0;
        EXPECT_EQ(ZUV_convert_opt(nullptr, 0, &len, "UTF-8", c.in.data(), c.in.size(), "AUTO", &o,
                                  nullptr),
                  ZUV_E_SPACE);
        std::vector<char> out(len + 1);
        EXPECT_EQ(ZUV_convert_opt(out.data(), out.size(), &len, "UTF-8", c.in.data(), c.in.size(),
                                  "AUTO", &o, nullptr),
                  c.code);
    }
}

} // namespace
