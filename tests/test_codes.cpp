/*
 * Checks the bit arithmetic behind detection, on flag words alone and without any text. The fold
 * functions merge what one step allows into the running word, and classify_codes turns such a word
 * into one result code. Bits 0x10 to 0x80 are candidates that can only be struck out, while the
 * other bits record what was seen.
 */
#include <gtest/gtest.h>

#include "base/codes.h"

using namespace zuv;

// Without CODE_8BIT the candidates do not count, so 0x0F0 is plain ASCII. CODE_FORCED turns the
// tie of EUC and Shift_JIS from 0x040 to 0x010, and together with CODE_JIS it turns the three-way
// case to 0x002.
TEST(Classify, RulesInOrder) {
    struct {
        flags word;
        int code;
    } cases[] = {
        {0x000, 0x000},                                        // nothing seen
        {CODE_JIS | 0xF0, 0x002},                              // 7-bit with escapes
        {0x0F0, 0x000},                                        // candidates alone: ASCII
        {CODE_8BIT | CODE_EUC, 0x010},                         // 2.1
        {CODE_8BIT | CODE_DEC, 0x020},                         // 2.1, DEC alone
        {CODE_8BIT | CODE_EUC | CODE_DEC, 0x010},              // EUC wins over DEC
        {CODE_8BIT | CODE_EUC | CODE_SJIS | CODE_JIS8, 0x010}, // 2.2 unforced
        {CODE_8BIT | CODE_DEC | CODE_SJIS | CODE_JIS8, 0x020}, // 2.2 gives e
        {CODE_8BIT | CODE_EUC | CODE_SJIS | CODE_JIS8 | CODE_FORCED, 0x010},
        {CODE_8BIT | CODE_EUC | CODE_SJIS | CODE_JIS8 | CODE_JIS, 0x010},
        {CODE_8BIT | CODE_EUC | CODE_SJIS | CODE_JIS8 | CODE_JIS | CODE_FORCED, 0x002},
        {CODE_8BIT | CODE_EUC | CODE_SJIS | CODE_FORCED, 0x010}, // 2.3
        {CODE_8BIT | CODE_DEC | CODE_SJIS | CODE_FORCED, 0x020},
        {CODE_8BIT | CODE_EUC | CODE_SJIS, 0x040}, // 2.4 tie: Shift_JIS
        {CODE_8BIT | CODE_EUC | CODE_SJIS | CODE_JIS, 0x040},
        {CODE_8BIT | CODE_SJIS | CODE_JIS8 | CODE_JIS, 0x080}, // 3.1
        {CODE_8BIT | CODE_JIS8 | CODE_JIS, 0x080},
        {CODE_8BIT | CODE_SJIS | CODE_JIS8, 0x040},
        {CODE_8BIT | CODE_JIS8, 0x040},
        {CODE_8BIT | CODE_SJIS, 0x040}, // 3.2
        {CODE_8BIT | CODE_SJIS | CODE_FORCED | CODE_JIS, 0x040},
        {CODE_8BIT, 0x100}, // 3.3
        {CODE_8BIT | CODE_JIS | CODE_FORCED, 0x100},
    };
    for (const auto &c : cases) EXPECT_EQ(classify_codes(c.word), c.code) << std::hex << c.word;
}

// Worked through: word 0xD0 and step 0xF3 keep 0xD0 & 0xF0 = 0xD0, then detection adds 0x03 and
// decoding only 0x02. Bits 0x0C of a step are dropped.
TEST(Fold, DetectionAddsEightBitAndJisDecodingOnlyJis) {
    struct {
        flags word, step, detected, decoded;
    } cases[] = {
        // A candidate survives only if the step keeps it; state bits of the
        // word stay.
        {0xD0, 0x50, 0x50, 0x50},
        {0xD0 | CODE_FORCED, 0x03 | 0xF0, 0xD3 | CODE_FORCED, 0xD2 | CODE_FORCED},
        {0xF0 | CODE_JISI, 0x01, 0x01 | CODE_JISI, CODE_JISI},
        {CODE_8BIT | 0x10, 0x0C | 0xE0, CODE_8BIT, CODE_8BIT},
        {0x00, 0xFF, 0x03, 0x02},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fold_detect(c.word, c.step), c.detected) << std::hex << c.word << " " << c.step;
        EXPECT_EQ(fold_decode(c.word, c.step), c.decoded) << std::hex << c.word << " " << c.step;
    }
}
