// UTF-16 in and out, and NUL as a character of a text named exactly: the
// bytes Python's codecs and iconv give (utf-16-le, utf-16-be and utf-16
// with errors='replace'), the corpus through UTF-16 as through UTF-8, and
// the stream at every split.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "iconv_ref.h"
#include "util.h"
#include "zuv.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using result = test::reported;
using test::hex;

result whole(const std::string &in, const char *from, const char *to) {
    return test::convert_ex(in, from, to);
}

// The stream fed the text in pieces that end at the offsets in `cuts`.
result streamed(const std::string &in, const char *from, const char *to,
                const std::vector<size_t> &cuts) {
    const result r = test::stream_ex(in, from, to, nullptr, cuts);
    EXPECT_NE(r.code, -1) << from << " " << to;
    return r;
}

struct io_case {
    const char *what;
    std::string in;
    const char *from, *to;
    std::string out;
    int code;
    unsigned long long replaced, first_at, first_length;
};

// Every case as Python's codecs give it (decoding with errors='replace'),
// and as iconv does where it takes the input.
const io_case IO_CASES[] = {
    {"UTF-8 into UTF-16LE, NUL and a pair", "a\0\xF0\x9F\x98\x80"s, "UTF-8", "UTF-16LE",
     "a\0\0\0\x3D\xD8\x00\xDE"s, CODE_UTF8, 0, 0, 0},
    {"UTF-8 into UTF-16BE", "\xE3\x81\x82\xEF\xBD\xB1"s, "UTF-8", "UTF-16BE", "\x30\x42\xFF\x71"s,
     CODE_UTF8, 0, 0, 0},
    {"UTF-16: a byte order mark, then little-endian", "a"s, "UTF-8", "UTF-16",
     "\xFF\xFE"
     "a\0"s,
     CODE_ASCII, 0, 0, 0},
    {"UTF-16 of an empty text: nothing, as iconv", ""s, "UTF-8", "UTF-16", ""s, CODE_ASCII, 0, 0,
     0},
    {"Shift_JIS into UTF-16BE", "\x82\xA0\xB1"s, "Shift_JIS", "UTF-16BE", "\x30\x42\xFF\x71"s,
     CODE_SJIS, 0, 0, 0},
    {"UTF-16LE: FF and NUL are data", "\xFF\x00\x00\x00"s, "UTF-16LE", "UTF-8", "\xC3\xBF\0"s,
     CODE_UTF16LE, 0, 0, 0},
    {"UTF-16LE keeps a byte order mark as U+FEFF",
     "\xFF\xFE"
     "a\0"s,
     "UTF-16LE", "UTF-8",
     "\xEF\xBB\xBF"
     "a"s,
     CODE_UTF16LE, 0, 0, 0},
    {"UTF-16 takes its mark",
     "\xFF\xFE"
     "a\0"s,
     "UTF-16", "UTF-8", "a"s, CODE_UTF16LE, 0, 0, 0},
    {"UTF-16 big-endian by mark", "\xFE\xFF\0a"s, "UTF-16", "UTF-8", "a"s, CODE_UTF16BE, 0, 0, 0},
    {"UTF-16 without a mark: little-endian, as iconv and Python read it here", "a\0"s, "UTF-16",
     "UTF-8", "a"s, CODE_UTF16LE, 0, 0, 0},
    {"a pair into UTF-8", "\x3D\xD8\x00\xDE"s, "UTF-16LE", "UTF-8", "\xF0\x9F\x98\x80"s,
     CODE_UTF16LE, 0, 0, 0},
    {"unpaired high surrogate: one replacement",
     "\x00\xD8"
     "a\0"s,
     "UTF-16LE", "UTF-8",
     "\xEF\xBF\xBD"
     "a"s,
     CODE_UTF16LE, 1, 0, 2},
    {"two high surrogates", "\x00\xD8\x00\xD8\x00\xDC"s, "UTF-16LE", "UTF-8",
     "\xEF\xBF\xBD\xF0\x90\x80\x80"s, CODE_UTF16LE, 1, 0, 2},
    {"lone low surrogate", "a\0\x00\xDC"s, "UTF-16LE", "UTF-8", "a\xEF\xBF\xBD"s, CODE_UTF16LE, 1,
     2, 2},
    {"odd length", "a\0b"s, "UTF-16LE", "UTF-8", "a\xEF\xBF\xBD"s, CODE_UTF16LE, 1, 2, 1},
    {"a pair cut at the end: one replacement", "\0a\xD8\x3D\xDE"s, "UTF-16BE", "UTF-8",
     "a\xEF\xBF\xBD"s, CODE_UTF16BE, 1, 2, 3},
    {"a high surrogate at the end", "\0a\xD8\x3D"s, "UTF-16BE", "UTF-8", "a\xEF\xBF\xBD"s,
     CODE_UTF16BE, 1, 2, 2},
    {"UTF-16LE into Shift_JIS", "a\0\0\0\x42\x30\x71\xFF"s, "UTF-16LE", "Shift_JIS",
     "a\0\x82\xA0\xB1"s, CODE_UTF16LE, 0, 0, 0},
    {"unpaired surrogate into EUC-JP: the geta mark", "\x00\xDC"s, "UTF-16LE", "EUC-JP",
     "\xA2\xAE"s, CODE_UTF16LE, 1, 0, 2},
    {"unmappable into Shift_JIS: its span is the pair", "a\0\x3D\xD8\x00\xDE"s, "UTF-16LE",
     "Shift_JIS", "a\x81\xAC"s, CODE_UTF16LE, 1, 2, 4},
    {"UTF-16BE into ISO-2022-JP", "\x30\x42"s, "UTF-16BE", "ISO-2022-JP", "\x1B$B$\""s,
     CODE_UTF16BE, 0, 0, 0},
    {"UTF-16 through UTF-16BE", "\xFF\xFE\x3D\xD8\x00\xDE"s, "UTF-16", "UTF-16BE",
     "\xD8\x3D\xDE\x00"s, CODE_UTF16LE, 0, 0, 0},
    // AUTO with the options' defaults: a UTF-16 byte order mark tells.
    {"AUTO: little-endian mark",
     "\xFF\xFE"
     "a\0\0\0"s,
     "AUTO", "UTF-8", "a\0"s, CODE_UTF16LE, 0, 0, 0},
    {"AUTO: big-endian mark", "\xFE\xFF\x30\x42"s, "AUTO", "UTF-8", "\xE3\x81\x82"s, CODE_UTF16BE,
     0, 0, 0},
    {"AUTO: FF alone still ends the text",
     "a\xFF"
     "b"s,
     "AUTO", "UTF-8", "a"s, CODE_ASCII, 0, 0, 0},
    // NUL in a text named exactly is a character; zuv's own names and AUTO
    // keep it as the end of the text.
    {"Shift_JIS: NUL", "a\0b"s, "Shift_JIS", "UTF-8", "a\0b"s, CODE_SJIS, 0, 0, 0},
    {"EUC-JP: NUL and FF",
     "a\0\xFF"
     "b"s,
     "EUC-JP", "UTF-8",
     "a\0\xEF\xBF\xBD"
     "b"s,
     CODE_EUC, 1, 2, 1},
    {"ISO-2022-JP: NUL", "\x1B$B$\"\x1B(B\0"s, "ISO-2022-JP", "UTF-8", "\xE3\x81\x82\0"s, CODE_JIS,
     0, 0, 0},
    {"UTF-8: NUL", "\xE3\x81\x82\0a"s, "UTF-8", "Shift_JIS", "\x82\xA0\0a"s, CODE_UTF8, 0, 0, 0},
    {"SJIS: NUL ends the text", "a\0b"s, "SJIS", "UTF-8", "a"s, CODE_ASCII, 0, 0, 0},
    {"AUTO: NUL ends the text", "a\0b"s, "AUTO", "UTF-8", "a"s, CODE_ASCII, 0, 0, 0},
};

