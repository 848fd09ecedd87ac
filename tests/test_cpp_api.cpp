// The C++ interface of zuv.hpp on conversions and the stream, checked against
// the C functions it wraps.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "zuv.hpp"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// What the C function gave, in the shape of zuv::result, so text and code can be compared one by
// one.
struct c_output {
    std::string text;
    int code;
};

// The C conversion into a buffer that always suffices.  A null name is the
// unknown name.
c_output c_convert(std::string_view text, const char *to, const char *from, zuv::options opt = {}) {
    std::string out(11 * text.size() + 1, '\0');
    size_t len = 0;
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = opt.extended;
    o.no_kana = opt.no_kana;
    o.substitute = opt.substitute;
    o.profile = int(opt.profile);
    o.unmapped = int(opt.unmapped);
    o.detect_utf8 = opt.detect_utf8;
    const int code = ZUV_convert_opt(out.data(), out.size(), &len, to, text.data(), text.size(),
                                     from, &o, nullptr);
    EXPECT_GE(code, 0);
    out.resize(len);
    return {out, code};
}

std::string repeat(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// --- EUC -> SJIS -> EUC ------------------------------------------------------

struct round_trip_case {
    const char *label;
    std::string euc;
    std::string sjis;
};

// The literals are split before ABC because A, B and C are hex digits and would be taken into the
// \x escape in front of them. Each Shift_JIS text has a lead byte such as 93 or 8A that EUC text
// does not use, so the way back can be detected. A half-width kana shrinks from 8E B6 to B6.
const round_trip_case round_trips[] = {
    {"kanji, kana, punctuation and ASCII",
     "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xc6\xa5\xad\xa5\xb9\xa5\xc8\xa1\xa2\xa5\xab\xa5\xca"
     "\xa1\xa3"
     "ABC\n",
     "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\x83\x4a\x83\x69"
     "\x81\x42"
     "ABC\n"},
    {"half-width kana after kanji", "\xc6\xfc\xcb\xdc\xb8\xec\x8e\xb6\x8e\xc5\n",
     "\x93\xfa\x96\x7b\x8c\xea\xb6\xc5\n"},
    {"CR LF line end", "Line 1: \xb4\xc1\xbb\xfa\xa4\xc8\xa1\xd6\xa4\xab\xa4\xca\xa1\xd7\r\n",
     "Line 1: \x8a\xbf\x8e\x9a\x82\xc6\x81\x75\x82\xa9\x82\xc8\x81\x76\r\n"},
};

TEST(CppConvert, RoundTripEucSjisEuc) {
    for (const auto &c : round_trips) {
        SCOPED_TRACE(c.label);
        const zuv::result to_sjis = zuv::convert(c.euc, "SJIS");
        EXPECT_EQ(to_sjis.code, CODE_EUC);
        EXPECT_EQ(to_sjis.text, c.sjis);

        const zuv::result detected = zuv::convert(to_sjis.text, "EUC");
        EXPECT_EQ(detected.code, CODE_SJIS);
        EXPECT_EQ(detected.text, c.euc);

        // Naming the encoding must give the same as detecting it, and the lower-case names must
        // work like the upper-case ones.
        const zuv::result named = zuv::convert(to_sjis.text, "euc", "sjis");
        EXPECT_EQ(named.code, CODE_SJIS);
        EXPECT_EQ(named.text, c.euc);
    }
}

// --- the same bytes and code as the C function ------------------------------

struct same_as_c_case {
    const char *label;
    std::string text;
    const char *to;
    const char *from;
    zuv::options opt;
};

// Several of these grow far beyond the first size guess (up to 4 bytes out
// per byte in) and span many lines, so the output is sized a second time.
const std::vector<same_as_c_case> same_as_c = {
    {"empty", "", "SJIS", "AUTO", {}},
    {"ASCII", "plain text\n", "JIS", "AUTO", {}},
    {"kana to SO/SI",
     repeat("\xb6"
            "a",
            500),
     "JIS",
     "SJIS",
     {}},
    {"kana to ESC ( I",
     repeat("\xb6"
            "a\n",
            700),
     "JISI",
     "SJIS",
     {}},
    {"kana to EUC", repeat("\xb6\xc5\xde", 300), "EUC", "SJIS", {}},
    {"kanji runs with ESC & @",
     repeat("\x93\xfa"
            "a",
            400),
     "JIS+B",
     "SJIS",
     {}},
    {"DEC with extended", repeat("\xb0\x21\xb0\x22\n", 50), "SJIS", "AUTO", {.extended = true}},
    {"JIS X 0212 substituted", "\x1b$(D0!\x1b(B\n", "SJIS", "AUTO", {.substitute = true}},
    {"malformed Shift_JIS", "\x81\x20\x9f\x7f\xfc\xfc\n", "EUC", "SJIS", {}},
    {"long line", repeat("\xc6\xfc", 3000) + "\n", "JIS8", "AUTO", {}},
};

TEST(CppConvert, SameBytesAndCodeAsTheCFunction) {
    for (const auto &c : same_as_c) {
        SCOPED_TRACE(c.label);
        // The wrapper has to find the output size itself, while c_convert starts with enough room,
        // so a bad second sizing shows as a difference. In the ESC & @ case every 3 bytes become 6
        // + 2 + 3 + 1 = 12, which makes 4800 bytes out of 1200.
        const zuv::result r = zuv::convert(c.text, c.to, c.from, c.opt);
        const c_output want = c_convert(c.text, c.to, c.from, c.opt);
        EXPECT_EQ(r.code, want.code);
        EXPECT_EQ(r.text, want.text);
    }
}

// A default view has a null data pointer as well as length 0, which must count as an empty text
// and not as a bad argument.
TEST(CppConvert, EmptyViewWithoutData) {
    const zuv::result r = zuv::convert(std::string_view(), "SJIS");
    EXPECT_EQ(r.code, CODE_ASCII);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(zuv::check(std::string_view()), CODE_ASCII);
}

// --- bytes 0x00 in the output -------------------------------------------------

struct nul_case {
    const char *label;
    std::string text;
    const char *to;
    const char *from;
    std::string want;
    int code;
};

// A kanji pair whose second byte is 0x80: written in 7 bits (JIS) or with a
// 7-bit second byte (DEC), it becomes 0x00.
const nul_case nul_outputs[] = {
    {"JIS X 0208 pair to JIS", "\x1b$B!\x80\x1b(Babc\n", "JISBB", "JIS", "\x1b$B!\0\x1b(Babc\n"s,
     CODE_JIS},
    {"JIS X 0212 pair to DEC", "\x1b$(D!\x80\x1b(Babc\n", "DEC", "JIS", "\xa1\0abc\n"s, CODE_JIS},
};

// In JIS the second byte becomes 80 & 7F = 00. In DEC the pair 21 80 becomes A1 00, with the high
// bit set on the first byte only.
TEST(CppConvert, KeepsNulBytesOfTheOutput) {
    for (const auto &c : nul_outputs) {
        SCOPED_TRACE(c.label);
        const zuv::result r = zuv::convert(c.text, c.to, c.from);
        EXPECT_EQ(r.code, c.code);
        // std::string compares by length, so an output cut at the 0x00 would fail here.
        EXPECT_EQ(r.text, c.want);
        EXPECT_EQ(r.text, c_convert(c.text, c.to, c.from).text);
    }
}

// --- where the text ends ----------------------------------------------------

struct end_case {
    const char *label;
    // A view, so that the text can hold a NUL and can stop short of its buffer.
    std::string_view text;
    std::string want; // converted to SJIS
    int code;
};

// The pair 24 33 gives lead (25 >> 1) + 70 = 82 and trail 33 + 7E = B1, all in hex, hence the 82
// B1 expected for the whole view.
constexpr std::string_view jis_line = "ABC\x1b$B$3\x1b(B\n";

// In the first three cases a JIS sequence lies right behind the end. Reading on would add a kanji
// and change the code from ASCII to JIS, so both checks would notice it. The cut view has no NUL
// after ABC, only its length to stop at.
const end_case text_ends[] = {
    {"at a NUL", "ab\0\x1b$B$3\x1b(B\n"sv, "ab", CODE_ASCII},
    {"at a byte 0xFF", "ab\xff\x1b$B$3\x1b(B\n"sv, "ab", CODE_ASCII},
    {"at the end of the view", jis_line.substr(0, 3), "ABC", CODE_ASCII},
    {"whole view", jis_line, "ABC\x82\xb1\n", CODE_JIS},
};

TEST(CppConvert, TextEndsAtNulFfOrTheEndOfTheView) {
    for (const auto &c : text_ends) {
        SCOPED_TRACE(c.label);
        const zuv::result r = zuv::convert(c.text, "SJIS");
        EXPECT_EQ(r.text, c.want);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(zuv::check(c.text), c.code);
    }
}

// Named exactly, a text ends only at its end: UTF-16 and NUL alike, in
// zuv::convert and zuv::stream, and UTF-16 is told by its byte order mark.
TEST(CppConvert, Utf16AndNulNamedExactly) {
    using namespace std::string_literals;
    const std::string le = "\xff\xfe"
                           "a\0\0\0\x42\x30\x3d\xd8\x00\xde"s;
    const std::string utf8 = "a\0\xe3\x81\x82\xf0\x9f\x98\x80"s;
    EXPECT_EQ(zuv::check(le), CODE_UTF16LE);
    EXPECT_EQ(zuv::convert(le, "UTF-8").text, utf8);
    EXPECT_EQ(zuv::convert(utf8, "UTF-16", "UTF-8").text, le);
    EXPECT_EQ(zuv::convert("a\0b"s, "UTF-8", "Shift_JIS").text, "a\0b"s);
    EXPECT_EQ(zuv::convert("a\0b"s, "UTF-8", "SJIS").text, "a");
    zuv::stream s("UTF-8", "UTF-16BE");
    std::string out;
    for (const char c : "\0a\0\0\xd8\x3d\xde\x00"s) s.feed(std::string_view(&c, 1), out);
    EXPECT_EQ(s.finish(out), CODE_UTF16BE);
    EXPECT_EQ(out, "a\0\xf0\x9f\x98\x80"s);
    EXPECT_EQ(zuv::name(CODE_UTF16BE, true), "UTF-16BE");
}

// ASCII output: a character above U+007F is unmappable ('?' by default,
// the geta mark being no ASCII), in zuv::convert and zuv::stream alike.
TEST(CppConvert, AsciiOutput) {
    const zuv::result r = zuv::convert("a\xe6\x97\xa5z", "ASCII", "UTF-8");
    EXPECT_EQ(r.text, "a?z");
    EXPECT_EQ(r.replaced, 1u);
    zuv::options ncr;
    ncr.unmapped = zuv::unmapped::ncr;
    zuv::stream s("US-ASCII", "EUC-JP", ncr);
    std::string out;
    for (const char c : std::string_view("a\xc6\xfcz")) s.feed(std::string_view(&c, 1), out);
    EXPECT_EQ(s.finish(out), CODE_EUC);
    EXPECT_EQ(out, "a&#26085;z");
}

} // namespace

