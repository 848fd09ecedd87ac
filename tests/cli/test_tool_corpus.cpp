// The zuv command on the corpus: its conversions and checks equal the
// library's, with each document its own text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tool.h"
#include "zuv.h"

namespace fs = std::filesystem;
using namespace zuv_cli;

namespace {

struct folder {
    const char *name;
    const char *family; // the -f name for texts of this folder
};
const folder FOLDERS[] = {
    {"EUC-JP", "EUC"},      {"SHIFT_JIS", "SJIS"},    {"SHIFT_JIS-UDC", "SJIS"},
    {"ISO-2022-JP", "JIS"}, {"JIS7-SOSI", "JIS"},     {"JIS-ESCI", "JISI"},
    {"JIS8", "JIS8"},       {"ISO-2022-JP-1", "JIS"}, {"DEC", "DEC"}};

// Option sets for the corpus runs; `from_family` adds -f with the folder's
// name.  The extended codes are the tool's default; -X turns them off.
struct option_set {
    const char *name;
    int x, k, s;
    bool from_family;
};
const option_set OPTION_SETS[] = {
    {"plain", 1, 0, 0, false},
    {"no_extended", 0, 0, 0, false},
    {"no_kana_substitute", 1, 1, 1, false},
    {"from_family", 1, 0, 0, true},
};
void PrintTo(const option_set &o, std::ostream *os) {
    *os << o.name;
}
const std::string OUTPUTS[] = {"EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI"};

class Corpus : public Tool,
               public ::testing::WithParamInterface<std::tuple<std::string, option_set>> {};

// All documents of a folder in one run: each is its own text, and -v names
// the code of each.
TEST_P(Corpus, ConversionEqualsFilter) {
    NEED_CORPUS();
    const auto &[to, o] = GetParam();
    for (const folder &f : FOLDERS) {
        const std::vector<std::string> files = documents(f.name);
        // --replace: the JIS X 0212 documents have characters Shift_JIS
        // cannot hold, which the tool would otherwise tell of.
        std::vector<std::string> args{"-v", "--replace=geta", "-t", to};
        if (!o.x) args.push_back("-X");
        if (o.k) args.push_back("-k");
        if (o.s) args.push_back("-s");
        if (o.from_family) args.insert(args.end(), {"-f", f.family});
        args.insert(args.end(), files.begin(), files.end());
        const run_result r = run(args);
        ASSERT_EQ(r.status, 0) << f.name << ": " << r.err;
        size_t at = 0;
        std::string want_err;
        for (const std::string &file : files) {
            const converted want = tool_output(read_file(file), library_output(to),
                                               o.from_family ? f.family : "AUTO", o.x, o.k, o.s);
            ASSERT_TRUE(r.out.compare(at, want.out.size(), want.out) == 0)
                << file << " to " << to << " differs";
            at += want.out.size();
            want_err += file + ": " + code_name(want.code) + invalid_note(want) + "\n";
        }
        EXPECT_EQ(at, r.out.size()) << f.name;
        EXPECT_EQ(r.err, want_err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, Corpus, ::testing::Combine(::testing::ValuesIn(OUTPUTS), ::testing::ValuesIn(OPTION_SETS)),
    [](const auto &info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param).name; });

// --check says what a conversion with the same options takes each text to
// be; --quick-check gives the library's check.
struct check_set {
    const char *name;
    int x;
    bool quick;
};
void PrintTo(const check_set &c, std::ostream *os) {
    *os << c.name;
}
class CorpusCheck : public Tool, public ::testing::WithParamInterface<check_set> {};

TEST_P(CorpusCheck, EqualsConversionOrCheck) {
    NEED_CORPUS();
    const check_set c = GetParam();
    for (const folder &f : FOLDERS) {
        const std::vector<std::string> files = documents(f.name);
        std::vector<std::string> args{"--check"};
        if (!c.x) args.push_back("-X");
        if (c.quick) args.push_back("--quick-check");
        args.insert(args.end(), files.begin(), files.end());
        const run_result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string want;
        for (const std::string &file : files) {
            const std::string text = read_file(file);
            // A check reads into UTF-8, its output dropped.
            const converted read = tool_output(text, "UTF-8", "AUTO", c.x);
            want += file + ": " + code_name(c.quick ? ZUV_check(text.c_str(), c.x) : read.code) +
                    (c.quick ? "" : invalid_note(read)) + "\n";
        }
        EXPECT_EQ(r.out, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, CorpusCheck,
                         ::testing::Values(check_set{"x", 1, false}, check_set{"no_x", 0, false},
                                           check_set{"quick_x", 1, true},
                                           check_set{"quick_no_x", 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
