// What the encoders from Unicode write beyond the profiles' standard
// tables, against the bytes the references write: Python's cp932, euc_jp,
// iso2022_jp and iso2022_jp_1 codecs and iconv (CP932, EUC-JP,
// ISO-2022-JP-1).  ZUV_PROFILE_STRICT keeps the standard encoder, which
// tests/unicode compares with the references code point by code point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util.h"
#include "zuv.h"

namespace {

using namespace std::string_literals;
using test::hex;

// Hex bytes without spaces, as the tables below write them.
std::string hex_run(const std::string &s) {
    std::string h = hex(s);
    std::erase(h, ' ');
    return h;
}

constexpr int W = ZUV_PROFILE_WHATWG, J = ZUV_PROFILE_JIS, STRICT = ZUV_PROFILE_STRICT;

// The text in `to`, or "refused" where the conversion stops.
std::string encoded(const std::string &in, const char *from, const char *to, int profile) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.profile = profile;
    o.unmapped = ZUV_UNMAPPED_ERROR;
    std::vector<char> out(16 * in.size() + 16);
    size_t len = 0;
    const int code =
        ZUV_convert_opt(out.data(), out.size(), &len, to, in.data(), in.size(), from, &o, nullptr);
    if (code == ZUV_E_UNMAPPED) return "refused";
    EXPECT_GE(code, 0);
    return hex_run(std::string(out.data(), len));
}

struct from_utf8 {
    int profile;
    const char *to;
    std::string utf8, bytes; // bytes: as hex(), or "refused"
};

void check(const std::vector<from_utf8> &cases) {
    for (const from_utf8 &c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + hex_run(c.utf8) + " profile " +
                     std::to_string(c.profile));
        EXPECT_EQ(encoded(c.utf8, "UTF-8", c.to, c.profile), c.bytes);
    }
}

const std::string WAVE = "\xe3\x80\x9c", FW_TILDE = "\xef\xbd\x9e", DBL_BAR = "\xe2\x80\x96",
                  PARALLEL = "\xe2\x88\xa5", MINUS = "\xe2\x88\x92", FW_MINUS = "\xef\xbc\x8d",
                  CENT = "\xc2\xa2", FW_CENT = "\xef\xbf\xa0", POUND = "\xc2\xa3",
                  FW_POUND = "\xef\xbf\xa1", NOT = "\xc2\xac", FW_NOT = "\xef\xbf\xa2",
                  BROKEN_BAR = "\xc2\xa6", KANJI_0212 = "\xe4\xb8\x82", // U+4E02, 0212 0x3021
    YEN = "\xc2\xa5", OVERLINE = "\xe2\x80\xbe";

} // namespace

// Both code points of each cell where the profiles differ, into Shift_JIS
// and EUC-JP, in either profile: Python's cp932 writes both into
// Shift_JIS, iconv's EUC-JP-MS both into EUC-JP.  Decoding keeps each
// profile's own (tests/unicode).
TEST(FromUnicode, BothCodePointsOfTheCellsWhereTheProfilesDiffer) {
    const struct {
        std::string whatwg, jis, sjis, euc, cell;
    } cells[] = {
        {FW_TILDE, WAVE, "8160", "A1C1", "2141"},  {PARALLEL, DBL_BAR, "8161", "A1C2", "2142"},
        {FW_MINUS, MINUS, "817C", "A1DD", "215D"}, {FW_CENT, CENT, "8191", "A1F1", "2171"},
        {FW_POUND, POUND, "8192", "A1F2", "2172"}, {FW_NOT, NOT, "81CA", "A2CC", "224C"},
    };
    for (const auto &c : cells)
        for (int p : {W, J})
            for (const std::string &cp : {c.whatwg, c.jis})
                check({{p, "SJIS", cp, c.sjis},
                       {p, "EUC-JP", cp, c.euc},
                       {p, "DEC", cp, c.euc},
                       {p, "ISO-2022-JP", cp + "\n", "1B2442" + c.cell + "1B28420A"}});
}

// Strict, each profile writes only its own code point, as Python's
// shift_jis / euc_jp (jis) and the WHATWG encoders (whatwg) do.
TEST(FromUnicode, StrictKeepsTheStandardEncoder) {
    check({
        {W | STRICT, "SJIS", WAVE, "refused"},
        {W | STRICT, "SJIS", FW_TILDE, "8160"},
        {W | STRICT, "EUC-JP", CENT, "refused"},
        {W | STRICT, "EUC-JP", BROKEN_BAR, "refused"},
        {W | STRICT, "JIS", KANJI_0212, "refused"},
        {J | STRICT, "SJIS", FW_TILDE, "refused"},
        {J | STRICT, "EUC-JP", PARALLEL, "refused"},
        {J | STRICT, "EUC-JP", DBL_BAR, "A1C2"},
        {J | STRICT, "EUC-JP", KANJI_0212, "8FB0A1"},
    });
}

