// UTF-8 through the entry points: the corpus in every direction and profile
// against the references, the unmapped modes with text offsets, and UTF-8
// detection in memory and through the stream at any split.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../util.h"
#include "interface/utf16.h"
#include "reference.h"
#include "simd/arch.h"
#include "zuv.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

zuv_options options(int profile, int unmapped = ZUV_UNMAPPED_GETA, int detect_utf8 = 1) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.profile = profile;
    o.unmapped = unmapped;
    o.detect_utf8 = detect_utf8;
    return o;
}

struct converted {
    std::string out;
    int code;
    zuv_report report;
};

converted convert(const std::string &text, const char *to, const char *from, const zuv_options &o) {
    size_t len = 0;
    zuv_report r{};
    ZUV_convert_opt(nullptr, 0, &len, to, text.data(), text.size(), from, &o, nullptr);
    std::vector<char> buf(len + 1);
    const int code =
        ZUV_convert_opt(buf.data(), buf.size(), &len, to, text.data(), text.size(), from, &o, &r);
    return {std::string(buf.data(), len), code, r};
}

// The same through the stream fed a byte at a time; the report is the
// stream's info.
converted stream_bytewise(const std::string &text, const char *to, const char *from,
                          const zuv_options &o) {
    zuv_stream *s = ZUV_stream_open_opt(to, from, &o, 0, 0);
    std::vector<char> room(ZUV_STREAM_MIN_ROOM);
    std::string got;
    size_t used, len;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        const int rc =
            ZUV_stream_feed(s, text.data() + pos, 1, &used, room.data(), room.size(), &len);
        got.append(room.data(), len);
        if (rc == ZUV_E_UNMAPPED) break;
    }
    const int code = ZUV_stream_finish(s, room.data(), room.size(), &len);
    got.append(room.data(), len);
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    ZUV_stream_close(s);
    zuv_report r{};
    r.replaced = info.replaced;
    r.first_replaced = info.first_replaced;
    r.stopped = info.stopped;
    return {got, code, r};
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

// Text still held undecided at the end is decoded by the finish: a character
// there without a form stops the stream as it stops the call.
TEST(Utf8Api, StopInTextReleasedAtTheEnd) {
    const std::string text = "! \xef\x59\x05"; // EUC-like or Shift_JIS to the last byte
    zuv_options o = options(0, ZUV_UNMAPPED_ERROR, 0);
    o.extended = 1;
    const converted whole = convert(text, "UTF-8", "AUTO", o);
    ASSERT_EQ(whole.code, ZUV_E_UNMAPPED);
    zuv_stream *s = ZUV_stream_open_opt("UTF-8", "AUTO", &o, 0, 0);
    std::vector<char> room(ZUV_STREAM_MIN_ROOM);
    size_t used, len;
    ASSERT_EQ(ZUV_stream_feed(s, text.data(), text.size(), &used, room.data(), room.size(), &len),
              ZUV_OK);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(ZUV_stream_finish(s, room.data(), room.size(), &len), ZUV_E_UNMAPPED);
    EXPECT_EQ(std::string(room.data(), len), whole.out);
    EXPECT_EQ(ZUV_stream_finish(s, room.data(), room.size(), &len), ZUV_E_UNMAPPED);
    zuv_stream_info info;
    ZUV_stream_info(s, &info);
    EXPECT_TRUE(info.stopped);
    ZUV_stream_close(s);
}

// Into UTF-8 an unknown escape or SI is an error only in text known to be
// ISO-2022-JP, known line by line: an escape on a later line does not change
// how an earlier one reads, in one call or fed a byte at a time.
TEST(Utf8Api, JisTextKnownLineByLine) {
    const std::string kanji = "\x1b$B0!\x1b(B\n";
    const std::string texts[] = {"a\x1b\n" + kanji, "a\x0f\n" + kanji, kanji + "a\x1b\n",
                                 "a\x1b" + kanji};
    for (const int mode : {ZUV_UNMAPPED_GETA, ZUV_UNMAPPED_ERROR}) {
        for (const std::string &text : texts) {
            const zuv_options o = options(0, mode, 0);
            const converted whole = convert(text, "UTF-8", "AUTO", o);
            const converted st = stream_bytewise(text, "UTF-8", "AUTO", o);
            EXPECT_EQ(st.out, whole.out) << mode << " " << testing::PrintToString(text);
            EXPECT_EQ(st.code, whole.code) << mode << " " << testing::PrintToString(text);
        }
    }
    // The first line reads before any escape: its ESC is a plain byte.
    EXPECT_EQ(convert(texts[0], "UTF-8", "AUTO", options(0, ZUV_UNMAPPED_ERROR, 0)).out,
              "a\x1b\n\xe4\xba\x9c\n");
}

