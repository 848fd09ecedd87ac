// The output must not depend on how the library is driven: the whole text
// at once (ZUV_filter), the bounded call (ZUV_convert, with room and
// without), and the streaming core fed in blocks of several sizes, on every
// document of the corpus and for every output encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../util.h"
#include "simd/arch.h"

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

// Block patterns for the stream: single bytes, 2047 and 2048, the hold
// buffer's size and one past it, and a mixture.
const std::vector<std::vector<size_t>> BLOCKS = {
    {1}, {2047}, {2048}, {8192}, {8193}, {3, 1, 700, 2049, 5, 9000, 64},
};

class Drivers : public testing::TestWithParam<const char *> {};

TEST_P(Drivers, SameOutputEveryWay) {
    const char *out_name = GetParam();
    if (documents().empty()) GTEST_SKIP() << "no corpus at " << ZUV_CORPUS;
    test::reset_sequences();
    for (const document &d : documents()) {
        SCOPED_TRACE(d.path);
        const test::result whole = test::filter_exact(d.text, out_name, d.in_name, d.extended);
        ASSERT_NE(whole.code, -1) << "ZUV_filter's NUL is not where ZUV_convert's length says";

        const test::result bounded = test::convert(d.text, out_name, d.in_name, d.extended);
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
            ASSERT_TRUE(test::stream(d.text, out_name, d.in_name, d.extended, blocks) == whole);
        }
        // Random splits, rooms near the least, and a text that is fed again
        // where the stream asks.
        std::mt19937 rng(unsigned(d.text.size()));
        std::vector<size_t> blocks, rooms;
        for (int i = 0; i < 16; ++i) {
            blocks.push_back(1 + rng() % (i % 2 ? 100 : 20000));
            rooms.push_back(ZUV_STREAM_MIN_ROOM + rng() % 5000);
        }
        ASSERT_TRUE(test::stream(d.text, out_name, d.in_name, d.extended, blocks, ZUV_STREAM_REREAD,
                                 0, rooms) == whole);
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

namespace {

// Texts past 64 KiB, cut at and around multiples of it and of the piece
// limit: the sized and the NUL-terminated readers, the check and the
// stream must all end the text at the same place.
TEST(Drivers, LongTextsEndAlike) {
    std::string big;
    for (int i = 0; big.size() < 3 * 65536; ++i) {
        // Lines of varying length, now and then one past the piece limit.
        const int chars = (i % 17 == 0) ? 1100 : 3 + i % 60;
        for (int c = 0; c < chars; ++c) big += test::bytes({0xB0 + c % 0x40, 0xA1 + i % 0x5E});
        big += '\n';
    }
    test::reset_sequences();
    for (const size_t base : {size_t(2047), size_t(65536), size_t(131072)}) {
        for (size_t cut = base - 3; cut <= base + 3; ++cut) {
            SCOPED_TRACE(cut);
            const std::string text = big.substr(0, cut);
            for (const char *out_name : {"SJIS", "JIS"}) {
                const test::result whole = test::filter_exact(text, out_name, "AUTO", 0);
                ASSERT_NE(whole.code, -1);
                // Sized, in a block that ends right after the text.
                EXPECT_TRUE(test::convert(text, out_name, "AUTO", 0) == whole);
                // Sized past a terminator: the text ends there.
                for (const char end : {'\0', '\xFF'}) {
                    EXPECT_TRUE(test::convert(text + end + big.substr(cut, 5000), out_name, "AUTO",
                                              0) == whole);
                }
                EXPECT_TRUE(test::stream(text + '\xFF' + "tail", out_name, "AUTO", 0, {4093}) ==
                            whole);
            }
            EXPECT_EQ(ZUV_detect(text.data(), text.size(), 0), ZUV_check(text.c_str(), 0));
            EXPECT_EQ(ZUV_detect(big.data(), cut, 1), ZUV_check(text.c_str(), 1));
        }
    }
}

} // namespace

namespace {

// Every build of the decoder and the detector (portable, SSE2, AVX2) must
// give what the portable build gives, byte for byte: on the corpus, and on
// made-up texts that mix every kind of byte in runs that cross 16- and
// 32-byte blocks.
struct build {
    zuv::kernels was;
    explicit build(zuv::kernels k) : was(zuv::force_kernels(k)) {}
    ~build() { zuv::force_kernels(was); }
};

const char *const OUTPUTS[] = {"EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI", "JIS+H"};

// Texts of 1-300 bytes from pieces that each reading reacts to differently.
std::vector<std::string> mixed_texts() {
    const std::vector<std::string> pieces = {
        "a",        "text ",    "\n",       "\t",           "\x1b$B",   "\x1b(B",
        "\x1b(J",   "\x1b(I",   "\x1b$(D",  "\x0e",         "\x0f",     "\x1b",
        "\xb0\xa1", "\xa4\xa2", "\x8e\xb1", "\x8f\xb0\xa1", "\x88\x9f", "\x82\xa0",
        "\xe0\x40", "\xb1",     "\xdf",     "\x80",         "\xa0",     "\xfe\xfe",
        "\x81\x7f", "\xb0\x41", "0!",       "~~",           "\x7f"};
    // Mostly one or two kinds, so that whole blocks of one kind occur.
    return test::piece_texts(pieces, {12345, 1500, 300, pieces.size(), pieces.size(), 16, 7, 5});
}

TEST(Builds, EveryBuildAgrees) {
    test::reset_sequences();
    std::vector<std::pair<std::string, const char *>> texts; // text, input name
    for (const document &d : documents()) texts.push_back({d.text, d.in_name});
    for (const std::string &t : mixed_texts())
        for (const char *in : {"AUTO", "SJIS", "JIS", "JIS8", "DEC"}) texts.push_back({t, in});
    std::vector<zuv::kernels> others;
    for (const zuv::kernels k : {zuv::kernels::sse2, zuv::kernels::avx2}) {
        build b(k);
        if (zuv::active_kernels() == k) others.push_back(k);
    }
    if (others.empty()) GTEST_SKIP() << "only the portable build runs here";
    for (const auto &[text, in_name] : texts) {
        for (const int extended : {0, 1}) {
            int check;
            std::vector<test::result> want;
            {
                build p(zuv::kernels::portable);
                check = ZUV_check(text.c_str(), extended);
                for (const char *out : OUTPUTS)
                    want.push_back(test::filter_exact(text, out, in_name, extended));
            }
            for (const zuv::kernels k : others) {
                build b(k);
                ASSERT_EQ(ZUV_check(text.c_str(), extended), check)
                    << int(k) << ": " << test::hex(text);
                for (size_t o = 0; o < std::size(OUTPUTS); ++o)
                    ASSERT_TRUE(test::filter_exact(text, OUTPUTS[o], in_name, extended) == want[o])
                        << "build " << int(k) << ", " << OUTPUTS[o] << " from " << in_name
                        << " extended " << extended << ": " << test::hex(text.substr(0, 200));
            }
        }
    }
}

} // namespace