TEST(Utf16, CasesAsTheReferencesGiveThem) {
    for (const io_case &c : IO_CASES) {
        const result w = whole(c.in, c.from, c.to);
        EXPECT_EQ(hex(w.out), hex(c.out)) << c.what;
        EXPECT_EQ(w.code, c.code) << c.what;
        EXPECT_EQ(w.report.replaced, c.replaced) << c.what;
        if (c.replaced) {
            EXPECT_EQ(w.report.first_replaced, c.first_at) << c.what;
            EXPECT_EQ(w.report.first_length, c.first_length) << c.what;
        }
        // Python's own codecs on the same bytes, where they are the reference.
        std::string ref;
        const bool utf16_only = std::string(c.from).rfind("UTF-16", 0) == 0 && !c.replaced &&
                                (std::string(c.to) == "UTF-8" || std::string(c.to) == "UTF-16BE");
        if (utf16_only && test::iconv_string(c.to, c.from, c.in, ref)) {
            // iconv keeps a UTF-16LE byte order mark as U+FEFF, as we do.
            EXPECT_EQ(hex(w.out), hex(ref)) << c.what << " (iconv)";
        }
        // The stream at every split in two, and a byte at a time.
        for (size_t k = 0; k <= c.in.size(); ++k) {
            const result s = streamed(c.in, c.from, c.to, {k, c.in.size()});
            EXPECT_EQ(hex(s.out), hex(w.out)) << c.what << " split at " << k;
            EXPECT_EQ(s.report.replaced, w.report.replaced) << c.what << " split at " << k;
            EXPECT_EQ(s.report.first_replaced, w.report.first_replaced) << c.what << " at " << k;
            if (w.code >= 0) {
                EXPECT_EQ(s.code, w.code) << c.what << " split at " << k;
            }
        }
        std::vector<size_t> bytes;
        for (size_t k = 1; k <= c.in.size(); ++k) bytes.push_back(k);
        EXPECT_EQ(hex(streamed(c.in, c.from, c.to, bytes).out), hex(w.out)) << c.what;
    }
}

