/*
 * Checks, byte for byte, how single characters are encoded for EUC, Shift_JIS, JIS and DEC output.
 * Each case runs a few writer calls on a new output context, which carries the cursor, the current
 * JIS state and the substitute switch from one call to the next, and the bytes up to the cursor
 * are compared with a hex pattern. Code values are given in their 7-bit JIS form, and some are
 * negative or out of range on purpose, to pin down what malformed input turns into.
 */
#include <gtest/gtest.h>

#include <functional>

#include "convert/writers.h"
#include "util.h"

using namespace zuv;

namespace {
// Runs writer calls on a fresh output state; returns the bytes written.
std::string write(const std::function<void(out_ctx &)> &calls, bool substitute = false,
                  int state = 0) {
    // The context gets only a cursor and no end, so the calls of one case together must write no
    // more than 64 bytes.
    uint8_t buf[64];
    out_ctx o;
    o.cur = buf;
    o.substitute = substitute;
    // Starting in a given state tests one transition without first writing characters to get
    // there.
    o.out_state = state;
    calls(o);
    return std::string(reinterpret_cast<char *>(buf), size_t(o.cur - buf));
}

struct writer_case {
    std::function<void(out_ctx &)> calls;
    // Hex bytes, with quoted runs standing for literal characters: "1B '$B' 30 21" is ESC $ B 0 !.
    const char *expected;
    // The defaults let most rows give just the calls and the bytes. Rows are filled by position,
    // so a row that sets the state must spell out this flag too.
    bool substitute = false;
    int state = 0;
};

// Both sides are turned into hex so that a failure shows control bytes legibly; the case number
// counts the rows from 0.
void run(const std::vector<writer_case> &cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(test::hex(write(c.calls, c.substitute, c.state)),
                  test::hex(test::bytes(c.expected)))
            << "case " << i;
    }
}
} // namespace

// The top bit is set, not added: -0x15 is EB as a byte and stays EB, where adding 80 would give
// 6B. With substitute on, a kanji of the second set becomes A2 A2 and the kana 60 becomes 8E A5,
// but the valid kana 31 is left alone.
TEST(Writers, Euc) {
    run({
        {[](out_ctx &o) { raw_byte(o, 0x41); }, "41"},
        {[](out_ctx &o) { euc_kanji(o, 0x30, 0x21); }, "B0 A1"},
        {[](out_ctx &o) { euc_kanji(o, 0x2F, -0x15); }, "AF EB"}, // from malformed 88 0A
        {[](out_ctx &o) { euc_kanji2(o, 0x22, 0x2F); }, "8F A2 AF"},
        {[](out_ctx &o) { euc_kanji2(o, 0x22, 0x2F); }, "A2 A2", true},
        {[](out_ctx &o) { euc_kana(o, 0x31); }, "8E B1"},
        {[](out_ctx &o) { euc_kana(o, 0x60); }, "8E E0"},
        {[](out_ctx &o) { euc_kana(o, 0x60); }, "8E A5", true},
        {[](out_ctx &o) { euc_kana(o, 0x31); }, "8E B1", true},
    });
}

