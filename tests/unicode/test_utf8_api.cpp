// UTF-8 through the entry points: the corpus in every direction and profile
// against the references, the unmapped modes with text offsets, and the
// UTF-16 entry point as UTF-8 output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reference.h"
#include "utf8_api.h"
#include "zuv.h"

namespace {

namespace fs = std::filesystem;
using namespace zuv_test::utf8_api;

std::string read_file(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every document of a folder, one after another, as the entry points read
// them with the input name of the folder, into UTF-8 and back, against the
// references' decoders and encoders.
TEST(Utf8Api, CorpusBothWaysAsTheReferences) {
    const fs::path root = fs::path(ZUV_CORPUS) / "docs";
    if (!fs::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    const struct {
        const char *folder, *in_name, *out_name, *form;
    } folders[] = {{"EUC-JP", "AUTO", "EUC", "euc-jp"},
                   {"SHIFT_JIS", "SJIS", "SJIS", "shift_jis"},
                   {"ISO-2022-JP", "JIS", nullptr, "iso-2022-jp"}};
    int compared = 0;
    for (const auto &f : folders) {
        std::vector<fs::path> paths;
        for (const auto &e : fs::directory_iterator(root / f.folder)) paths.push_back(e.path());
        std::sort(paths.begin(), paths.end());
        std::string text;
        for (const auto &p : paths)
            if (p.filename().string().find("x0212") == std::string::npos) text += read_file(p);
        for (const int profile : {ZUV_PROFILE_WHATWG, ZUV_PROFILE_JIS}) {
            SCOPED_TRACE(std::string(f.folder) + (profile ? " jis" : " whatwg"));
            const auto cmd = zuv_test::reference_command(profile == ZUV_PROFILE_WHATWG);
            if (!cmd) continue;
            const converted u = convert(text, "UTF-8", f.in_name, options(profile));
            const auto want = zuv_test::run_reference(*cmd, std::string("decode ") + f.form, text);
            ASSERT_TRUE(want);
            EXPECT_TRUE(u.out == *want) << u.out.size() << " bytes, want " << want->size();
            ++compared;
            if (!f.out_name) continue; // zuv's JIS writers keep their own kana and Roman forms
            const converted back = convert(u.out, f.out_name, "UTF-8", options(profile));
            const auto encoded =
                zuv_test::run_reference(*cmd, std::string("encode ") + f.form, u.out);
            ASSERT_TRUE(encoded);
            EXPECT_TRUE(back.out == *encoded) << back.out.size() << " bytes";
            EXPECT_EQ(back.code, CODE_UTF8);
        }
    }
    if (compared == 0) GTEST_SKIP() << "no reference installed";
}

TEST(Utf8Api, UnmappedModesGiveTextOffsets) {
    // A first line of ASCII, then a character no legacy form has on the
    // second: the offset counts from the start of the text.
    const std::string text = "abc\nde\xf0\x9f\x98\x80"
                             "f\n";
    const struct {
        int mode;
        std::string out;
        int code;
    } cases[] = {{ZUV_UNMAPPED_GETA,
                  "abc\nde\xa2\xae"
                  "f\n",
                  CODE_UTF8},
                 {ZUV_UNMAPPED_QUESTION, "abc\nde?f\n", CODE_UTF8},
                 {ZUV_UNMAPPED_NCR, "abc\nde&#128512;f\n", CODE_UTF8},
                 {ZUV_UNMAPPED_ERROR, "abc\nde", ZUV_E_UNMAPPED}};
    for (const auto &c : cases) {
        const converted r = convert(text, "EUC", "UTF-8", options(0, c.mode));
        EXPECT_EQ(r.out, c.out) << c.mode;
        EXPECT_EQ(r.code, c.code) << c.mode;
        EXPECT_EQ(r.report.replaced, 1u) << c.mode;
        EXPECT_EQ(r.report.first_replaced, 6u) << c.mode;
        EXPECT_EQ(r.report.stopped, c.mode == ZUV_UNMAPPED_ERROR) << c.mode;
        // The stream says the same.
        const converted st = stream_bytewise(text, "EUC", "UTF-8", options(0, c.mode));
        EXPECT_EQ(st.out, c.out) << c.mode;
        EXPECT_EQ(st.code, c.code) << c.mode;
        EXPECT_EQ(st.report.first_replaced, 6u) << c.mode;
    }
    // Invalid legacy bytes into UTF-8: U+FFFD each, counted.
    const converted bad = convert("a\xfd\xfd\n", "UTF-8", "SJIS", options(0));
    EXPECT_EQ(bad.out, "a\xef\xbf\xbd\xef\xbf\xbd\n");
    EXPECT_EQ(bad.report.replaced, 2u);
    EXPECT_EQ(bad.report.first_replaced, 1u);
}

// The UTF-16 code units of valid UTF-8, as the library writes it.
std::u16string utf16_of(const std::string &u) {
    std::u16string out;
    for (size_t i = 0; i < u.size();) {
        const auto b = static_cast<unsigned char>(u[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(u[i + k]) & 0x3F);
        if (c > 0xFFFF) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            c = 0xDC00 + (c & 0x3FF);
        }
        out += char16_t(c);
        i += n;
    }
    return out;
}

// ZUV_convert_utf16 writes the characters ZUV_convert_ex writes in UTF-8,
// with its result and report, in every unmapped mode; a room short of the
// bound converts nothing.
TEST(Utf8Api, Utf16EntryAsUtf8Output) {
    const struct {
        std::string text;
        const char *from;
    } cases[] = {
        {"", "AUTO"},
        {"\xc6\xfc\xcb\xdc\xb8\xec \x8e\xb6\x8f\xb0\xa1\n", "AUTO"}, // EUC-JP, kana, JIS X 0212
        {"a\xfd\xfd\n\x93\xfa\x96\x7b\n", "SJIS"},                   // invalid bytes first
        {"abc\nde\xf0\x9f\x98\x80"
         "f\n\xe6\x97\xa5\xed\xa0\x80\n",
         "UTF-8"},                                   // a surrogate pair, then an encoded surrogate
        {"\x1b$B\x46\x7c\x1b(B\n\x1b$B\x46", "JIS"}, // cut short in a pair
        {std::string("ab\0cd", 5), "AUTO"},          // the text ends at NUL
    };
    for (const auto &c : cases)
        for (const int unmapped : {ZUV_UNMAPPED_GETA, ZUV_UNMAPPED_ERROR}) {
            SCOPED_TRACE(c.text);
            SCOPED_TRACE(unmapped);
            const zuv_options o = options(ZUV_PROFILE_WHATWG, unmapped);
            size_t len8 = 0;
            std::vector<char> utf8(4 * c.text.size() + 16);
            zuv_report_ex want = ZUV_REPORT_EX_INIT;
            const int code8 = ZUV_convert_ex(utf8.data(), utf8.size(), &len8, "UTF-8",
                                             c.text.data(), c.text.size(), c.from, &o, &want);
            const size_t bound = ZUV_UTF16_BOUND(c.text.size());
            std::vector<char16_t> wide(bound / 2 + 1, u'#');
            size_t len = 0;
            zuv_report_ex got = ZUV_REPORT_EX_INIT;
            EXPECT_EQ(ZUV_convert_utf16(wide.data(), bound - 1, &len, c.text.data(), c.text.size(),
                                        c.from, &o, &got),
                      ZUV_E_SPACE);
            EXPECT_EQ(len, bound);
            EXPECT_EQ(wide[0], u'#');
            EXPECT_EQ(ZUV_convert_utf16(wide.data(), bound, &len, c.text.data(), c.text.size(),
                                        c.from, &o, &got),
                      code8);
            EXPECT_TRUE(std::u16string(wide.data(), len / 2) ==
                        utf16_of(std::string(utf8.data(), len8)));
            EXPECT_EQ(len % 2, 0u);
            EXPECT_EQ(got.size, sizeof got);
            EXPECT_EQ(got.replaced, want.replaced);
            EXPECT_EQ(got.first_replaced, want.first_replaced);
            EXPECT_EQ(got.first_length, want.first_length);
            EXPECT_EQ(got.stopped, want.stopped);
        }
    // The arguments: no output, no length, an older report, an unknown name.
    char16_t out[64];
    size_t len = 7;
    zuv_report_ex r = ZUV_REPORT_EX_INIT;
    EXPECT_EQ(ZUV_convert_utf16(nullptr, sizeof out, &len, "a", 1, "AUTO", nullptr, &r), ZUV_E_ARG);
    EXPECT_EQ(ZUV_convert_utf16(out, sizeof out, nullptr, "a", 1, "AUTO", nullptr, &r), ZUV_E_ARG);
    r.size = ZUV_REPORT_EX_SIZE_1 - 1;
    EXPECT_EQ(ZUV_convert_utf16(out, sizeof out, &len, "a", 1, "AUTO", nullptr, &r), ZUV_E_ARG);
    r = ZUV_REPORT_EX_INIT;
    EXPECT_EQ(ZUV_convert_utf16(out, sizeof out, &len, "a", 1, "NONE", nullptr, &r), ZUV_E_NAME);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(r.size, sizeof r);
    EXPECT_EQ(ZUV_convert_utf16(out, sizeof out, &len, "a\n", 2, "AUTO", nullptr, nullptr),
              CODE_ASCII);
    EXPECT_TRUE(std::u16string(out, len / 2) == u"a\n");
}

} // namespace