TEST(Utf16, DetectionTakesAByteOrderMark) {
    EXPECT_EQ(ZUV_detect_opt("\xFF\xFE\x42\x30", 4, nullptr), CODE_UTF16LE);
    EXPECT_EQ(ZUV_detect_opt("\xFE\xFF\x30\x42", 4, nullptr), CODE_UTF16BE);
    // Without UTF-8 detection, and in the functions of old, FF ends the text.
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.detect_utf8 = 0;
    EXPECT_EQ(ZUV_detect_opt("\xFF\xFE\x42\x30", 4, &o), CODE_ASCII);
    EXPECT_EQ(ZUV_detect("\xFF\xFE\x42\x30", 4, 0), CODE_ASCII);
    EXPECT_STREQ(ZUV_code_name(CODE_UTF16LE, 1), "UTF-16LE");
    EXPECT_STREQ(ZUV_code_name(CODE_UTF16BE, 0), "UTF-16BE");
    // The functions of old take no UTF-16 name: AUTO and EUC.
    char out[16];
    size_t len = 0;
    EXPECT_EQ(ZUV_convert(out, sizeof out, &len, "UTF-16LE", "a", 1, "UTF-16LE", 0, 0, 0),
              CODE_ASCII);
    EXPECT_EQ(std::string(out, len), "a");
    EXPECT_EQ(ZUV_name_roles("utf-16le") & (ZUV_NAME_EXACT | ZUV_NAME_OWN), ZUV_NAME_EXACT);
}

// The host-order output of ZUV_convert_utf16 is the UTF-16 form of the
// machine's byte order.
TEST(Utf16, HostOrderIsOneOfTheForms) {
    const std::string in = "a\xE3\x81\x82\xF0\x9F\x98\x80";
    std::vector<char> out(ZUV_UTF16_BOUND(in.size()));
    size_t len = 0;
    ASSERT_EQ(ZUV_convert_utf16(out.data(), out.size(), &len, in.data(), in.size(), "UTF-8",
                                nullptr, nullptr),
              CODE_UTF8);
    const uint16_t one = 1;
    const bool little = *reinterpret_cast<const uint8_t *>(&one) == 1;
    EXPECT_EQ(hex(std::string(out.data(), len)),
              hex(whole(in, "UTF-8", little ? "UTF-16LE" : "UTF-16BE").out));
}