// The bytes B0 A1 A4 A2 are two EUC pairs or four Shift_JIS kana, so the short lines leave the
// encoding open. Only 93 FA after 200000 letters rules out EUC, which makes the stream cope with a
// very late decision.
TEST(CppStream, SameAsConvertInAnyChunks) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += i % 7 ? "\xb0\xa1\xa4\xa2 " : "\n";
    text += std::string(200000, 'a') + "\x93\xfa\x96\x7b\n"; // a long line that decides
    const zuv::result want = zuv::convert(text, "JISBB");
    // One byte at a time splits every pair between two calls, 4096 splits some, and the last size
    // feeds everything at once.
    for (const std::size_t chunk : {std::size_t(1), std::size_t(4096), text.size()}) {
        for (const unsigned flags : {0u, unsigned(ZUV_STREAM_REREAD)}) {
            zuv::stream s("JISBB", "AUTO", {}, flags);
            std::string out;
            std::size_t pos = 0;
            int rc = ZUV_OK;
            for (;;) {
                while (pos < text.size()) {
                    const std::size_t n = std::min(chunk, text.size() - pos);
                    rc = s.feed(std::string_view(text).substr(pos, n), out);
                    // On a reread request the stream names the input offset to go on from, so pos
                    // jumps there instead of moving past the chunk.
                    pos = rc == ZUV_REREAD ? std::size_t(s.info().offset) : pos + n;
                }
                rc = s.finish(out);
                // The end of the text can also bring a reread request. The outer loop then feeds
                // again from the given offset and calls finish once more; any other value is the
                // final result.
                if (rc != ZUV_REREAD) break;
                pos = std::size_t(s.info().offset);
            }
            EXPECT_EQ(rc, want.code) << chunk;
            // out is not cleared when text is fed again, so this also shows that the stream
            // repeats no output it has already given.
            EXPECT_TRUE(out == want.text) << chunk << " flags " << flags;
        }
    }
    zuv::stream a("EUC");
    // The moved-to stream must work in full, and the moved-from one is not used again.
    zuv::stream b(std::move(a));
    std::string out;
    EXPECT_EQ(b.feed("abc\n", out), ZUV_OK);
    EXPECT_EQ(b.finish(out), CODE_ASCII);
    EXPECT_EQ(out, "abc\n");
    // finish closes the stream, and text fed after it is refused.
    EXPECT_EQ(b.feed("x", out), ZUV_E_ARG);
}

