#include <gtest/gtest.h>

#include "detect/detect.h"
#include "util.h"

using namespace zuv;

namespace {
struct detect_case {
    const char *line; // test::bytes notation
    int extended, no_kana;
    flags expected;
    int shift_in = 0, shift_out = 0;
};

void run(const detect_case &c) {
    const std::string line = test::bytes(c.line);
    int shift = c.shift_in;
    const flags r = detect_codes(reinterpret_cast<const uint8_t *>(line.data()), line.size(),
                                 c.extended, c.no_kana, &shift);
    EXPECT_EQ(r, c.expected) << c.line << " x=" << c.extended << " k=" << c.no_kana << std::hex
                             << " got 0x" << r;
    EXPECT_EQ(shift, c.shift_out) << c.line;
}
} // namespace

TEST(Detect, SevenBitLinesKeepEveryCandidate) {
    const detect_case cases[] = {
        {"'abc' 0A", 0, 0, 0xD0}, {"'abc' 0A", 1, 0, 0xF0}, {"'abc' 0A", 0, 1, 0x50},
        {"'abc' 0A", 1, 1, 0x70}, {"", 0, 0, 0xD0},         {"0D 0A", 1, 0, 0xF0},
    };
    for (const auto &c : cases) run(c);
}

TEST(Detect, Machines) {
    const detect_case cases[] = {
        // EUC kana through SS2 is also a Shift_JIS double-byte character.
        {"8E B1 0A", 0, 0, 0x51},
        {"8E B1 0A", 0, 1, 0x41},
        {"8E B1 0A", 1, 0, 0x51},
        {"8E 41 0A", 1, 1, 0x71}, // no_kana: 8E is a tolerated C1 byte
        // SS3 only with extended.
        {"8F A1 A1 0A", 0, 0, 0x41},
        {"8F A1 A1 0A", 1, 0, 0x71},
        {"8F A1 41 0A", 1, 0, 0x61},
        // SS2 trails above DF only with extended.
        {"8E E0 0A", 0, 0, 0x41},
        {"8E E0 0A", 1, 0, 0x51},
        // A1 41: no EUC pair, Shift_JIS kana then ASCII, a DEC supplementary pair.
        {"A1 41 0A", 0, 0, 0xC1},
        {"A1 41 0A", 1, 0, 0xE1},
        // User-defined Shift_JIS leads only with extended.
        {"F0 40 0A", 0, 0, 0x01},
        {"F0 40 0A", 1, 0, 0x61},
        {"88 9F 0A", 0, 0, 0x41},
        {"B1 B2 0A", 0, 0, 0xD1},
        {"B1 B2 0A", 0, 1, 0x11},
        {"B1 0A", 0, 0, 0xC1},
        {"B0 B0 0A", 1, 0, 0xF1},
        // C1 bytes: only the extended EUC and DEC machines let them pass.
        {"80 0A", 0, 0, 0x01},
        {"80 0A", 1, 0, 0x31},
        {"A0 0A", 1, 0, 0x01},
        {"9F 40 0A", 0, 0, 0x41},
        // Shift_JIS trails 40-FC but not 7F.
        {"88 7F 0A", 0, 0, 0x01},
        {"88 FD 0A", 0, 0, 0x01},
        {"88 FC 0A", 0, 0, 0x41},
        {"88 40 0A", 0, 0, 0x41},
        // A character cut by the end of the line rules its machines out.
        {"B0", 0, 0, 0xC1},
        {"88", 0, 0, 0x01},
        {"8F A1", 1, 0, 0x41},
        // The lead is taken even when its trail fails: no JIS8 then.
        {"B1 88 0A", 0, 0, 0x01},
    };
    for (const auto &c : cases) run(c);
}

TEST(Detect, ShiftStates) {
    const detect_case cases[] = {
        // Bytes between the sequences are not fed.
        {"1B '$B' 30 21 1B '(B' 0A", 0, 0, 0xD2},
        {"1B '$B' B0 A1 0A", 0, 0, 0xD2, 0, 1},
        {"1B '$@' B0 1B '(J' 0A", 1, 0, 0xF2},
        {"1B '&@' 1B '$B' B0 0A", 0, 0, 0xD2, 0, 1},
        {"1B '$(D' B0 0A", 0, 0, 0xD2, 0, 1},
        {"1B '(I' B1 0A", 0, 0, 0xD2, 0, 1},
        {"1B '(H' B1 0A", 0, 0, 0xC3},
        // SO from 0 is fed and sets JIS; inside it ESC is skipped, so
        // ESC ( B does not end it; SI does.
        {"0E B1 0F", 0, 0, 0xD2},
        {"0E 1B '(B' B1 0A", 0, 0, 0xD2, 0, 3},
        {"B1 0F B1 0A", 0, 0, 0xC1, 3, 0},
        // SO in another state is skipped: no JIS bit.
        {"0E 41 0A", 0, 0, 0xD0, 1, 1},
        // SI in state 0 is fed and ends a character.
        {"B0 0F A1 0A", 0, 0, 0xC1},
        // An escape right after a lead byte: the ESC is fed.
        {"B0 1B '$B'", 0, 0, 0xC3, 0, 1},
        {"B0 1B '$B'", 1, 0, 0xC3, 0, 1},
        // An ESC that starts no sequence is fed whatever the state.
        {"1B '$A' 0A", 0, 0, 0xD0},
        {"1B 'x' 0A", 0, 0, 0xD0, 1, 1},
        {"B0 1B 'x' 0A", 0, 0, 0xC1},
        // Carried state: kanji mode from an earlier line skips everything.
        {"30 21 B0 A1 0A", 0, 0, 0xD0, 1, 1},
        {"B0 A1 1B '(B' B0 A1 0A", 0, 0, 0xD3, 2, 0},
        // A sequence cut by the end of the line is not one.
        {"1B '$'", 0, 0, 0xD0},
        {"1B '&@' 1B '$'", 0, 0, 0xD0},
        {"1B '$(' 0A", 0, 0, 0xD0},
    };
    for (const auto &c : cases) run(c);
}
