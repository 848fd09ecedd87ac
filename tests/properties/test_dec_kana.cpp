// DEC output turns half-width kana into full-width katakana and merges a
// voiced or semi-voiced mark into the kana before it when that kana takes
// it.  The expected EUC bytes come from the system's iconv, from the
// Unicode full-width characters: the half-width kana in their JIS X 0201
// order, and for a merged pair the base plus 1 (voiced) or 2 (semi-voiced),
// which is how Unicode lays out the composed katakana.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "../util.h"

namespace {

using test::bytes;

// Full-width forms of the half-width kana A1-DF (U+FF61-U+FF9F), in order.
const char32_t FULL_WIDTH[] =
    U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
    U"ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(sizeof FULL_WIDTH / sizeof FULL_WIDTH[0] == 0xDF - 0xA1 + 1 + 1);

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
    }
    s += char(0x80 | (c & 0x3F));
    return s;
}

// EUC-JP bytes of one character, by iconv.
std::string euc_of(char32_t c) {
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    EXPECT_NE(cd, iconv_t(-1));
    std::string in = utf8(c);
    char out[8];
    char *ip = in.data(), *op = out;
    size_t il = in.size(), ol = sizeof out;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    EXPECT_NE(r, size_t(-1)) << "U+" << std::hex << unsigned(c);
    return std::string(out, size_t(op - out));
}

char32_t full_width(int k) {
    return FULL_WIDTH[k - 0xA1];
}

// Ka to to take the voiced mark, ha to ho both marks; no other kana
// takes one (u neither: DEC Kanji has no form for it).
int marks_taken(int k) {
    if (k >= 0xB6 && k <= 0xC4) return 1;
    if (k >= 0xCA && k <= 0xCE) return 3;
    return 0;
}

const std::string GUARD = bytes({0xFE, 0xFE, 0x0A}); // rules out Shift_JIS

std::string to_dec(const std::string &euc) {
    const test::result r = test::convert(GUARD + euc, "DEC", "AUTO", 0);
    EXPECT_EQ(r.code, CODE_EUC);
    EXPECT_EQ(r.out.substr(0, GUARD.size()), GUARD);
    return r.out.substr(GUARD.size());
}

TEST(DecKana, EveryKanaWithEachMark) {
    const iconv_t probe = iconv_open("EUC-JP", "UTF-8");
    if (probe == iconv_t(-1)) GTEST_SKIP() << "no EUC-JP in iconv";
    iconv_close(probe);

    for (int k = 0xA1; k <= 0xDF; ++k) {
        SCOPED_TRACE(k);
        for (const int mark : {0xDE, 0xDF}) {
            SCOPED_TRACE(mark);
            const int bit = mark == 0xDE ? 1 : 2;
            const std::string expected = (marks_taken(k) & bit)
                                             ? euc_of(full_width(k) + char32_t(bit))
                                             : euc_of(full_width(k)) + euc_of(full_width(mark));
            EXPECT_EQ(to_dec(bytes({0x8E, k, 0x8E, mark, 0x0A})), expected + '\n');
            // A mark merges only into the kana right before it.
            EXPECT_EQ(to_dec(bytes({0x8E, k, 'a', 0x8E, mark, 0x0A})),
                      euc_of(full_width(k)) + 'a' + euc_of(full_width(mark)) + '\n');
        }
        // A kana at the very end of the text is still put out.
        EXPECT_EQ(to_dec(bytes({0x8E, k})), euc_of(full_width(k)));
    }
}

} // namespace