// Named UTF-8 input says UTF-8 once any character went beyond ASCII, however
// the text is cut: a later all-ASCII window or chunk does not take it back.
TEST(Utf8Api, NamedInputResultIsTheWholeText) {
    const std::string tail(20000, 'a'); // past one output window
    const struct {
        std::string text;
        int code;
    } cases[] = {{"\xe6\x97\xa5\n" + tail + "\n", CODE_UTF8},
                 {"x\n\xe6\x97\xa5\nabc\n", CODE_UTF8},
                 {"abc\n" + tail, CODE_ASCII}};
    for (const char *to : {"EUC", "SJIS", "JIS", "UTF-8"}) {
        for (const auto &c : cases) {
            const converted whole = convert(c.text, to, "UTF-8", options(0));
            EXPECT_EQ(whole.code, c.code) << to << " " << c.text.size();
            std::vector<char> out(11 * c.text.size() + 1);
            EXPECT_EQ(ZUV_filter(out.data(), to, c.text.c_str(), "UTF-8", 0, 0, 0), c.code) << to;
            zuv_options o = options(0);
            zuv_stream *s = ZUV_stream_open_opt(to, "UTF-8", &o, 0, 0);
            std::vector<char> room(ZUV_STREAM_MIN_ROOM);
            size_t used, len;
            for (size_t pos = 0; pos < c.text.size(); pos += used)
                ASSERT_EQ(ZUV_stream_feed(s, c.text.data() + pos, 1, &used, room.data(),
                                          room.size(), &len),
                          ZUV_OK);
            EXPECT_EQ(ZUV_stream_finish(s, room.data(), room.size(), &len), c.code) << to;
            ZUV_stream_close(s);
        }
    }
}

TEST(Utf8Api, DetectionInMemoryAndStreamed) {
    const std::string utf8 = "abc\n\xe6\x97\xa5\xe6\x9c\xac\n", bom = "\xef\xbb\xbf"
                                                                      "abc\n";
    const struct {
        std::string text;
        int code, check; // with UTF-8 detection: a conversion's and ZUV_detect_opt's
    } cases[] = {{utf8, CODE_UTF8, CODE_UTF8},
                 {bom, CODE_UTF8, CODE_UTF8},
                 {"caf\xc3\xa9\n", CODE_UTF8, CODE_UTF8},
                 {"abc\n", CODE_ASCII, CODE_ASCII},
                 {"\xc6\xfc\xcb\xdc\n", CODE_EUC, CODE_EUC}, // invalid UTF-8
                 // UTF-8 only if all of it is: a valid first line is not enough.
                 // (Neither legacy reading fits both lines: Shift_JIS, with
                 // fewer invalid sequences.)
                 {"\xe6\x97\xa5\n\xc6\xfc\xcb\xdc\n", CODE_SJIS, CODE_SJIS},
                 {"\xc6\xbf\xcc\xbe\n\xc6\xfc\xcb\xdc\xb8\xec\n", CODE_EUC, CODE_EUC},
                 // A sequence cut by the end of the text.
                 {"\xe6\x97\xa5\n\xe6\x97\xa5\xe6", CODE_UTF8, CODE_UTF8},
                 // Each reading misses a line; Shift_JIS has fewer invalid
                 // sequences, and detection tells what the conversion takes.
                 {"\xc6\xfc\n\xe6\x97\xa5\n", CODE_SJIS, CODE_SJIS},
                 {"\x1b$BF|\x1b(B\n", CODE_JIS, CODE_JIS}};
    for (const auto &c : cases) {
        const zuv_options on = options(0), off = options(0, 0, 0);
        EXPECT_EQ(ZUV_detect_opt(c.text.data(), c.text.size(), &on), c.check) << test::hex(c.text);
        EXPECT_EQ(ZUV_detect_opt(c.text.data(), c.text.size(), &off),
                  convert(c.text, "UTF-8", "AUTO", off).code);
        const converted whole = convert(c.text, "UTF-8", "AUTO", on);
        EXPECT_EQ(whole.code, c.code) << test::hex(c.text);
        // Valid UTF-8 comes out as it is, but for the byte order mark.
        std::string body = c.text.substr(c.text.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0);
        if (c.code == CODE_UTF8 && !whole.report.replaced) {
            EXPECT_EQ(whole.out, body);
        }
        // The stream at every split.
        for (size_t k = 1; k <= c.text.size(); ++k) {
            zuv_stream *s = ZUV_stream_open_opt("UTF-8", "AUTO", &on, 0, 0);
            std::vector<char> room(ZUV_STREAM_MIN_ROOM);
            std::string got;
            size_t used, len;
            for (size_t pos = 0; pos < c.text.size(); pos += used) {
                const size_t n = std::min(k, c.text.size() - pos);
                ZUV_stream_feed(s, c.text.data() + pos, n, &used, room.data(), room.size(), &len);
                got.append(room.data(), len);
            }
            EXPECT_EQ(ZUV_stream_finish(s, room.data(), room.size(), &len), c.code);
            got.append(room.data(), len);
            EXPECT_EQ(got, whole.out) << k;
            ZUV_stream_close(s);
        }
    }
}

