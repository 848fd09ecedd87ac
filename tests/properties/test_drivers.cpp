// The output must not depend on how the library is driven: the whole text
// at once (ZUV_filter), the bounded call (ZUV_convert, with room and
// without), and the streaming core fed in blocks of several sizes, on every
// document of the corpus and for every output encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "props.h"

namespace {

namespace fs = std::filesystem;

struct document {
    std::string path, text;
    const char *in_name;
    int extended;
};

// The documents, each with the input name and option that read it right:
// the supplementary plane needs the extended codes, DEC Kanji its name.
const std::vector<document> &documents() {
    static const std::vector<document> docs = [] {
        std::vector<document> v;
        const fs::path root = fs::path(ZUV_CORPUS) / "docs";
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return v;
        for (const auto &e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
            std::ifstream f(e.path(), std::ios::binary);
            document d{e.path().string(), std::string(std::istreambuf_iterator<char>(f), {}),
                       "AUTO", 0};
            const std::string folder = e.path().parent_path().filename().string();
            const std::string name = e.path().filename().string();
            if (folder == "DEC") d.in_name = "DEC";
            d.extended =
                folder == "DEC" || folder == "SHIFT_JIS-UDC" || name.rfind("x0212", 0) == 0;
            v.push_back(std::move(d));
        }
        std::sort(v.begin(), v.end(),
                  [](const document &a, const document &b) { return a.path < b.path; });
        return v;
    }();
    return docs;
}

// Block patterns for the stream: single bytes, the piece limit and one
// past it, the hold buffer's size and one past it, and a mixture.
const std::vector<std::vector<size_t>> BLOCKS = {
    {1}, {2047}, {2048}, {8192}, {8193}, {3, 1, 700, 2049, 5, 9000, 64},
};

class Drivers : public testing::TestWithParam<const char *> {};

TEST_P(Drivers, SameOutputEveryWay) {
    const char *out_name = GetParam();
    if (documents().empty()) GTEST_SKIP() << "no corpus at " << ZUV_CORPUS;
    props::reset_sequences();
    for (const document &d : documents()) {
        SCOPED_TRACE(d.path);
        const props::result whole = props::filter(d.text, out_name, d.in_name, d.extended);
        ASSERT_NE(whole.code, -1) << "ZUV_filter's NUL is not where ZUV_convert's length says";

        const props::result bounded = props::convert(d.text, out_name, d.in_name, d.extended);
        ASSERT_TRUE(bounded == whole);

        // Half the room: the first half of the output, and ZUV_E_SPACE.
        std::vector<char> half(whole.out.size() / 2 + 1);
        size_t len = 0;
        const int code = ZUV_convert(half.data(), half.size(), &len, out_name, d.text.data(),
                                     d.text.size(), d.in_name, d.extended, 0, 0);
        EXPECT_EQ(len, whole.out.size());
        EXPECT_EQ(code, whole.out.empty() ? whole.code : ZUV_E_SPACE);
        EXPECT_EQ(std::string(half.data()), whole.out.substr(0, half.size() - 1));

        for (const auto &blocks : BLOCKS) {
            SCOPED_TRACE(blocks.size() == 1 ? std::to_string(blocks[0]) : "mixed");
            ASSERT_TRUE(props::stream(d.text, out_name, d.in_name, d.extended, blocks) == whole);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Drivers,
                         testing::Values("EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI", "JIS+H",
                                         "JIS8@B", "JISI@H"),
                         [](const testing::TestParamInfo<const char *> &i) {
                             std::string s;
                             for (const char *p = i.param; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

} // namespace