// Two JIS rows share one lead byte. For 30 21, (30 - 21) / 2 is 7, so the lead is 81 + 7 = 88, and
// the even row adds 7E to the trail: 9F. Odd rows add 1F, plus one more to step over 7F, so 21 60
// gives 81 80. Leads above 9F jump by 40, as 5F 21 shows with E0. In the second set 3B would pass
// the last lead, FC, and is pinned to FC FC.
TEST(Writers, ShiftJis) {
    run({
        {[](out_ctx &o) { sjis_kanji(o, 0x30, 0x21); }, "88 9F"},
        {[](out_ctx &o) { sjis_kanji(o, 0x21, 0x21); }, "81 40"},
        {[](out_ctx &o) { sjis_kanji(o, 0x5F, 0x21); }, "E0 40"},
        {[](out_ctx &o) { sjis_kanji(o, 0x21, 0x60); }, "81 80"},
        {[](out_ctx &o) { sjis_kanji(o, 0x74, 0x26); }, "EA A4"},
        // Values of malformed input are signed.
        {[](out_ctx &o) { sjis_kanji(o, 0x2F, -0x15); }, "88 0A"},
        {[](out_ctx &o) { sjis_kanji(o, -0x21, 0x21); }, "60 40"},
        {[](out_ctx &o) { sjis_kanji2(o, 0x21, -0x15); }, "F0 0A"},
        {[](out_ctx &o) { sjis_kanji2(o, 0x21, 0x21); }, "F0 40"},
        {[](out_ctx &o) { sjis_kanji2(o, 0x3A, 0x7E); }, "FC FC"},
        {[](out_ctx &o) { sjis_kanji2(o, 0x3B, 0x21); }, "FC FC"},
        {[](out_ctx &o) { sjis_kanji2(o, 0x30, 0x21); }, "81 A0", true},
        {[](out_ctx &o) { sjis_kana(o, 0x31); }, "B1"},
        {[](out_ctx &o) { sjis_kana(o, 0x60); }, "A5"}, // whatever substitute says
        {[](out_ctx &o) { sjis_kana(o, 0x00); }, "A5"},
    });
}

// State 1 is two-byte kanji, as 22 22 follows there without a sequence, and 3 is shifted-out kana,
// which a lone 0F ends. ASCII leaves 1, 2 and 4 through ESC ( J.
TEST(Writers, JisStateMachine) {
    run({
        {[](out_ctx &o) { jis_ascii(o, 0x41); }, "41"},
        {[](out_ctx &o) { jis_ascii(o, 0x41); }, "0F 41", false, 3},
        {[](out_ctx &o) { jis_ascii(o, 0x41); }, "1B '(J' 41", false, 1},
        {[](out_ctx &o) { jis_ascii(o, 0x41); }, "1B '(J' 41", false, 2},
        {[](out_ctx &o) { jis_ascii(o, 0x41); }, "1B '(J' 41", false, 4},
        {[](out_ctx &o) {
             jis_kanji(o, 0x30, 0x21);
             // No second sequence is expected here, because the state already matches.
             jis_kanji(o, 0x30, 0x22);
             jis_ascii(o, 0x20);
             jis_kanji(o, 0x30, 0x23);
         },
         "1B '$B' 30 21 30 22 1B '(J' 20 1B '$B' 30 23"},
        {[](out_ctx &o) { jis_kanji(o, 0x30, 0x21); }, "0F 1B '$B' 30 21", false, 3},
        {[](out_ctx &o) { jis_kanji(o, 0x30, 0x21); }, "1B '$B' 30 21", false, 4},
        {[](out_ctx &o) { jis_kanji2(o, 0x30, 0x21); }, "1B '$(D' 30 21"},
        {[](out_ctx &o) { jis_kanji2(o, 0x30, 0x21); }, "0F 1B '$(D' 30 21", false, 3},
        {[](out_ctx &o) { jis_kanji2(o, 0x30, 0x21); }, "1B '$B' 22 22", true},
        {[](out_ctx &o) { jis_kanji2(o, 0x30, 0x21); }, "22 22", true, 1},
        {[](out_ctx &o) {
             jis_kana_so(o, 0x31);
             jis_kana_so(o, 0x32);
             jis_ascii(o, 0x0A);
         },
         "0E 31 32 0F 0A"},
        {[](out_ctx &o) { jis_kana_so(o, 0x31); }, "1B '(J' 0E 31", false, 1},
        {[](out_ctx &o) { jis_kana_so(o, 0x60); }, "0E 60"},
        {[](out_ctx &o) { jis_kana_so(o, 0x60); }, "0E 25", true},
        {[](out_ctx &o) { jis_kana_8bit(o, 0x31); }, "B1"},
        {[](out_ctx &o) { jis_kana_8bit(o, 0x31); }, "1B '(J' B1", false, 1},
        {[](out_ctx &o) { jis_kana_8bit(o, 0x00); }, "A5", true},
        {[](out_ctx &o) {
             jis_kana_esc(o, 0x31);
             jis_kana_esc(o, 0x32);
             jis_ascii(o, 0x0A);
         },
         "1B '(I' 31 32 1B '(J' 0A"},
        // ESC ( I comes without a kanji-out sequence first.
        {[](out_ctx &o) { jis_kana_esc(o, 0x31); }, "1B '(I' 31", false, 1},
    });
}

