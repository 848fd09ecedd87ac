// Cross-check against the system's iconv for every JIS X 0208 character it
// knows: the Shift_JIS and ISO-2022-JP forms must agree byte for byte.
#include <gtest/gtest.h>

#include "iconv_ref.h"
#include "util.h"

using test::hex;
using test::iconv_string;

namespace {
struct cell {
    std::string euc, sjis;
};

// Every cell of rows 0x21-0x7E that iconv's EUC-JP decodes.
const std::vector<cell> &known_cells() {
    static const std::vector<cell> cells = [] {
        std::vector<cell> v;
        for (int r = 0x21; r <= 0x7E; ++r)
            for (int c = 0x21; c <= 0x7E; ++c) {
                const std::string euc{char(r | 0x80), char(c | 0x80)};
                std::string sjis;
                if (iconv_string("SHIFT_JIS", "EUC-JP", euc, sjis)) v.push_back({euc, sjis});
            }
        return v;
    }();
    return cells;
}
} // namespace

TEST(Iconv, EveryCellToShiftJis) {
    const auto &cells = known_cells();
    ASSERT_GT(cells.size(), 6000u); // iconv knows JIS X 0208
    for (const auto &c : cells) {
        const std::string line = c.euc + "\n";
        const auto to_sjis = test::filter(line, "SJIS", "AUTO");
        EXPECT_EQ(hex(to_sjis.out), hex(c.sjis + "\n")) << hex(c.euc);
        EXPECT_EQ(test::filter(to_sjis.out, "EUC", "SJIS").out, line) << hex(c.euc);
    }
}

TEST(Iconv, RowsToIso2022jp) {
    // One line per row, as iconv writes them: ESC $ B ... ESC ( B LF.
    std::string text;
    const auto &cells = known_cells();
    for (size_t i = 0; i < cells.size(); ++i) {
        text += cells[i].euc;
        if (i + 1 == cells.size() || cells[i + 1].euc[0] != cells[i].euc[0]) text += "\n";
    }
    std::string expected;
    ASSERT_TRUE(iconv_string("ISO-2022-JP", "EUC-JP", text, expected));
    const auto jis = test::filter(text, "JISBB", "AUTO");
    EXPECT_EQ(jis.code, 0x10);
    EXPECT_EQ(jis.out, expected);
    test::filter("", "JISBJ"); // back to the initial sequences
    EXPECT_EQ(test::filter(jis.out, "EUC", "JIS").out, text);
    EXPECT_EQ(test::filter(jis.out, "EUC", "AUTO").out, text);
}