TEST(CppConvert, Utf8BothWaysAndTold) {
    const std::string euc = "\xc6\xfc\xcb\xdc\xb8\xec\n",
                      utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n";
    const zuv::result u = zuv::convert(euc, "UTF-8");
    EXPECT_EQ(u.text, utf8);
    EXPECT_EQ(u.code, CODE_EUC);
    // A UTF-8 text is told as UTF-8 by default, and read as such.
    EXPECT_EQ(zuv::check(utf8), CODE_UTF8);
    EXPECT_NE(zuv::check(utf8, false, false), CODE_UTF8);
    const zuv::result e = zuv::convert(utf8, "EUC");
    EXPECT_EQ(e.text, euc);
    EXPECT_EQ(e.code, CODE_UTF8);
    // The profiles part at the wave dash; a stop is told with its span.
    EXPECT_EQ(zuv::convert("\xa1\xc1", "UTF-8", "AUTO", {.profile = zuv::profile::jis}).text,
              "\xe3\x80\x9c");
    // From Unicode the default takes the other profile's code point of such a
    // cell; strict_mapping keeps the standard encoder.
    EXPECT_EQ(zuv::convert("\xe3\x80\x9c", "SJIS", "UTF-8").text, "\x81\x60");
    EXPECT_EQ(zuv::convert("\xe3\x80\x9c", "SJIS", "UTF-8", {.strict_mapping = true}).text,
              "\x81\xac"); // the geta mark
    const zuv::result stop =
        zuv::convert("ab\xf0\x9f\x98\x80", "SJIS", "UTF-8", {.unmapped = zuv::unmapped::error});
    EXPECT_EQ(stop.code, ZUV_E_UNMAPPED);
    EXPECT_EQ(stop.text, "ab");
    EXPECT_EQ(stop.first_replaced, 2u);
    EXPECT_EQ(stop.first_length, 4u);
    // The stream tells it too.
    zuv::stream s("SJIS", "UTF-8", {.unmapped = zuv::unmapped::error});
    std::string out;
    s.feed("ab\xf0\x9f", out);
    s.feed("\x98\x80", out);
    EXPECT_EQ(s.finish(out), ZUV_E_UNMAPPED);
    EXPECT_EQ(out, "ab");
    const zuv_report_ex r = s.report();
    EXPECT_EQ(r.stopped, 1);
    EXPECT_EQ(r.first_replaced, 2u);
    EXPECT_EQ(r.first_length, 4u);
    const zuv::result ncr =
        zuv::convert("ab\xf0\x9f\x98\x80", "SJIS", "UTF-8", {.unmapped = zuv::unmapped::ncr});
    EXPECT_EQ(ncr.text, "ab&#128512;");
    EXPECT_EQ(ncr.replaced, 1u);
    // Dropped, and which kind the first was.
    const zuv::result drop =
        zuv::convert("a\xc0\xf0\x9f\x98\x80z", "SJIS", "UTF-8", {.unmapped = zuv::unmapped::drop});
    EXPECT_EQ(drop.text, "az");
    EXPECT_EQ(drop.replaced, 2u);
    EXPECT_EQ(drop.first_kind, ZUV_REPLACED_INVALID);
    EXPECT_EQ(stop.first_kind, ZUV_REPLACED_UNMAPPABLE);
}
