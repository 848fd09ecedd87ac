// The C++ interface of zuv.hpp on names, options and results: encoding names
// and the exceptions of unknown ones, the options, check, and the name of
// each code, against the C functions they wrap.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "zuv.hpp"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// --- names ------------------------------------------------------------------

struct name_case {
    const char *label;
    std::string_view to, from; // given to zuv::convert
    const char *c_to, *c_from; // what the C function must see
};

// Text whose conversion differs for every output, and whose reading as
// Shift_JIS differs from the detected EUC.
constexpr std::string_view sample = "\xb6\xc5\xc6\xfc\n";

const name_case names[] = {
    {"lower case", "sjis", "sjis", "SJIS", "SJIS"},
    {"JIS with sequences", "JIS@H", "AUTO", "JIS@H", "AUTO"},
    {"view shorter than its buffer", std::string_view("DECJ", 3), std::string_view("SJISX", 4),
     "DEC", "SJIS"},
    {"a label, longest of all", "csEUCPkdFmtJapanese", "csEUCPkdFmtJapanese", "EUC", "EUC-JP"},
};

TEST(CppConvert, EncodingNames) {
    for (const auto &c : names) {
        SCOPED_TRACE(c.label);
        const zuv::result r = zuv::convert(sample, c.to, c.from);
        zuv_options o = ZUV_OPTIONS_DEFAULT;
        std::string want(64, '\0');
        size_t len = 0;
        const int code = ZUV_convert_opt(want.data(), want.size(), &len, c.c_to, sample.data(),
                                         sample.size(), c.c_from, &o, nullptr);
        want.resize(len);
        EXPECT_EQ(r.text, want);
        EXPECT_EQ(r.code, code);
    }
}

// A name the library does not take throws, for the stream too, and the
// message lists the names it takes.
TEST(CppConvert, UnknownNamesThrow) {
    static const std::string long_name(40, 'A');
    const struct {
        std::string_view to, from;
    } bad[] = {{"SJIS", "Shift-JS"}, {"JISXY", "AUTO"},     {"", "AUTO"},
               {"DEC\0J"sv, "AUTO"}, {"SJIS", "SJIS\0X"sv}, {"SJIS", long_name}};
    for (const auto &c : bad) {
        SCOPED_TRACE(std::string(c.to) + " / " + std::string(c.from));
        EXPECT_THROW(zuv::convert(sample, c.to, c.from), zuv::name_error);
        EXPECT_THROW(zuv::stream(c.to, c.from), zuv::name_error);
    }
    try {
        zuv::convert(sample, "SJIS", "Shift\x1bJS");
    } catch (const zuv::name_error &e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("unknown input encoding 'Shift\\x1BJS'; valid names", 0), 0u) << m;
        EXPECT_NE(m.find(" AUTO EUC SJIS"), std::string::npos) << m;
        EXPECT_NE(m.find(" Windows-31J"), std::string::npos) << m;
    }
}

// --- options ----------------------------------------------------------------

struct option_case {
    const char *label;
    std::string text;
    const char *to;
    zuv::options opt;
    std::string want;
    int code;
};

const option_case option_cases[] = {
    {"extended off", "\xb0\xa1\xb0\x21\n", "EUC", {}, "\x8e\xb0\x8e\xa1\x8e\xb0!\n", CODE_SJIS},
    {"extended on",
     "\xb0\xa1\xb0\x21\n",
     "EUC",
     {.extended = true},
     "\xb0\xa1\x8f\xb0\xa1\n",
     CODE_DEC},
    // A DEC reading that rests on 7-bit trails alone loses to Shift_JIS.
    {"extended on, 7-bit trails only",
     "\xb0\x21\xb0\x22\n",
     "EUC",
     {.extended = true},
     "\x8e\xb0!\x8e\xb0\x22\n",
     CODE_SJIS},
    {"no_kana off",
     "\xb6"
     "a\n",
     "EUC",
     {},
     "\x8e\xb6"
     "a\n",
     CODE_SJIS},
    {"no_kana on",
     "\xb6"
     "a\n",
     "EUC",
     {.no_kana = true},
     "\xb6"
     "a\n",
     CODE_UNKNOWN},
    {"no_kana on, a pair", "\xb6\xc5\n", "SJIS", {.no_kana = true}, "\x8b\xc3\n", CODE_EUC},
    {"substitute off", "\x1b$(D0!\x1b(B\n", "SJIS", {}, "\xf7\x9f\n", CODE_JIS},
    {"substitute on", "\x1b$(D0!\x1b(B\n", "SJIS", {.substitute = true}, "\x81\xa0\n", CODE_JIS},
};

TEST(CppConvert, Options) {
    for (const auto &c : option_cases) {
        SCOPED_TRACE(c.label);
        const zuv::result r = zuv::convert(c.text, c.to, "AUTO", c.opt);
        EXPECT_EQ(r.text, c.want);
        EXPECT_EQ(r.code, c.code);
    }
}

// --- check ------------------------------------------------------------------

struct check_case {
    const char *label;
    std::string_view text;
    int plain, extended; // the code without and with extended
};

const check_case checks[] = {
    {"ASCII", "hello\n", CODE_ASCII, CODE_ASCII},
    {"JIS", "\x1b$B$3$s\x1b(B\n", CODE_JIS, CODE_JIS},
    {"EUC", "\xc6\xfc\xcb\xdc\xb8\xec\n", CODE_EUC, CODE_EUC},
    {"SJIS", "\x93\xfa\x96\x7b\x8c\xea\n", CODE_SJIS, CODE_SJIS},
    {"DEC, extended only", "\xb0\xa1\xb0\x21\n", CODE_SJIS, CODE_DEC},
    {"JIS8", "\x1b$B$3$s\x1b(J\xb6\n", CODE_JIS8, CODE_JIS8},
    {"UNKNOWN", "\xa0\xa0", CODE_UNKNOWN, CODE_UNKNOWN},
    // With the extended codes also a DEC supplementary character, a reading
    // that rests on a 7-bit trail alone and loses to Shift_JIS.
    {"Shift_JIS user-defined lead, extended only", "\xf0\x40", CODE_UNKNOWN, CODE_SJIS},
};

TEST(CppCheck, EachEncoding) {
    for (const auto &c : checks) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(zuv::check(c.text), c.plain);
        EXPECT_EQ(zuv::check(c.text, false), c.plain);
        EXPECT_EQ(zuv::check(c.text, true), c.extended);
    }
}

// --- name -------------------------------------------------------------------

struct code_name {
    int code;
    std::string_view name;
};

const code_name code_names[] = {
    {CODE_ASCII, "ASCII"},
    {CODE_JIS, "JIS"},
    {CODE_EUC, "EUC"},
    {CODE_DEC, "DEC"},
    {CODE_SJIS, "SJIS"},
    {CODE_JIS8, "JIS8"},
    {CODE_UNKNOWN, "UNKNOWN"},
    {CODE_UTF8, "UTF-8"},
    {CODE_UTF16LE, "UTF-16LE"},
    {CODE_UTF16BE, "UTF-16BE"},
    // not result codes
    {-1, ""},
    {ZUV_E_SPACE, ""},
    {ZUV_E_ARG, ""},
    {0x004, ""},
    {0x050, ""},
    {0xC00, ""},
    {0x1000, ""},
};

TEST(CppName, EveryCode) {
    for (const auto &c : code_names) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(zuv::name(c.code), c.name);
    }
    EXPECT_EQ(zuv::name(CODE_SJIS, true), "SHIFT_JIS");
    EXPECT_EQ(zuv::name(CODE_JIS, true), "ISO-2022-JP");
}

} // namespace
