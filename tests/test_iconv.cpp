// Cross-check against the system's iconv for every JIS X 0208 character it
// knows: the Shift_JIS and ISO-2022-JP forms must agree byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

namespace {

std::string convert_opt(const std::string &in, const char *to, const char *from, int profile,
                        int unmapped) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.profile = profile;
    o.unmapped = unmapped;
    std::string out(11 * in.size() + 16, '\0');
    size_t len = 0;
    ZUV_convert_opt(out.data(), out.size(), &len, to, in.data(), in.size(), from, &o, nullptr);
    out.resize(std::min(len, out.size()));
    return out;
}

} // namespace

// iconv's names read every document of the corpus as iconv reads them,
// with the profile whose cells match iconv's table (src/unicode/README.md
// lists where they differ: none of it is in these documents).
TEST(Iconv, IconvNamesReadTheCorpusAsIconv) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(ZUV_CORPUS) / "docs";
    if (!fs::exists(docs)) GTEST_SKIP() << "no corpus at " << docs;
    const struct {
        const char *folder, *name;
        int profile;
        const char *differs; // a cell where iconv's table differs, or null
    } rows[] = {
        {"SHIFT_JIS", "SJIS-WIN", ZUV_PROFILE_WHATWG, nullptr},
        {"SHIFT_JIS", "SJIS-OPEN", ZUV_PROFILE_WHATWG, nullptr},
        {"EUC-JP", "UJIS", ZUV_PROFILE_JIS, "\x8f\xa2\xb7"},
        {"EUC-JP", "EUCJP-MS", ZUV_PROFILE_WHATWG, "\x8f\xa2\xc3"},
        {"ISO-2022-JP", "ISO2022JP", ZUV_PROFILE_JIS, nullptr},
    };
    size_t seen = 0;
    for (const auto &r : rows) {
        for (const auto &e : fs::directory_iterator(docs / r.folder)) {
            const std::string text = test::slurp(e.path().string());
            std::string want;
            if (!iconv_string("UTF-8", r.name, text, want)) continue; // cells iconv lacks
            if (r.differs && text.find(r.differs) != std::string::npos) continue;
            EXPECT_TRUE(convert_opt(text, "UTF-8", r.name, r.profile, ZUV_UNMAPPED_ERROR) == want)
                << r.name << " " << e.path();
            ++seen;
        }
    }
    EXPECT_GT(seen, 10u);
}

// Dropping is iconv's //IGNORE (its -c): invalid input and characters the
// output lacks are left out alike.
TEST(Iconv, DropIsIgnore) {
    const struct {
        const char *from, *to;
        int profile;
        std::string in;
    } rows[] = {
        {"CP932", "UTF-8", ZUV_PROFILE_WHATWG, "x\x81\xfdy\x82\xa0\x81 z\n"},
        {"EUC-JP", "UTF-8", ZUV_PROFILE_JIS, "x\xa4\xa2\xa4z\n"},
        {"UTF-8", "EUC-JP", ZUV_PROFILE_JIS, "x\xe2\x91\xa0x\xf0\x9f\x98\x80y\xc0z\n"},
        {"UTF-8", "SHIFT_JIS", ZUV_PROFILE_JIS, "\xe3\x81\x82\xf0\x9f\x98\x80\xe3\x81\x84\n"},
    };
    for (const auto &r : rows) {
        std::string want;
        const std::string to = std::string(r.to) + "//IGNORE";
        iconv_string(to.c_str(), r.from, r.in, want); // false: it left something out
        EXPECT_EQ(hex(convert_opt(r.in, r.to, r.from, r.profile, ZUV_UNMAPPED_DROP)), hex(want))
            << r.from << " to " << r.to;
    }
}