TEST(Writers, JisSequences) {
    struct {
        char e1, e2;
        const char *in, *out;
    } cases[] = {
        {'B', 'B', "1B '$B'", "1B '(B'"},
        {'@', 'J', "1B '$@'", "1B '(J'"},
        {'+', 'H', "1B '&@' 1B '$B'", "1B '(H'"},
        {'@', 'B', "1B '$@'", "1B '(B'"},
        // Invalid pairs change nothing.
        {'H', 'J', "1B '$B'", "1B '(J'"},
        {'B', 0, "1B '$B'", "1B '(J'"},
        {'b', 'b', "1B '$B'", "1B '(J'"},
        {'X', 'Y', "1B '$B'", "1B '(J'"},
    };
    for (const auto &c : cases) {
        // A new object already holds the pair B and J, which is what the rejected rows must still
        // show.
        jis_sequences s;
        set_jis_sequences(s, c.e1, c.e2);
        // The stored lengths bound the comparison, so a wrong in_len fails as well as a wrong
        // byte; '+' needs 6, for two sequences in a row.
        EXPECT_EQ(test::hex(std::string(reinterpret_cast<char *>(s.in), s.in_len)),
                  test::hex(test::bytes(c.in)))
            << c.e1 << c.e2;
        EXPECT_EQ(test::hex(std::string(reinterpret_cast<char *>(s.out), s.out_len)),
                  test::hex(test::bytes(c.out)))
            << c.e1 << c.e2;
    }
}

TEST(Writers, DecAndKanaComposition) {
    auto kana = [](std::initializer_list<int> ks) {
        // Copying an initializer_list does not copy its elements. They last until the end of the
        // full run(...) expression, so these callables must not be kept beyond it.
        return [ks](out_ctx &o) {
            for (int k : ks) dec_kana(o, k);
            // A kana may still merge with a voicing mark after it, as 36 5E become the single A5
            // AC, so the end of the input has to be announced.
            finish_output(o);
        };
    };
    run({
        {kana({0x36, 0x5E}), "A5 AC"},       // ka + voiced: ga
        {kana({0x4A, 0x5F}), "A5 D1"},       // ha + semi-voiced: pa
        {kana({0x4A, 0x5E}), "A5 D0"},       // ha + voiced: ba
        {kana({0x33, 0x5E}), "A5 A6 A1 AB"}, // u takes no mark
        {kana({0x36, 0x5F}), "A5 AB A1 AC"}, // ka takes no semi-voiced mark
        {kana({0x5E}), "A1 AB"},
        {kana({0x60}), "22 22"},
        {kana({0x00}), ""},
        {kana({0x31, 0x00}), "A5 A2"},
        {kana({0x31, 0x60}), "A5 A2 22 22"},
        {kana({0x36, 0x5E, 0x5E}), "A5 AC A1 AB"},
        {[](out_ctx &o) {
             dec_kana(o, 0x36);
             dec_ascii(o, 0x0A);
         },
         "A5 AB 0A"},
        {[](out_ctx &o) {
             // A kana must come out ahead of the kanji that follows it. In the second set only the
             // first byte has its top bit set: 30 21 becomes B0 21.
             dec_kana(o, 0x31);
             dec_kanji(o, 0x30, 0x21);
             dec_kana(o, 0x31);
             dec_kanji2(o, 0x30, 0x21);
         },
         "A5 A2 B0 A1 A5 A2 B0 21"},
        {[](out_ctx &o) { dec_kanji2(o, 0x30, 0x21); }, "A2 A2", true},
        {kana({0x36, 0x5E}), "A5 AC", true}, // substitute plays no part
    });
}