// whatwg writes JIS X 0212 where JIS X 0208 lacks a character: EUC-JP as
// Python's euc_jp and iconv's EUC-JP, ISO-2022-JP-1 and zuv's JIS forms as
// Python's iso2022_jp_1; never ISO-2022-JP by its labels (RFC 1468, which
// Python's iso2022_jp and iconv's ISO-2022-JP refuse too) nor Shift_JIS.
TEST(FromUnicode, WhatwgWritesJisX0212WhereTheFormHoldsIt) {
    check({
        {W, "EUC-JP", BROKEN_BAR, "8FA2C3"},
        {W, "EUC", KANJI_0212, "8FB0A1"},
        {W, "ISO-2022-JP-1", BROKEN_BAR + "\n", "1B24284422431B28420A"},
        {W, "JIS", "a" + KANJI_0212 + "\n", "611B24284430211B28420A"},
        {W, "JIS8", KANJI_0212, "1B2428443021"},
        {W, "DEC", KANJI_0212, "B021"},
        {W, "ISO-2022-JP", BROKEN_BAR, "refused"},
        {W, "csISO2022JP", KANJI_0212, "refused"},
        {W, "ISO2022JP", KANJI_0212, "refused"},
        {W, "SJIS", BROKEN_BAR, "refused"},
    });
}

// whatwg's Private Use Area back into the Shift_JIS leads F0-F9 its decoder
// reads it from, as Python's cp932 and iconv's CP932 write it; strict, the
// WHATWG encoder refuses it.
TEST(FromUnicode, WhatwgPrivateUseAreaIntoShiftJis) {
    check({
        {W, "SJIS", "\xee\x80\x80", "F040"},
        {W, "Shift_JIS", "\xee\x82\xbb\xee\x82\xbc", "F0FCF140"},
        {W, "CP932", "\xee\x9d\x97", "F9FC"},
        {W, "SJIS", "\xee\x9d\x98", "refused"},
        {W | STRICT, "SJIS", "\xee\x80\x80", "refused"},
        {W, "EUC-JP", "\xee\x80\x80", "refused"},
        {J, "SJIS", "\xee\x80\x80", "refused"},
    });
}

// U+00A5 and U+203E: JIS X 0201 Roman after ESC ( J in the JIS forms, back
// to ASCII before ASCII (Python's iso2022_jp and iconv, byte for byte);
// the WHATWG rule, 5C and 7E, into EUC-JP and Shift_JIS.
TEST(FromUnicode, YenAndOverlineInTheJisForms) {
    const std::string text = "a" + YEN + "b" + OVERLINE + "c\n";
    const std::string jis = "611B284A5C1B2842621B284A7E1B2842630A";
    check({
        {W, "ISO-2022-JP", text, jis},
        {J, "JIS", text, jis},
        {W, "JISI", text, jis},
        {W, "ISO-2022-JP", YEN + OVERLINE + "\n", "1B284A5C7E1B28420A"},
        // From kanji and from SO kana straight to Roman.
        {W, "JIS", "\xe4\xba\x9c" + YEN + "\n",
         "1B24423021"
         "1B284A5C1B28420A"},
        {W, "JIS", "\xef\xbd\xb1" + YEN + "\n", "0E310F1B284A5C1B28420A"},
        {W, "EUC-JP", text, "615C627E630A"},
        {J, "SJIS", text, "615C627E630A"},
    });
}

// ISO-2022-JP by its labels (RFC 1468) and CP50220 write half-width kana
// full-width, one to one, as the WHATWG encoder (encoding_rs) does; strict,
// they are unmappable.  CP50221 keeps them after ESC ( I, CP50222 and zuv's
// JIS with SO and SI, JIS8 as 8-bit bytes.
TEST(FromUnicode, HalfWidthKanaByName) {
    const std::string kana =
        "a\xef\xbd\xb1\xef\xbd\xb6\xef\xbe\x9e\xef\xbd\xa1\xef\xbd\xb0\n"; // aｱｶﾞ｡ｰ
    const std::string wide = "611B2442"
                             "2522252B212B2123213C"
                             "1B28420A";
    check({
        {W, "ISO-2022-JP", kana, wide},
        {J, "csISO2022JP", kana, wide},
        {W, "ISO-2022-JP-1", kana, wide},
        {W, "CP50220", kana, wide},
        {W | STRICT, "ISO-2022-JP", kana, "refused"},
        {W, "CP50221", kana,
         "611B2849"
         "31365E2130"
         "1B28420A"},
        {W, "CP50222", kana,
         "610E"
         "31365E2130"
         "0F0A"},
        {W, "JIS", kana,
         "610E"
         "31365E2130"
         "0F0A"},
        {W, "JIS8", kana,
         "61"
         "B1B6DEA1B0"
         "0A"},
    });
    // From Shift_JIS too: the legacy decoders hand kana to the same writers.
    EXPECT_EQ(encoded("a\xb1\xb6\xde\xa1\xb0\n", "Shift_JIS", "ISO-2022-JP", W), wide);
    EXPECT_EQ(encoded("a\xb1\xb6\xde\xa1\xb0\n", "Shift_JIS", "CP50222", W), "610E31365E21300F0A");
}

// UTF-16 input writes what UTF-8 input does.
TEST(FromUnicode, Utf16InputAlike) {
    EXPECT_EQ(encoded("\x1c\x30"s, "UTF-16LE", "SJIS", W), "8160");
    EXPECT_EQ(encoded("\x00\xa6"s, "UTF-16BE", "EUC-JP", W), "8FA2C3");
    EXPECT_EQ(encoded("\xa5\x00\n\x00"s, "UTF-16LE", "ISO-2022-JP", W), "1B284A5C1B28420A");
}

// The functions without options keep the standard encoders.
TEST(FromUnicode, LegacyFunctionsStayStandard) {
    char out[32];
    size_t len = 0;
    ASSERT_EQ(
        ZUV_convert(out, sizeof out, &len, "SJIS", WAVE.data(), WAVE.size(), "UTF-8", 0, 0, 0),
        CODE_UTF8);
    EXPECT_EQ(hex_run(std::string(out, len)), "81AC"); // the geta mark
}
