// ASCII as an output: every character above U+007F is unmappable, written
// as the options say ('?' by default, since the geta mark is no ASCII),
// and invalid input is still invalid.  The bytes are those of iconv -t
// ASCII (-c for dropping) and of Python's 'ascii' encoder with errors
// 'replace', 'ignore' and 'xmlcharrefreplace' after decoding with 'replace';
// the stream gives the same at every split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iconv_ref.h"
#include "util.h"
#include "zuv.h"

namespace {

using namespace std::string_literals;

using result = test::reported;

result whole(const std::string &in, const char *from, const char *to, int unmapped) {
    const zuv_options o = test::with_unmapped(unmapped);
    return test::convert_ex(in, from, to, &o);
}

// The stream fed [0, cut) and then the rest.
result streamed(const std::string &in, const char *from, const char *to, int unmapped, size_t cut) {
    const zuv_options o = test::with_unmapped(unmapped);
    return test::stream_ex(in, from, to, &o, {cut});
}

constexpr int GETA = ZUV_UNMAPPED_GETA, QUESTION = ZUV_UNMAPPED_QUESTION, NCR = ZUV_UNMAPPED_NCR,
              STOP = ZUV_UNMAPPED_ERROR, DROP = ZUV_UNMAPPED_DROP;
constexpr int INVALID = ZUV_REPLACED_INVALID, UNMAPPABLE = ZUV_REPLACED_UNMAPPABLE;

struct ascii_case {
    const char *what;
    std::string in;
    const char *from, *to;
    int unmapped;
    std::string out;
    int code; // the result code, or ZUV_E_UNMAPPED
    unsigned long long replaced, first_at, first_length;
    int first_kind;
};

// "aé日" and kana in each input form, and the invalid sequences.
const std::string UTF8_TEXT = "a\xC3\xA9\xE6\x97\xA5z"s;
const ascii_case CASES[] = {
    {"UTF-8, default: '?'", UTF8_TEXT, "UTF-8", "ASCII", GETA, "a??z", CODE_UTF8, 2, 1, 2,
     UNMAPPABLE},
    {"UTF-8, question", UTF8_TEXT, "UTF-8", "US-ASCII", QUESTION, "a??z", CODE_UTF8, 2, 1, 2,
     UNMAPPABLE},
    {"UTF-8, NCR", UTF8_TEXT, "UTF-8", "ASCII", NCR, "a&#233;&#26085;z", CODE_UTF8, 2, 1, 2,
     UNMAPPABLE},
    {"UTF-8, dropped", UTF8_TEXT, "UTF-8", "ASCII", DROP, "az", CODE_UTF8, 2, 1, 2, UNMAPPABLE},
    {"UTF-8, stopped at the first", UTF8_TEXT, "UTF-8", "ASCII", STOP, "a", ZUV_E_UNMAPPED, 1, 1, 2,
     UNMAPPABLE},
    {"UTF-8, an invalid byte first", "a\xFF\xC3\xA9"s, "UTF-8", "ASCII", NCR, "a&#65533;&#233;",
     CODE_UTF8, 2, 1, 1, INVALID},
    {"UTF-8, an invalid byte stops", "a\xFF"s, "UTF-8", "ASCII", STOP, "a", ZUV_E_UNMAPPED, 1, 1, 1,
     INVALID},
    {"Shift_JIS: a pair and a kana", "a\x93\xFA\xB1z"s, "Shift_JIS", "ASCII", NCR,
     "a&#26085;&#65393;z", CODE_SJIS, 2, 1, 2, UNMAPPABLE},
    {"Shift_JIS: the kana stops", "ab\xB1"s, "Shift_JIS", "ASCII", STOP, "ab", ZUV_E_UNMAPPED, 1, 2,
     1, UNMAPPABLE},
    {"Shift_JIS: an invalid pair", "a\x81\x20z"s, "Shift_JIS", "ASCII", GETA, "a? z", CODE_SJIS, 1,
     1, 1, INVALID},
    {"EUC-JP: 3-byte JIS X 0212", "\x8F\xB0\xA1."s, "EUC-JP", "ASCII", NCR, "&#19970;.", CODE_EUC,
     1, 0, 3, UNMAPPABLE},
    {"EUC-JP: an invalid byte stops", "a\xFFz"s, "EUC-JP", "ASCII", STOP, "a", ZUV_E_UNMAPPED, 1, 1,
     1, INVALID},
    {"ISO-2022-JP: the escapes write nothing", "a\x1B$B$\"\x1B(Bz"s, "ISO-2022-JP", "ASCII", DROP,
     "az", CODE_JIS, 1, 4, 2, UNMAPPABLE},
    {"ISO-2022-JP: Roman 5C is U+00A5", "\x1B(J\\~\x1B(B"s, "ISO-2022-JP", "ASCII", NCR,
     "&#165;&#8254;", CODE_JIS, 2, 3, 1, UNMAPPABLE},
    {"UTF-16LE: a pair",
     "a\0\x3D\xD8\x00\xDE"
     "z\0"s,
     "UTF-16LE", "ASCII", NCR, "a&#128512;z", CODE_UTF16LE, 1, 2, 4, UNMAPPABLE},
    {"UTF-16BE: stopped", "\0a\x30\x42"s, "UTF-16BE", "ASCII", STOP, "a", ZUV_E_UNMAPPED, 1, 2, 2,
     UNMAPPABLE},
    {"UTF-16LE: a lone surrogate",
     "\x00\xDC"
     "a\0"s,
     "UTF-16LE", "ASCII", GETA, "?a", CODE_UTF16LE, 1, 0, 2, INVALID},
    {"ASCII into ASCII: a high byte", "a\xA4z"s, "ASCII", "ASCII", NCR, "a&#65533;z", CODE_ASCII, 1,
     1, 1, INVALID},
    {"7-bit text: as it is", "a\x1B$~\n"s, "UTF-8", "ASCII", STOP, "a\x1B$~\n", CODE_ASCII, 0, 0, 0,
     0},
    {"AUTO detects, then the same", "\xC6\xFC\xCB\xDC\n"s, "AUTO", "ANSI_X3.4-1968", QUESTION,
     "??\n", CODE_EUC, 2, 0, 2, UNMAPPABLE},
};

// iconv's names and flags for an input of the table.
const char *iconv_name(const char *from) {
    const std::string f = from;
    return f == "AUTO" ? "EUC-JP" : from;
}

TEST(AsciiOutput, CasesAsTheReferencesGiveThem) {
    for (const ascii_case &c : CASES) {
        const result w = whole(c.in, c.from, c.to, c.unmapped);
        EXPECT_EQ(w.out, c.out) << c.what;
        EXPECT_EQ(w.code, c.code) << c.what;
        EXPECT_EQ(w.report.replaced, c.replaced) << c.what;
        EXPECT_EQ(w.report.stopped, c.unmapped == STOP && c.replaced) << c.what;
        if (c.replaced) {
            EXPECT_EQ(w.report.first_replaced, c.first_at) << c.what;
            EXPECT_EQ(w.report.first_length, c.first_length) << c.what;
            EXPECT_EQ(w.report.first_kind, c.first_kind) << c.what;
        }
        // iconv -t ASCII takes exactly the texts without a replacement, and
        // iconv -c leaves out what we drop where its input is valid.
        std::string ref;
        const bool iconv_ok = test::iconv_string("ASCII", iconv_name(c.from), c.in, ref);
        if (!c.replaced) {
            EXPECT_TRUE(iconv_ok && ref == c.out) << c.what << " (iconv)";
        } else if (c.first_kind == UNMAPPABLE) {
            EXPECT_FALSE(iconv_ok) << c.what << " (iconv)";
        }
        // (iconv -c converts it all and still reports failure.)
        if (c.unmapped == DROP && c.first_kind == UNMAPPABLE) {
            test::iconv_string("ASCII//IGNORE", iconv_name(c.from), c.in, ref);
            EXPECT_EQ(ref, c.out) << c.what << " (iconv -c)";
        }
        for (size_t k = 0; k <= c.in.size(); ++k) {
            const result s = streamed(c.in, c.from, c.to, c.unmapped, k);
            EXPECT_EQ(s.out, w.out) << c.what << " split at " << k;
            EXPECT_EQ(s.code, w.code) << c.what << " split at " << k;
            EXPECT_EQ(s.report.replaced, w.report.replaced) << c.what << " split at " << k;
            EXPECT_EQ(s.report.first_replaced, w.report.first_replaced) << c.what << " at " << k;
            EXPECT_EQ(s.report.first_kind, w.report.first_kind) << c.what << " at " << k;
        }
    }
}

// The names: input and output, with iconv's suffixes; not among the names
// of the functions with terminators.
TEST(AsciiOutput, Names) {
    for (const char *name : {"ASCII", "us-ascii", "ANSI_X3.4-1968"})
        EXPECT_EQ(ZUV_name_roles(name), ZUV_NAME_INPUT | ZUV_NAME_OUTPUT | ZUV_NAME_EXACT) << name;
    EXPECT_EQ(whole("\xC3\xA9z", "UTF-8", "ASCII//IGNORE", STOP).out, "z");
    EXPECT_EQ(whole("\xC3\xA9z", "UTF-8", "ASCII//TRANSLIT", STOP).out, "?z");
    EXPECT_EQ(ZUV_name_known("ASCII", 1), 0);
}

} // namespace