// With ZUV_UNMAPPED_ERROR, ZUV_convert_utf16 runs its block paths (stores
// past the cursor that later characters write over) and stops where the
// UTF-8 output does, with its characters and report, writing nothing past
// the bound (ZUV_convert_ex nothing past its NUL): dense text long enough
// for the blocks, an invalid sequence
// after each word in turn.
TEST(Utf16, StrictStopsWhereUtf8Does) {
    const struct {
        const char *label, *bad;
    } forms[] = {{"Shift_JIS", "\xA0"}, {"EUC-JP", "\xA1\x21"}, {"Shift_JIS", "\x85\x40"}};
    const std::string words_utf8 = "おく 邑久\nおぐら 小椋、ｶﾅ\tabc 治虫。\r\n"; // kana too
    const uint16_t one = 1;
    const char *host = *reinterpret_cast<const uint8_t *>(&one) == 1 ? "UTF-16LE" : "UTF-16BE";
    for (const auto &f : forms) {
        SCOPED_TRACE(f.label);
        const std::string word = whole(words_utf8, "UTF-8", f.label).out;
        std::string dense;
        for (int i = 0; i < 24; ++i) dense += word;
        const zuv_options o = {0, 0, 0, ZUV_PROFILE_WHATWG, ZUV_UNMAPPED_ERROR, 1};
        for (size_t cut = 0; cut <= dense.size(); cut += word.size()) {
            const std::string text = dense.substr(0, cut) + f.bad + dense.substr(cut);
            SCOPED_TRACE(cut);
            std::string utf8(12 * text.size() + 16, '#'); // room to write straight into
            size_t len8 = 0;
            zuv_report_ex want = ZUV_REPORT_EX_INIT;
            ASSERT_EQ(ZUV_convert_ex(utf8.data(), utf8.size(), &len8, "UTF-8", text.data(),
                                     text.size(), f.label, &o, &want),
                      ZUV_E_UNMAPPED);
            // ZUV_convert_ex writes nothing after the NUL, stopped or not.
            EXPECT_EQ(utf8.find_first_not_of('#', len8 + 1), std::string::npos);
            const size_t bound = ZUV_UTF16_BOUND(text.size());
            std::vector<char16_t> out(bound / 2 + 8, u'#');
            size_t len = 0;
            zuv_report_ex got = ZUV_REPORT_EX_INIT;
            ASSERT_EQ(ZUV_convert_utf16(out.data(), bound, &len, text.data(), text.size(), f.label,
                                        &o, &got),
                      ZUV_E_UNMAPPED);
            EXPECT_EQ(hex(std::string(reinterpret_cast<const char *>(out.data()), len)),
                      hex(whole(utf8.substr(0, len8), "UTF-8", host).out));
            EXPECT_EQ(got.first_replaced, cut);
            EXPECT_EQ(got.first_replaced, want.first_replaced);
            EXPECT_EQ(got.first_length, want.first_length);
            EXPECT_EQ(got.stopped, 1);
            for (size_t i = bound / 2; i < out.size(); ++i) EXPECT_EQ(out[i], u'#') << i;
        }
    }
}

std::string read_file(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The label that reads a corpus folder's documents exactly, or null.
const char *label_of(const std::string &folder) {
    static const std::pair<const char *, const char *> labels[] = {
        {"EUC-JP", "EUC-JP"},           {"SHIFT_JIS", "Shift_JIS"}, {"SHIFT_JIS-UDC", "Shift_JIS"},
        {"ISO-2022-JP", "ISO-2022-JP"}, {"UTF-8", "UTF-8"},
    };
    for (const auto &[dir, label] : labels)
        if (folder == dir) return label;
    return nullptr;
}

// Every document through UTF-16 as through UTF-8: into each UTF-16 form
// what iconv makes of the UTF-8 output, and from it into the document's
// own form and into Shift_JIS what the UTF-8 gives; the own names too.
TEST(Utf16, CorpusThroughUtf16AsThroughUtf8) {
    const fs::path docs = fs::path(ZUV_CORPUS) / "docs";
    if (!fs::exists(docs)) GTEST_SKIP() << "no corpus at " << ZUV_CORPUS;
    size_t seen = 0;
    for (const auto &dir : fs::directory_iterator(docs)) {
        const std::string folder = dir.path().filename().string();
        const char *label = label_of(folder);
        for (const auto &e : fs::directory_iterator(dir.path())) {
            const std::string text = read_file(e.path());
            const std::string where = folder + "/" + e.path().filename().string();
            const char *from = label ? label : "AUTO";
            const result u8 = whole(text, from, "UTF-8");
            ASSERT_GE(u8.code, 0) << where;
            for (const char *form : {"UTF-16LE", "UTF-16BE", "UTF-16"}) {
                std::string ref;
                ASSERT_TRUE(test::iconv_string(form, "UTF-8", u8.out, ref)) << where;
                const result u16 = whole(text, from, form);
                EXPECT_EQ(u16.out == ref, true) << where << " into " << form;
                EXPECT_EQ(u16.report.replaced, u8.report.replaced) << where << " " << form;
                for (const char *back : {label ? label : "EUC-JP", "Shift_JIS"}) {
                    const result a = whole(ref, form, back), b = whole(u8.out, "UTF-8", back);
                    EXPECT_EQ(a.out == b.out, true) << where << " " << form << " into " << back;
                    EXPECT_EQ(a.report.replaced, b.report.replaced) << where << " " << back;
                }
            }
            ++seen;
        }
    }
    EXPECT_GT(seen, 0u);
}

} // namespace
