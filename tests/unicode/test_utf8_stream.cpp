// UTF-8 through the stream: a stop in text held to the end, JIS text known
// line by line, a named input's result, UTF-8 detection in memory and
// through the stream at any split, long lines, and every build of the block
// code reading alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../util.h"
#include "interface/utf16.h"
#include "simd/arch.h"
#include "utf8_api.h"
#include "zuv.h"

namespace {

using namespace zuv_test::utf8_api;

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

// A text of Shift_JIS or EUC-JP whose blocks hold, at any offset, what ends
// a block read whole.
std::string block_edges_text(std::mt19937 &rng, bool sjis) {
    const auto pick = [&](int lo, int hi) { return int(rng() % unsigned(hi - lo + 1)) + lo; };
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
    return text;
}

// Every build of the block code gives the same UTF-8 and UTF-16 from
// Shift_JIS and EUC-JP, on texts whose 32-byte blocks hold, at any offset,
// what ends a block read whole: cells without a code point, the plane's last
// cell, leads of other rows, bad trails, ESC, SO, SI, bytes that are no
// character, and a lead as a block's last byte.
TEST(Utf8Api, EveryBuildReadsBlocksAlike) {
    std::mt19937 rng(20261221);
    for (const bool sjis : {true, false}) {
        SCOPED_TRACE(sjis ? "SJIS" : "EUC");
        const std::string text = block_edges_text(rng, sjis);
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

// A stream whose reading may still be DEC Kanji after its first lines
// (extended detection, AUTO) reads an 8E kana later as EUC-JP does, which
// rules DEC out: B0 21 after it is then an invalid pair and "!", not a DEC
// supplementary character; into UTF-8 and UTF-16, fed whole or cut before
// the kana, in every build.
TEST(Utf8Api, EucOrDecTextLeavesTheKanaToStep) {
    // Lines enough for the stream to go on before it has seen the kana.
    std::string pairs, line;
    for (int i = 0; i < 200; ++i) pairs += "\xA4\xA2", line += "\xE3\x81\x82";
    std::string first, want;
    for (int i = 0; i < 300; ++i) first += pairs + "\n", want += line + "\n";
    const std::string text = first + pairs + "\x8E\xB1\xB0\x21" + pairs + "\n" + first;
    want += line + "\xEF\xBD\xB1\xEF\xBF\xBD!" + line + "\n" + want;
    zuv_options o = options(ZUV_PROFILE_WHATWG, ZUV_UNMAPPED_GETA, 0);
    o.extended = 1;
    const zuv::kernels was = zuv::force_kernels(zuv::kernels::portable);
    for (const zuv::kernels k : {zuv::kernels::portable, zuv::kernels::sse2, zuv::kernels::avx2}) {
        zuv::force_kernels(k);
        for (const char *to : {"UTF-8", "UTF-16LE"}) {
            SCOPED_TRACE(to);
            const std::string expect =
                std::string(to) == "UTF-8" ? want : convert(want, to, "UTF-8", o).out;
            for (const std::vector<size_t> &cuts : {std::vector<size_t>{}, {first.size()}})
                EXPECT_TRUE(test::stream_ex(text, "AUTO", to, &o, cuts).out == expect) << int(k);
        }
    }
    zuv::force_kernels(was);
}

} // namespace