TEST(Utf8Api, LongLinesStreamedAsInMemory) {
    // A UTF-8 line far past the stream's window, after 7-bit lines; and one
    // starting with a byte order mark.
    std::string text = "plain\n";
    for (int i = 0; i < 40000; ++i) text += "\xe6\x97\xa5\xe6\x9c\xac ";
    text += "\n";
    for (const std::string &t : {text, "\xef\xbb\xbf" + text}) {
        const converted whole = convert(t, "SJIS", "AUTO", options(0));
        EXPECT_EQ(whole.code, CODE_UTF8);
        for (const unsigned flags : {0u, unsigned(ZUV_STREAM_REREAD)}) {
            zuv_options o = options(0);
            zuv_stream *s = ZUV_stream_open_opt("SJIS", "AUTO", &o, flags, 0);
            std::vector<char> room(ZUV_STREAM_MIN_ROOM);
            std::string got;
            size_t used, len;
            int code;
            size_t pos = 0;
            for (;;) {
                while (pos < t.size()) {
                    const size_t n = std::min<size_t>(7777, t.size() - pos);
                    const int rc = ZUV_stream_feed(s, t.data() + pos, n, &used, room.data(),
                                                   room.size(), &len);
                    got.append(room.data(), len);
                    zuv_stream_info info;
                    ZUV_stream_info(s, &info);
                    pos = rc == ZUV_REREAD ? size_t(info.offset) : pos + used;
                }
                code = ZUV_stream_finish(s, room.data(), room.size(), &len);
                got.append(room.data(), len);
                if (code != ZUV_REREAD) break;
                zuv_stream_info info;
                ZUV_stream_info(s, &info);
                pos = size_t(info.offset);
            }
            EXPECT_EQ(code, CODE_UTF8);
            EXPECT_TRUE(got == whole.out)
                << flags << ": " << got.size() << " vs " << whole.out.size();
            ZUV_stream_close(s);
        }
    }
}

