// Round trips from EUC-JP through every other output encoding and back, over
// whole code spaces, with the intermediate form checked byte for byte.
//
// Rows: all 94 rows 0x21-0x7E with cells 0x21-0x7E, for both two-byte sets.
// JIS X 0208 proper ends at row 0x74, but every byte form here is plain
// arithmetic on row and cell that stays in range up to row 0x7E (EUC and DEC
// A1-FE, JIS 21-7E, Shift_JIS leads 81-9F and E0-EF), so the rows past it
// travel the same way and are included.  The Shift_JIS user-defined area
// holds supplementary rows 0x21-0x3A only; rows from 0x3B on become FC FC.
//
// Every EUC text starts with the line FE FE: Shift_JIS cannot read it, so
// detection settles on EUC at once and no line is held.  The way back names
// the encoding.
#include <gtest/gtest.h>

#include <string>

#include "../util.h"

namespace {

using test::bytes;

constexpr int FIRST = 0x21, LAST = 0x7E;
const std::string GUARD = bytes({0xFE, 0xFE, 0x0A});

// Shift_JIS bytes of a row/cell pair, by the usual formula; `udc` for the
// user-defined leads F0-FC.
std::string sjis_pair(int row, int cell, bool udc = false) {
    const int lead = ((row + 1) >> 1) + (udc ? 0xDF : row <= 0x5E ? 0x70 : 0xB0);
    const int trail = (row & 1) ? cell + (cell < 0x60 ? 0x1F : 0x20) : cell + 0x7E;
    return bytes({lead, trail});
}

// One line per row; each character given by `form`.
template <class Form>
std::string rows_text(int first_row, int last_row, Form &&form) {
    std::string s;
    for (int row = first_row; row <= last_row; ++row) {
        for (int cell = FIRST; cell <= LAST; ++cell) s += form(row, cell);
        s += '\n';
    }
    return s;
}

std::string euc_0208(int row, int cell) {
    return bytes({row | 0x80, cell | 0x80});
}
std::string euc_0212(int row, int cell) {
    return bytes({0x8F, row | 0x80, cell | 0x80});
}

// JIS text: each line's characters between a designation and kanji-out.
template <class Form>
std::string jis_lines(const std::string &in, int first_row, int last_row, Form &&form,
                      const std::string &out) {
    std::string s;
    for (int row = first_row; row <= last_row; ++row) {
        s += in;
        for (int cell = FIRST; cell <= LAST; ++cell) s += form(row, cell);
        s += out + '\n';
    }
    return s;
}

std::string seven_bit(int row, int cell) {
    return bytes({row, cell});
}

// The guard line FE FE in JIS.
std::string jis_guard(const std::string &in, const std::string &out) {
    return in + "~~" + out + '\n';
}

struct jis_choice {
    const char *name;
    std::string kanji_in, kanji_out;
};

const std::string ESC = "\x1b";
const jis_choice JIS_CHOICES[] = {
    {"JISBB", ESC + "$B", ESC + "(B"},
    {"JISBJ", ESC + "$B", ESC + "(J"},
    {"JISBH", ESC + "$B", ESC + "(H"},
    {"JIS@B", ESC + "$@", ESC + "(B"},
    {"JIS@J", ESC + "$@", ESC + "(J"},
    {"JIS@H", ESC + "$@", ESC + "(H"},
    {"JIS+B", ESC + "&@" + ESC + "$B", ESC + "(B"},
    {"JIS+J", ESC + "&@" + ESC + "$B", ESC + "(J"},
    {"JIS+H", ESC + "&@" + ESC + "$B", ESC + "(H"},
};

// EUC -> out_name must give `expected`, and back_name -> EUC the EUC text.
void round_trip(const std::string &euc, const char *out_name, const std::string &expected,
                const char *back_name, int extended, int back_code) {
    SCOPED_TRACE(std::string(out_name) + " and back from " + back_name);
    const test::result there = test::convert(euc, out_name, "AUTO", extended);
    EXPECT_EQ(there.code, CODE_EUC);
    EXPECT_TRUE(there.out == expected)
        << "first difference at byte "
        << std::mismatch(there.out.begin(), there.out.end(), expected.begin(), expected.end())
                   .first -
               there.out.begin();
    const test::result back = test::convert(there.out, "EUC", back_name, extended);
    EXPECT_EQ(back.code, back_code);
    EXPECT_TRUE(back.out == euc)
        << "first difference at byte "
        << std::mismatch(back.out.begin(), back.out.end(), euc.begin(), euc.end()).first -
               back.out.begin();
}

TEST(RoundTrip, Jisx0208ThroughShiftJisDecAndJis8) {
    test::reset_sequences();
    const std::string euc = GUARD + rows_text(FIRST, LAST, euc_0208);
    const std::string sjis = sjis_pair(0x7E, 0x7E) + '\n' +
                             rows_text(FIRST, LAST, [](int r, int c) { return sjis_pair(r, c); });
    round_trip(euc, "SJIS", sjis, "SJIS", 0, CODE_SJIS);
    // For JIS X 0208 alone DEC Kanji is EUC byte for byte.
    round_trip(euc, "DEC", euc, "DEC", 1, CODE_DEC);
    // No kana: JIS8 and ESC ( I output are plain JIS with the stored pair.
    const std::string jis = jis_guard(ESC + "$B", ESC + "(J") +
                            jis_lines(ESC + "$B", FIRST, LAST, seven_bit, ESC + "(J");
    round_trip(euc, "JIS8", jis, "JIS8", 0, CODE_JIS);
    round_trip(euc, "JISI", jis, "JISI", 0, CODE_JIS);
}

TEST(RoundTrip, Jisx0208ThroughJisWithEachSequencePair) {
    const std::string euc = GUARD + rows_text(FIRST, LAST, euc_0208);
    for (const jis_choice &j : JIS_CHOICES) {
        const std::string jis = jis_guard(j.kanji_in, j.kanji_out) +
                                jis_lines(j.kanji_in, FIRST, LAST, seven_bit, j.kanji_out);
        round_trip(euc, j.name, jis, "JIS", 0, CODE_JIS);
        // The pair stays for a later plain "JIS".
        round_trip(euc, "JIS", jis, "JIS", 0, CODE_JIS);
    }
    test::reset_sequences();
}

TEST(RoundTrip, Jisx0212ThroughJisAndDec) {
    test::reset_sequences();
    const std::string euc = GUARD + rows_text(FIRST, LAST, euc_0212);
    const std::string jis = jis_guard(ESC + "$B", ESC + "(J") +
                            jis_lines(ESC + "$(D", FIRST, LAST, seven_bit, ESC + "(J");
    round_trip(euc, "JIS", jis, "JIS", 1, CODE_JIS);
    const std::string dec = GUARD + rows_text(FIRST, LAST, [](int r, int c) {
                                return bytes({r | 0x80, c});
                            });
    round_trip(euc, "DEC", dec, "DEC", 1, CODE_DEC);
}

TEST(RoundTrip, Jisx0212ThroughShiftJisUserArea) {
    const std::string euc = GUARD + rows_text(FIRST, 0x3A, euc_0212);
    const std::string sjis =
        sjis_pair(0x7E, 0x7E) + '\n' +
        rows_text(FIRST, 0x3A, [](int r, int c) { return sjis_pair(r, c, true); });
    round_trip(euc, "SJIS", sjis, "SJIS", 1, CODE_SJIS);

    // The rows the user-defined area cannot hold all become FC FC.
    const test::result lost =
        test::convert(GUARD + rows_text(0x3B, LAST, euc_0212), "SJIS", "AUTO", 1);
    std::string fc;
    for (int i = 0; i < 94; ++i) fc += "\xFC\xFC";
    std::string expected = sjis_pair(0x7E, 0x7E) + '\n';
    for (int row = 0x3B; row <= LAST; ++row) expected += fc + '\n';
    EXPECT_TRUE(lost.out == expected);
}

TEST(RoundTrip, HalfWidthKana) {
    test::reset_sequences();
    std::string euc = GUARD, kana, seven;
    for (int k = 0xA1; k <= 0xDF; ++k) {
        euc += bytes({0x8E, k});
        kana += char(k);
        seven += char(k & 0x7F);
    }
    euc += '\n';
    const std::string guard_jis = jis_guard(ESC + "$B", ESC + "(J");
    const struct {
        const char *name, *back;
        std::string form;
        int back_code;
    } forms[] = {
        {"SJIS", "SJIS", "\xEF\xFC\n" + kana + '\n', CODE_SJIS},
        {"JIS", "JIS", guard_jis + "\x0E" + seven + "\x0F\n", CODE_JIS},
        {"JIS8", "JIS8", guard_jis + kana + '\n', CODE_JIS8},
        {"JISI", "JISI", guard_jis + ESC + "(I" + seven + ESC + "(J\n", CODE_JIS},
    };
    for (const auto &f : forms) round_trip(euc, f.name, f.form, f.back, 0, f.back_code);
}

} // namespace