// Every build of the block code gives the same UTF-8 and UTF-16 from
// Shift_JIS and EUC-JP, on texts whose 32-byte blocks hold, at any offset,
// what ends a block read whole: cells without a code point, the plane's last
// cell, leads of other rows, bad trails, ESC, SO, SI, bytes that are no
// character, and a lead as a block's last byte.
TEST(Utf8Api, EveryBuildReadsBlocksAlike) {
    std::mt19937 rng(20261221);
    const auto pick = [&](int lo, int hi) { return int(rng() % unsigned(hi - lo + 1)) + lo; };
    for (const bool sjis : {true, false}) {
        SCOPED_TRACE(sjis ? "SJIS" : "EUC");
        std::string text;
        while (text.size() < 60000) {
            // Bytes that fit no reading are rare: a line with one is read as
            // no encoding at all.
            const int k = pick(0, 999);
            const auto put = [&](std::initializer_list<int> b) {
                for (int c : b) text += char(c);
            };
            if (k < 200) { // ASCII, a line feed now and then
                for (int n = pick(1, 6); n--;) text += char(pick(0, 29) ? pick(0x20, 0x7E) : '\n');
            } else if (k < 700) { // a pair of any row, unmapped cells included
                const int row = pick(0x21, 0x7E), cell = pick(0x21, 0x7E);
                if (sjis) {
                    const int lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
                    const int trail = row & 1 ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E;
                    put({lead, trail});
                } else {
                    put({row | 0x80, cell | 0x80});
                }
            } else if (k < 820) { // half-width kana
                if (sjis)
                    put({pick(0xA1, 0xDF)});
                else
                    put({0x8E, pick(0xA1, 0xDF)});
            } else if (k < 840) { // the last cell
                if (sjis)
                    put({0xEF, 0xFC});
                else
                    put({0xFE, 0xFE});
            } else if (k < 870) { // a pair of another plane
                if (sjis)
                    put({pick(0xF0, 0xFC), pick(0x80, 0xFC)});
                else
                    put({0x8F, pick(0xA1, 0xFE), pick(0xA1, 0xFE)});
            } else if (k < 875) { // a bad trail or kana trail
                if (sjis)
                    put({pick(0x81, 0x9F), pick(0, 1) ? pick(0x20, 0x3F) : 0xFD});
                else
                    put({0x8E, pick(0xE0, 0xFE)});
            } else if (k < 878) { // a lead before ASCII
                put({sjis ? pick(0x81, 0x9F) : pick(0xA1, 0xFE), 'a'});
            } else if (k < 881) {
                put({pick(0x80, 0xA0)});
            } else if (k < 900) {
                // SO starts the 7-bit kana that SI ends; JIS X 0208 between
                // escape sequences.
                const char *const seven[] = {"\x1b", "\x0f", "\x0e\x31\x0f",
                                             "\x1b$B\x30\x21\x30\x22\x1b(B"};
                text += seven[pick(0, 3)];
            } else { // a long run of pairs, so that some blocks end at a lead
                for (int n = pick(10, 40); n--;)
                    if (sjis)
                        put({pick(0x88, 0x9F), pick(0x40, 0x7E)});
                    else
                        put({pick(0xB0, 0xCF), pick(0xA1, 0xFE)});
            }
        }
        const char *from = sjis ? "SJIS" : "EUC";
        for (const int profile : {ZUV_PROFILE_WHATWG, ZUV_PROFILE_JIS})
            for (const int unmapped : {ZUV_UNMAPPED_GETA, ZUV_UNMAPPED_ERROR}) {
                SCOPED_TRACE(profile);
                SCOPED_TRACE(unmapped);
                const zuv_options o = options(profile, unmapped, 0);
                std::vector<uint8_t> wide(zuv::utf16_bound(text.size()));
                const auto utf16 = [&] {
                    const zuv::utf16_result r =
                        zuv::convert_utf16(wide.data(), text.data(), text.size(), from, &o);
                    return std::string(reinterpret_cast<const char *>(wide.data()), r.bytes);
                };
                const zuv::kernels was = zuv::force_kernels(zuv::kernels::portable);
                const converted want = convert(text, "UTF-8", from, o);
                const std::string want16 = utf16();
                // Into UTF-8 the pairs go through a table of their own
                // (cell_utf8.h) in every build; into UTF-16 they do not.
                EXPECT_TRUE(convert(want16, "UTF-8", "UTF-16LE", o).out == want.out);
                for (const zuv::kernels k : {zuv::kernels::sse2, zuv::kernels::avx2}) {
                    zuv::force_kernels(k);
                    const converted got = convert(text, "UTF-8", from, o);
                    EXPECT_EQ(got.code, want.code);
                    EXPECT_EQ(got.report.replaced, want.report.replaced);
                    EXPECT_EQ(got.report.first_replaced, want.report.first_replaced);
                    EXPECT_EQ(std::mismatch(got.out.begin(), got.out.end(), want.out.begin(),
                                            want.out.end())
                                      .first -
                                  got.out.begin(),
                              std::ptrdiff_t(want.out.size()))
                        << int(k);
                    EXPECT_TRUE(utf16() == want16) << int(k);
                }
                zuv::force_kernels(was);
            }
    }
}

} // namespace
