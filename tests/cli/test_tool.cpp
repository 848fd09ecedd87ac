// The zuv command run as a program: its conversions and checks against the
// library on the corpus, and its messages and exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../iconv_ref.h"
#include "tool.h"
#include "zuv.h"

namespace fs = std::filesystem;
using namespace zuv_cli;

namespace {

// The names the tool reports: the standard ones, and zuv's (--short-names).
const char *code_name(int code) {
    switch (code) {
    case CODE_ASCII: return "ASCII";
    case CODE_JIS: return "ISO-2022-JP";
    case CODE_EUC: return "EUC-JP";
    case CODE_DEC: return "DEC";
    case CODE_SJIS: return "SHIFT_JIS";
    case CODE_JIS8: return "ISO-2022-JP-JIS8";
    case CODE_UNKNOWN: return "UNKNOWN";
    case CODE_UTF8: return "UTF-8";
    }
    return "?";
}
const char *short_name(int code) {
    switch (code) {
    case CODE_ASCII: return "ASCII";
    case CODE_JIS: return "JIS";
    case CODE_EUC: return "EUC";
    case CODE_DEC: return "DEC";
    case CODE_SJIS: return "SJIS";
    case CODE_JIS8: return "JIS8";
    case CODE_UNKNOWN: return "UNKNOWN";
    case CODE_UTF8: return "UTF-8";
    }
    return "?";
}

// What -v and --check add on the invalid sequences of a legacy reading.
std::string invalid_note(const converted &c) {
    if (!c.replaced) return "";
    if (c.replaced == 1) return " (1 invalid sequence, at offset " + std::to_string(c.first) + ")";
    return " (" + std::to_string(c.replaced) + " invalid sequences, the first at offset " +
           std::to_string(c.first) + ")";
}

// The library's name for a tool's output name: a bare JIS family name means
// the tool's default sequences, ESC $ B and ESC ( B.
std::string library_output(const std::string &to) {
    return (to == "JIS" || to == "JIS8" || to == "JISI") ? to + "BB" : to;
}

// ---- the corpus ----

struct folder {
    const char *name;
    const char *family; // the -f name for texts of this folder
};
const folder FOLDERS[] = {
    {"EUC-JP", "EUC"},      {"SHIFT_JIS", "SJIS"},    {"SHIFT_JIS-UDC", "SJIS"},
    {"ISO-2022-JP", "JIS"}, {"JIS7-SOSI", "JIS"},     {"JIS-ESCI", "JISI"},
    {"JIS8", "JIS8"},       {"ISO-2022-JP-1", "JIS"}, {"DEC", "DEC"}};

std::vector<std::string> documents(const char *folder) {
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(fs::path(ZUV_CORPUS) / "docs" / folder))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The corpus's 1 MB file of dense text in `encoding`; where the corpus has no
// big/ folder (tests/corpus), the folder's documents one after another,
// repeated to the same size.
std::string big_text(const char *encoding) {
    const fs::path big =
        fs::path(ZUV_CORPUS) / "big" / ("dense-1M." + std::string(encoding) + ".txt");
    if (fs::exists(big)) return read_file(big);
    std::string docs, text;
    for (const std::string &file : documents(encoding)) docs += read_file(file);
    while (!docs.empty() && text.size() < 1000000) text += docs;
    return text;
}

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

// ---- names ----

struct name_case {
    const char *option, *given, *library;
};
const name_case NAMES[] = {
    {"-t", "sjis", "SJIS"},
    {"-t", "Euc", "EUC"},
    {"-t", "jisbb", nullptr},
    {"-t", "JIS@H", "JIS@H"},
    {"-t", "jis8@B", "JIS8@B"},
    {"-t", "JISI+J", "JISI+J"},
    {"-t", "JIS8@j", nullptr},
    {"-t", "JISB", nullptr},
    {"-t", "JISBBB", nullptr},
    {"-t", "EUCBB", nullptr},
    {"-t", "AUTO", nullptr},
    {"-t", "JISX", nullptr},
    {"-f", "euc", "AUTO"},
    {"-f", "auto", "AUTO"},
    {"-f", "Sjis", "SJIS"},
    {"-f", "jis8", "JIS8"},
    {"-f", "JISBB", nullptr},
    {"-f", "UTF-32", nullptr},
    // The labels other software uses, handed over as given: as input each
    // reads exactly its encoding.
    {"-t", "Shift_JIS", "SJIS"},
    {"-t", "cp932", "SJIS"},
    {"-t", "Windows-31J", "SJIS"},
    {"-t", "EUC-JP", "EUC"},
    // RFC 1468 has no half-width kana: they are written full-width.
    {"-t", "ISO-2022-JP", "ISO-2022-JP"},
    {"-t", "csISO2022JP", "ISO-2022-JP"},
    {"-t", "CP50220", "ISO-2022-JP"},
    {"-t", "CP50221", "JISIBB"},
    {"-t", "CP50222", "JISBB"},
    {"-f", "SHIFT-JIS", "SHIFT-JIS"},
    {"-f", "MS932", "MS932"},
    {"-f", "eucJP", "eucJP"},
    {"-f", "ISO-2022-JP", "ISO-2022-JP"},
    // Every label, as input and as output.
    {"-t", "SHIFT-JIS", "SJIS"},
    {"-t", "csShiftJIS", "SJIS"},
    {"-t", "MS_Kanji", "SJIS"},
    {"-t", "ms932", "SJIS"},
    {"-t", "x-sjis", "SJIS"},
    {"-f", "Shift_JIS", "Shift_JIS"},
    {"-f", "csshiftjis", "csshiftjis"},
    {"-f", "ms_kanji", "ms_kanji"},
    {"-f", "CP932", "CP932"},
    {"-f", "WINDOWS-31J", "WINDOWS-31J"},
    {"-f", "X-SJIS", "X-SJIS"},
    {"-t", "eucJP", "EUC"},
    {"-t", "x-euc-jp", "EUC"},
    {"-t", "csEUCPkdFmtJapanese", "EUC"},
    {"-f", "EUC-JP", "EUC-JP"},
    {"-f", "X-EUC-JP", "X-EUC-JP"},
    {"-f", "cseucpkdfmtjapanese", "cseucpkdfmtjapanese"},
    {"-f", "csISO2022JP", "csISO2022JP"},
    {"-t", "utf8", "UTF-8"},
    {"-t", "Unicode-1-1-UTF-8", "UTF-8"},
    {"-t", "unicode11utf8", "UTF-8"},
    {"-t", "UNICODE20UTF8", "UTF-8"},
    {"-t", "x-unicode20utf8", "UTF-8"},
    {"-t", "utf16be", "UTF-16BE"},
    {"-t", "UTF-16", "UTF-16"},
    {"-t", "JIS", "JISBB"},
};

TEST_F(Tool, EncodingNames) {
    // EUC text with kana and a JIS X 0212 character, so that every output
    // choice shows in the bytes; Shift_JIS text that each input name reads
    // differently.
    const std::string euc = "b\xB0\xA1\x8E\xB1\x8F\xB0\xA1\n", sjis = "a\x88\x9F\xB1\n";
    for (const name_case &c : NAMES) {
        const bool to = c.option[1] == 't';
        const run_result r = to ? run({"--replace=geta", "-t", c.given}, euc)
                                : run({"--replace=geta", "-f", c.given}, sjis);
        if (!c.library) {
            EXPECT_EQ(r.status, 2) << c.given;
            EXPECT_EQ(r.out, "") << c.given;
            const std::string want = std::string("zuv: unknown ") + (to ? "output" : "input") +
                                     " encoding '" + c.given + "'; valid names";
            EXPECT_EQ(r.err.substr(0, want.size()), want) << c.given;
            continue;
        }
        const converted want =
            to ? tool_output(euc, c.library, "AUTO", 1) : tool_output(sjis, "EUC", c.library, 1);
        EXPECT_EQ(r.status, 0) << c.given << ": " << r.err;
        EXPECT_EQ(r.out, want.out) << c.given;
    }
}

// The message on an unknown name lists each name of the library's table that
// goes that way, once and in its order, and the tool takes every name it
// lists.
TEST_F(Tool, UnknownNameListsEveryValidName) {
    write_file(dir / "a.txt", "abc\n"); // valid in every encoding
    for (const bool output : {false, true}) {
        const char *option = output ? "-t" : "-f";
        std::vector<std::string> want; // "[xy]": may carry a pair of sequence characters
        unsigned roles = 0;
        for (size_t i = 0; const char *name = ZUV_name_at(i, &roles); ++i)
            if (roles & (output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT))
                want.push_back(std::string(name) +
                               (output && (roles & ZUV_NAME_PAIR) ? "[xy]" : ""));
        for (const char *name : {"EUC", "SJIS", "UTF-8", "Shift_JIS", "CP932", "EUC-JP", "eucJP",
                                 "ISO-2022-JP", "x-unicode20utf8"})
            EXPECT_NE(std::find(want.begin(), want.end(), name), want.end()) << name;
        EXPECT_EQ(std::find(want.begin(), want.end(), "AUTO") != want.end(), !output);
        EXPECT_EQ(std::find(want.begin(), want.end(), "JIS[xy]") != want.end(), output);
        const run_result r = run({option, "NOPE"});
        EXPECT_EQ(r.status, 2);
        const std::string lead = "valid names, in either case: ";
        const size_t at = r.err.find(lead);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string list =
            r.err.substr(at + lead.size(), r.err.find_first_of(";\n", at) - at - lead.size());
        std::vector<std::string> listed;
        for (size_t from = 0; from <= list.size();) {
            const size_t comma = std::min(list.find(", ", from), list.size());
            listed.push_back(list.substr(from, comma - from));
            from = comma + 2;
        }
        EXPECT_EQ(listed, want) << option;
        std::set<std::string> once;
        for (const std::string &name : listed) {
            std::string up;
            for (const char c : name) up += char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(once.insert(up).second) << name << " listed twice";
        }
        for (std::string name : listed) {
            if (name.ends_with("[xy]")) name.replace(name.size() - 4, 4, "@H");
            // Read as UTF-16, its bytes are characters no legacy form has.
            const run_result ok = run({"--replace=geta", option, name, "a.txt"});
            EXPECT_EQ(ok.status, 0) << option << " " << name << ": " << ok.err;
        }
    }
}

// Arguments in messages: bytes outside printable ASCII, the backslash and the
// quote escaped, whatever the message.
TEST_F(Tool, MessagesEscapeArguments) {
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"-t", "SJIS\x1b[2J"}, "'SJIS\\x1B[2J'"},
        {{"-f", "a\tb\nc\\'"}, "'a\\x09b\\x0Ac\\\\\\''"},
        {{"--profile=jis\x7f"}, "'jis\\x7F'"},
        {{"--replace", "geta\xe3\x81\x82"}, "'geta\\xE3\\x81\\x82'"},
        {{"--from\r=x"}, "'--from\\x0D=x'"},
        {{"-x\x01"}, "'-\\x01'"},
    };
    for (const auto &c : cases) {
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.shown;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        for (const char ch : r.err)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << c.shown << ": " << int(ch);
    }
}

// ---- errors and early ends ----

struct error_case {
    const char *name;
    std::vector<std::string> args;
    std::string input; // standard input
    int status;
    std::string out; // standard output
    std::string err; // the first line on standard error
};

const error_case ERRORS[] = {
    {"missing_file",
     {"missing.txt", "good.txt"},
     "",
     2,
     GOOD,
     "zuv: cannot open 'missing.txt': No such file or directory"},
    {"folder",
     {"good.txt", ".", "good.txt"},
     "",
     2,
     GOOD + GOOD,
     "zuv: cannot read '.': Is a directory"},
    {"nul",
     {"-", "good.txt"},
     std::string("ab\n\xB0\xA1\0cd", 8),
     1,
     "ab\n\xB0\xA1" + GOOD,
     "zuv: -: text ends at offset 5 with a NUL byte; the rest is not read"},
    {"ff",
     {"-t", "JIS", "-"},
     "abc\xFF\xB0\xA1",
     1,
     "abc",
     "zuv: -: text ends at offset 3 with a 0xFF byte; the rest is not read"},
    {"check_nul",
     {"-c", "-"},
     std::string("ab\0\x88\x9F", 5),
     1,
     "-: ASCII\n",
     "zuv: -: text ends at offset 2 with a NUL byte; the rest is not read"},
    // The library's check stops once nothing fits: the NUL after is not read.
    {"check_stops_first",
     {"-c", "--quick-check", "-X", "-"},
     std::string("\x80\x80\n\0", 4),
     0,
     "-: UNKNOWN\n",
     ""},
    // A conversion reads on, and with the extended codes C1 bytes are EUC
    // (which have no character in Unicode: the check reads into UTF-8).
    {"check_reads_on",
     {"-c", "-"},
     std::string("\x80\x80\n\0", 4),
     1,
     "-: EUC-JP (2 invalid sequences, the first at offset 0)\n",
     "zuv: -: text ends at offset 3 with a NUL byte; the rest is not read"},
    {"quick_with_from",
     {"-c", "--quick-check", "-f", "SJIS"},
     "",
     2,
     "",
     "zuv: --quick-check takes no option but -x or --no-extended"},
    {"check_missing",
     {"-c", "missing.txt", "good.txt"},
     "",
     2,
     "good.txt: EUC-JP\n",
     "zuv: cannot open 'missing.txt': No such file or directory"},
    {"unknown_option", {"--form=SJIS"}, "", 2, "", "zuv: unknown option '--form=SJIS'"},
    {"unknown_short", {"-xq"}, "", 2, "", "zuv: unknown option '-q'"},
    {"no_argument", {"good.txt", "-t"}, "", 2, "", "zuv: option '-t' needs an argument"},
    {"flag_with_value", {"--extended=1"}, "", 2, "", "zuv: option '--extended' takes no argument"},
    // --short-names names reports, which only --check and -v print.
    {"short_names_alone",
     {"--short-names", "good.txt"},
     "",
     2,
     "",
     "zuv: --short-names goes with --check or --verbose"},
    {"short_names_converting",
     {"-t", "SJIS", "--short-names", "-o", "out.txt", "good.txt"},
     "",
     2,
     "",
     "zuv: --short-names goes with --check or --verbose"},
    {"check_with_to",
     {"-c", "-t", "SJIS"},
     "",
     2,
     "",
     "zuv: --check takes no option but -f, -k, -x and the naming options"},
    {"output_device",
     {"-o", "/dev/full", "good.txt"},
     "",
     2,
     "",
     "zuv: write error on '/dev/full': No space left on device"},
    {"no_folder",
     {"-o", "nowhere/x.txt", "good.txt"},
     "",
     2,
     "",
     "zuv: cannot create a file beside 'nowhere/x.txt': No such file or directory"},
};

TEST_F(Tool, Errors) {
    write_file(dir / "good.txt", GOOD);
    for (const error_case &c : ERRORS) {
        const run_result r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.name;
    }
}

TEST_F(Tool, WriteErrorOnStandardOutput) {
    NEED_CORPUS();
    write_file(dir / "big.txt", big_text("EUC-JP"));
    const run_result r = run({"big.txt", "big.txt"}, "", "/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zuv: write error on standard output: No space left on device\n");
}

// ---- -o ----

struct output_case {
    const char *name;
    std::vector<std::string> args;
    int status;
    bool replaced; // f.txt holds the conversion of its old content
    std::string err;
};

const output_case OUTPUT_CASES[] = {
    {"onto_input", {"-t", "SJIS", "-o", "f.txt", "f.txt"}, 0, true, ""},
    {"long_option", {"-tSJIS", "--output=f.txt", "f.txt"}, 0, true, ""},
    {"failed_input",
     {"-t", "SJIS", "-o", "f.txt", "f.txt", "missing.txt"},
     2,
     false,
     "zuv: cannot open 'missing.txt': No such file or directory\nzuv: 'f.txt' left as it was\n"},
    {"cut_input",
     {"-t", "SJIS", "-o", "f.txt", "f.txt", "-"},
     1,
     true,
     "zuv: -: text ends at offset 1 with a NUL byte; the rest is not read\n"},
};

TEST_F(Tool, OutputFile) {
    NEED_CORPUS();
    const std::string text = read_file(std::string(ZUV_CORPUS) + "/docs/EUC-JP/html-017.txt");
    for (const output_case &c : OUTPUT_CASES) {
        write_file(dir / "f.txt", text);
        fs::permissions(dir / "f.txt", fs::perms(0640));
        const run_result r = run(c.args, std::string("a\0b", 3));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        const std::string want =
            c.replaced ? filter(text, "SJIS").out + (c.status ? "a" : "") : text;
        EXPECT_TRUE(read_file(dir / "f.txt") == want) << c.name;
        EXPECT_EQ(fs::status(dir / "f.txt").permissions(), fs::perms(0640)) << c.name;
        EXPECT_EQ(entries(), std::set<std::string>{"f.txt"}) << c.name;
    }
}

// An input converted onto itself is replaced only by the conversion of all
// of it: not when a NUL or 0xFF ended it early (also inside a line held
// undecided and read twice), a character stopped it, or the output could not
// hold a character.
TEST_F(Tool, OutputOntoCutInput) {
    std::string held;
    while (held.size() < 70000) held += "\xa4\xa2"; // EUC-JP and Shift_JIS alike
    const struct {
        const char *what;
        std::string text;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"a NUL",
         std::string("ab\n\0cd\n", 7),
         {},
         "text ends at offset 3 with a NUL byte; the rest is not read"},
        {"a NUL after a long undecided line",
         held + std::string("\0 precious\n", 11),
         {"-t", "SJIS"},
         "text ends at offset 70000 with a NUL byte; the rest is not read"},
        {"JIS X 0212 into Shift_JIS",
         "abc \x8f\xd0\xa1\n",
         {"-t", "SJIS"},
         "1 characters of JIS X 0212 have no form in Shift_JIS"},
        {"an emoji into Shift_JIS",
         "abc \xf0\x9f\x98\x80\n",
         {"-f", "UTF-8", "-t", "SJIS"},
         "the character at offset 4 cannot be written in SJIS"},
    };
    for (const auto &c : cases) {
        write_file(dir / "f.txt", c.text);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "f.txt", "f.txt"});
        const run_result r = run(args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("zuv: f.txt: " + c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("zuv: 'f.txt' is an input that was not converted whole\n"
                             "zuv: 'f.txt' left as it was\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(dir / "f.txt"), c.text) << c.what;
        EXPECT_EQ(entries(), std::set<std::string>{"f.txt"}) << c.what;
    }
}

// UTF-8 is told on all of a file: 9 KiB of valid UTF-8 and then a line of
// EUC-JP read as EUC-JP from the file, while a pipe decides on the first
// 8 KiB; --no-utf8 leaves UTF-8 out of detection.
TEST_F(Tool, Utf8IsToldOnTheWholeFile) {
    std::string utf8;
    while (utf8.size() < 9000) utf8 += "\xe6\x97\xa5\xe6\x9c\xac\n";
    const std::string text = utf8 + "\xc6\xfc\xcb\xdc\n";
    write_file(dir / "t.txt", text);
    // As the library reads the whole text, with the tool's defaults.
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = 1;
    const int code = ZUV_detect_opt(text.data(), text.size(), &o);
    ASSERT_NE(code, CODE_UTF8);
    std::vector<char> whole(3 * text.size() + 1);
    size_t len = 0;
    ZUV_convert_opt(whole.data(), whole.size(), &len, "UTF-8", text.data(), text.size(), "AUTO", &o,
                    nullptr);
    const std::string told = run({"-c", "t.txt"}).out;
    EXPECT_EQ(told.rfind(std::string("t.txt: ") + ZUV_code_name(code, 1) + " (", 0), 0u) << told;
    const run_result file = run({"-t", "UTF-8", "--replace=geta", "t.txt"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(file.out == std::string(whole.data(), len));
    const run_result pipe = run({"-t", "UTF-8", "--replace=geta"}, text);
    EXPECT_TRUE(pipe.out.compare(0, utf8.size(), utf8) == 0); // UTF-8 on its start
    write_file(dir / "u.txt", utf8);
    EXPECT_EQ(run({"-c", "u.txt"}).out, "u.txt: UTF-8\n");
    EXPECT_NE(run({"-c", "--no-utf8", "u.txt"}).out, "u.txt: UTF-8\n");
    EXPECT_EQ(run({"-c", "--quick-check", "--no-utf8", "u.txt"}).status, 2);
}

// A line longer than the stream gathers, EUC-JP and Shift_JIS alike, that a
// NUL or 0xFF ends: from a file (read twice), from a pipe (held) and into a
// new file, the same output up to the byte, and the same report.
TEST_F(Tool, LongUndecidedLineEndedByATerminator) {
    std::string line;
    while (line.size() < 65538) line += "\xa4\xa2";
    for (const char end : {'\0', '\xff'}) {
        const std::string text = line + end + "tail\n";
        write_file(dir / "f.txt", text);
        const std::string want = filter(line, "SJIS").out;
        const std::string told = std::string("zuv: f.txt: text ends at offset 65538 with a ") +
                                 (end ? "0xFF" : "NUL") + " byte; the rest is not read\n";
        const run_result file = run({"-t", "SJIS", "f.txt"});
        EXPECT_EQ(file.status, 1);
        EXPECT_TRUE(file.out == want) << file.out.size() << " bytes, want " << want.size();
        EXPECT_EQ(file.err, told);
        const run_result pipe = run({"-t", "SJIS"}, text);
        EXPECT_TRUE(pipe.out == want) << pipe.out.size() << " bytes, want " << want.size();
        EXPECT_EQ(run({"-t", "SJIS", "-o", "new.txt", "f.txt"}).status, 1);
        EXPECT_TRUE(read_file(dir / "new.txt") == want);
        EXPECT_EQ(run({"-c", "f.txt"}).out, "f.txt: EUC-JP\n");
        EXPECT_EQ(run({"-v", "-t", "SJIS", "f.txt"}).err, told + "f.txt: EUC-JP\n");
        EXPECT_EQ(run({"-c", "--quick-check", "f.txt"}).out, "f.txt: EUC-JP\n"); // kana alone
    }
}

TEST_F(Tool, OutputNewFile) {
    write_file(dir / "good.txt", GOOD);
    EXPECT_EQ(run({"-o", "new.txt", "good.txt"}).status, 0);
    EXPECT_EQ(read_file(dir / "new.txt"), GOOD);
    EXPECT_EQ(fs::status(dir / "new.txt").permissions(), fs::perms(0644)); // umask 022
    // A failed run leaves no file behind.
    const run_result r = run({"-o", "none.txt", "missing.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(entries(), (std::set<std::string>{"good.txt", "new.txt"}));
}

// ---- several texts ----

TEST_F(Tool, EachFileIsItsOwnText) {
    NEED_CORPUS();
    // Alone, each would be detected differently from the text before it
    // (without the extended codes, under which the Shift_JIS kanji below
    // would also be EUC with C1 bytes).
    const std::string sjis = "\x88\x9F\n", euc = "\xB0\xA1\n", jis = "\x1B$B0!\x1B(B\n";
    const std::string big = big_text("SHIFT_JIS");
    write_file(dir / "a.txt", sjis);
    write_file(dir / "b.txt", euc);
    write_file(dir / "c.txt", jis);
    struct {
        std::vector<std::string> args;
        std::string input, out, err;
    } cases[] = {
        {{"-X", "-v", "a.txt", "b.txt", "-", "c.txt"},
         big,
         filter(sjis, "EUC").out + euc + filter(big, "EUC").out + filter(jis, "EUC").out,
         "a.txt: SHIFT_JIS\nb.txt: EUC-JP\n-: SHIFT_JIS\nc.txt: ISO-2022-JP\n"},
        {{"-X", "-v", "-t", "SJIS"}, euc, filter(euc, "SJIS").out, "-: EUC-JP\n"},
        {{"-X", "-v", "--", "-"}, sjis, filter(sjis, "EUC").out, "-: SHIFT_JIS\n"},
        {{"-X", "-c", "a.txt", "-", "c.txt"},
         euc,
         "a.txt: SHIFT_JIS\n-: EUC-JP\nc.txt: ISO-2022-JP\n",
         ""},
    };
    for (const auto &c : cases) {
        const run_result r = run(c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.args[2];
        EXPECT_TRUE(r.out == c.out)
            << c.args[2] << ": " << r.out.size() << " bytes, want " << c.out.size();
        EXPECT_EQ(r.err, c.err);
    }
}

// ---- large texts, read ahead and written behind ----

// EUC text of lines of all lengths, some longer than a line buffer, with CR
// LF now and then; no two blocks of it are alike, so that a block put out of
// order, lost or overwritten shows in the output.
std::string varied_text(size_t bytes) {
    std::mt19937 rng(2024);
    std::string s;
    while (s.size() < bytes) {
        const unsigned kind = rng() % 16;
        const size_t chars = kind == 0 ? 2000 + rng() % 5000 : rng() % 120;
        for (size_t i = 0; i < chars; ++i) {
            const unsigned c = rng() % 8;
            if (c < 4) {
                s += char('a' + rng() % 26);
            } else if (c < 7) {
                s += char(0xB0 + rng() % 0x18);
                s += char(0xA1 + rng() % 0x5E);
            } else {
                s += '\x8E';
                s += char(0xA1 + rng() % 0x3F);
            }
        }
        s += kind == 1 ? "\r\n" : "\n";
    }
    return s;
}

constexpr size_t BIG = 5 * 1024 * 1024 + 333; // many blocks, not a whole number of them
const std::string KANJI = "\xB0\xA1";

std::string repeat(const std::string &s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

// Where standard input was left: the file offset a run shared with the test.
off_t offset_of(int fd) {
    return lseek(fd, 0, SEEK_CUR);
}

TEST_F(Tool, LargeTextEqualsFilter) {
    const std::string text = varied_text(BIG);
    write_file(dir / "big.txt", text);
    const int in = open((dir / "big.txt").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    for (const char *to : {"EUC", "SJIS", "JIS"}) {
        const std::string want = filter(text, library_output(to)).out;
        struct {
            const char *how;
            std::vector<std::string> args;
            bool from_file_on_stdin, from_pipe;
            int copies;
        } cases[] = {
            {"file", {"-X", "-t", to, "big.txt"}, false, false, 1},
            {"stdin_file", {"-X", "-t", to}, true, false, 1},
            {"pipe", {"-X", "-t", to}, false, true, 1},
            {"twice", {"-X", "-t", to, "big.txt", "big.txt"}, false, false, 2},
        };
        for (const auto &c : cases) {
            lseek(in, 0, SEEK_SET);
            run_setup setup;
            setup.in_fd = c.from_file_on_stdin ? in : -1;
            const run_result r = run(c.args, c.from_pipe ? text : "", setup);
            EXPECT_EQ(r.status, 0) << to << " " << c.how << ": " << r.err;
            EXPECT_EQ(r.err, "") << to << " " << c.how;
            const std::string w = c.copies == 2 ? want + want : want;
            EXPECT_TRUE(r.out == w)
                << to << " " << c.how << ": " << r.out.size() << " bytes, want " << w.size();
        }
    }
    close(in);
}

// A NUL or 0xFF far into a file, next to the edges of 256 KiB blocks and
// away from them: the text is converted up to it, the messages come in
// order, and the next file is a text of its own.
TEST_F(Tool, LargeTextEndsEarly) {
    const std::string text = varied_text(BIG);
    write_file(dir / "good.txt", GOOD);
    const struct {
        size_t at;
        char byte;
    } cases[] = {{3 * 262144 - 1, '\0'},
                 {3 * 262144, '\xFF'},
                 {4 * 262144 + 1, '\0'},
                 {3456789, '\xFF'},
                 {BIG - 1, '\0'}};
    for (const auto &c : cases) {
        std::string cut = text;
        cut[c.at] = c.byte;
        write_file(dir / "cut.txt", cut);
        const run_result r = run({"-X", "-v", "-t", "SJIS", "cut.txt", "good.txt"});
        EXPECT_EQ(r.status, 1) << c.at;
        EXPECT_EQ(r.err, "zuv: cut.txt: text ends at offset " + std::to_string(c.at) + " with a " +
                             (c.byte ? "0xFF" : "NUL") +
                             " byte; the rest is not read\ncut.txt: EUC-JP\ngood.txt: EUC-JP\n")
            << c.at;
        const std::string want =
            filter(text.substr(0, c.at), "SJIS").out + filter(GOOD, "SJIS").out;
        EXPECT_TRUE(r.out == want)
            << c.at << ": " << r.out.size() << " bytes, want " << want.size();
    }
}

// Reading ahead takes no more of standard input than reading a block at a
// time would, when a text ends early or the output fails: each run below
// reads one block, and leaves the rest for whatever reads next.  Messages
// come as each block's output is written: output that fails before the
// text's end hides the end, and an end before any output was let out comes
// before the failure.
TEST_F(Tool, StandardInputNotReadFarAhead) {
    const std::string text = varied_text(BIG);
    // Lines let out at once, being EUC only, and lines held back, being EUC
    // or Shift_JIS kana.
    const std::string let_out = repeat("\xB0\xFE\n", 33) + "\n";
    const std::string held = repeat(KANJI + "\n", 33) + "\n";
    const std::string ends =
        "zuv: -: text ends at offset 100 with a NUL byte; the rest is not read\n";
    const std::string full = "zuv: write error on standard output: No space left on device\n";
    const struct {
        const char *name;
        std::string head; // put over the start of the text
        size_t nul_at;    // 0: none
        const char *out_path;
        int status;
        std::string err;
    } cases[] = {
        {"nul", "", 100, nullptr, 1, ends},
        {"full", "", 0, "/dev/full", 2, full},
        {"full_before_nul", let_out, 100, "/dev/full", 2, full},
        {"nul_before_full", held, 100, "/dev/full", 2, ends + full},
    };
    off_t block = 0;
    for (const auto &c : cases) {
        std::string t = text;
        t.replace(0, c.head.size(), c.head);
        if (c.nul_at) t[c.nul_at] = '\0';
        write_file(dir / "in.txt", t);
        const int in = open((dir / "in.txt").c_str(), O_RDONLY);
        ASSERT_GE(in, 0);
        run_setup setup;
        setup.in_fd = in;
        setup.out_path = c.out_path;
        const run_result r = run({"-"}, "", setup);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        const off_t at = offset_of(in);
        close(in);
        if (!block) {
            EXPECT_GT(at, 100);
            EXPECT_LT(at, 1 << 20);
            block = at;
        }
        EXPECT_EQ(at, block) << c.name;
    }
}

// Output that cannot be written is told at once, not when more input comes:
// here none comes, the pipe staying open (the alarm ends a run that waits).
TEST_F(Tool, WriteErrorWhileInputWaits) {
    run_setup setup;
    setup.out_path = "/dev/full";
    setup.input_stays_open = true;
    setup.prepare = [] { alarm(30); };
    const run_result r = run({}, repeat("\xB0\xFE\n", 100), setup);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zuv: write error on standard output: No space left on device\n");
}

// Files the run writes may not grow past 1 MiB.
void limit_file_size() {
    const rlimit r{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &r);
}

// Output that fails part way: the file size limit with its signal ignored,
// a pipe closed by its reader with SIGPIPE ignored and not, and -o, whose
// temporary file goes when the signal ends the run.  Each run ends, with one
// message at most, and what got out is the start of the conversion.
TEST_F(Tool, WriteErrorPartWay) {
    const std::string text = varied_text(BIG);
    write_file(dir / "big.txt", text);
    const std::string want = filter(text, "SJIS").out;
    {
        run_setup setup;
        const std::string path = (dir / "out.txt").string();
        setup.out_path = path.c_str();
        setup.prepare = [] {
            limit_file_size();
            signal(SIGXFSZ, SIG_IGN);
        };
        const run_result r = run({"-t", "SJIS", "big.txt", "big.txt"}, "", setup);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "zuv: write error on standard output: File too large\n");
        const std::string got = read_file(path);
        EXPECT_EQ(got.size(), size_t(1) << 20);
        EXPECT_TRUE(want.compare(0, got.size(), got) == 0) << "the output is not a prefix";
        fs::remove(path);
    }
    for (const bool ignore : {true, false}) {
        const std::string fifo = (dir / "fifo").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string head;
        std::thread reader([&] {
            const int fd = open(fifo.c_str(), O_RDONLY);
            char buf[4096];
            while (head.size() < 65536) {
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, size_t(n));
            }
            close(fd);
        });
        run_setup setup;
        setup.out_path = fifo.c_str();
        if (ignore) setup.prepare = [] { signal(SIGPIPE, SIG_IGN); };
        const run_result r = run({"-t", "SJIS", "big.txt"}, "", setup);
        reader.join();
        EXPECT_EQ(r.status, ignore ? 2 : 128 + SIGPIPE);
        EXPECT_EQ(r.err, ignore ? "zuv: write error on standard output: Broken pipe\n" : "");
        EXPECT_TRUE(want.compare(0, head.size(), head) == 0) << "the output is not a prefix";
        fs::remove(fifo);
    }
    {
        write_file(dir / "f.txt", GOOD);
        run_setup setup;
        setup.prepare = limit_file_size;
        const run_result r = run({"-t", "SJIS", "-o", "f.txt", "big.txt"}, "", setup);
        EXPECT_EQ(r.status, 128 + SIGXFSZ);
        EXPECT_EQ(read_file(dir / "f.txt"), GOOD);
        EXPECT_EQ(entries(), (std::set<std::string>{"big.txt", "f.txt"}));
    }
}

// ---- help, version, list ----

// The long options a text names: "--" and lower-case words joined by "-".
std::set<std::string> long_options(const std::string &text) {
    std::set<std::string> s;
    auto word = [&](size_t i) {
        while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') ++i;
        return i;
    };
    for (size_t at = 0; (at = text.find("--", at)) != std::string::npos;) {
        size_t end = word(at + 2);
        while (end > at + 2 && end + 1 < text.size() && text[end] == '-' && word(end + 1) > end + 1)
            end = word(end + 1);
        if (end > at + 2) s.insert(text.substr(at, end - at));
        at = end > at + 2 ? end : at + 2;
    }
    return s;
}

TEST_F(Tool, HelpMatchesManPage) {
    const run_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: zuv ", 0), 0u);
    // roff writes a dash as \-.
    std::string man;
    for (char c : read_file(ZUV_MAN_PAGE))
        if (c != '\\') man += c;
    const std::set<std::string> help = long_options(r.out);
    EXPECT_TRUE(help.count("--from") && help.count("--no-kana"));
    EXPECT_EQ(help, long_options(man));
}

// The synopses of --help, the man page and the README name every option
// that has no short form (the others show theirs).
TEST_F(Tool, SynopsesNameEveryLongOnlyOption) {
    const std::string help = run({"--help"}).out;
    std::set<std::string> long_only;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("      --", 0) == 0)
            long_only.insert(line.substr(6, line.find_first_of("= ", 6) - 6));
    EXPECT_TRUE(long_only.count("--replace") && long_only.count("--profile") &&
                long_only.count("--short-names"));
    auto between = [](const std::string &text, const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? "" : text.substr(at, text.find(to, at + from.size()) - at);
    };
    std::string man; // roff writes a dash as \-
    for (char c : read_file(ZUV_MAN_PAGE))
        if (c != '\\') man += c;
    const std::string readme = read_file(ZUV_README);
    const struct {
        const char *what;
        std::string synopsis;
    } synopses[] = {
        {"--help", help.substr(0, help.find("\nConvert "))},
        {"zuv.1", between(man, ".SH SYNOPSIS", ".SH DESCRIPTION")},
        {"README.md", between(readme, "```\nzuv ", "```")},
    };
    for (const auto &s : synopses) {
        EXPECT_NE(s.synopsis, "") << s.what;
        for (const std::string &option : long_only)
            EXPECT_NE(s.synopsis.find(option), std::string::npos) << s.what << ": " << option;
    }
}

TEST_F(Tool, VersionAndList) {
    EXPECT_EQ(run({"--version"}).out, "zuv " ZUV_VERSION "\n");
    const run_result r = run({"-l"});
    EXPECT_EQ(r.status, 0);
    for (const char *name : {"AUTO", "EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI"})
        EXPECT_NE(r.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
}

} // namespace

// A line of 1 MiB of kanji that only its end tells from EUC: from a file
// it is read twice, from a pipe held, and either way converted as the
// library converts the whole text.  A line too long to hold from a pipe is
// decided on its first 64 MiB, and the tool says so.
TEST_F(Tool, OneLongLine) {
    std::string line;
    while (line.size() < (1u << 20)) line += "\xb0\xa1\xa4\xa2";
    line += "\x88\x9f\n";
    write_file(dir / "line.txt", line);
    const std::string want = filter(line, "EUC").out;
    ASSERT_EQ(want.substr(0, 4), "\x8e\xb0\x8e\xa1"); // read as Shift_JIS kana
    for (const bool from_pipe : {false, true}) {
        // Without the extended codes, under which the kana would also be DEC.
        const run_result r =
            from_pipe ? run({"-X", "-t", "EUC"}, line) : run({"-X", "-t", "EUC", "line.txt"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == want) << (from_pipe ? "pipe" : "file") << ": " << r.out.size();
    }
    std::string huge;
    while (huge.size() < (65u << 20)) huge += "\xb0\xa1\xa4\xa2";
    huge += "\x88\x9f\n";
    const run_result r = run({"-X", "-t", "EUC"}, "ab\n" + huge);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zuv: -: the line at offset 3 is too long to hold: its encoding was decided "
                     "at offset 67108867, on its first 67108864 bytes\n");
    EXPECT_EQ(r.out.substr(3, 4), "\xb0\xa1\xa4\xa2"); // decided as EUC on its start
}

// Reports name encodings as iconv and uchardet users pass them on, or in
// zuv's own names; --check and -v agree.
TEST_F(Tool, ReportNames) {
    const struct {
        std::string text;
        int code;
        const char *check = ""; // what --check adds: the reading's invalid sequences
    } texts[] = {{"abc\n", CODE_ASCII},
                 {"\xc6\xfc\xcb\xdc\n", CODE_EUC},
                 {"\x93\xfa\x96\x7b\n", CODE_SJIS},
                 {"\x1b$BF|\x1b(B\n", CODE_JIS},
                 {"\xa0\xa0\n", CODE_UNKNOWN, " (2 invalid sequences, the first at offset 0)"}};
    for (const auto &t : texts) {
        write_file(dir / "t.txt", t.text);
        for (const bool own : {false, true}) {
            std::vector<std::string> check{"-c", "t.txt"}, verbose{"-v", "t.txt"};
            if (own) {
                check.push_back("--short-names");
                verbose.push_back("--short-names");
            }
            const std::string want =
                std::string("t.txt: ") + (own ? short_name(t.code) : code_name(t.code)) + "\n";
            EXPECT_EQ(run(check).out, want.substr(0, want.size() - 1) + t.check + "\n");
            const run_result v = run(verbose);
            if (t.code != CODE_UNKNOWN) {
                EXPECT_EQ(v.err, want);
            }
        }
    }
}

// JIS output as other software reads it: ESC ( B back to ASCII, so a
// backslash or tilde after kanji stays itself, and the single-byte set at
// the end of each text, also one that ends inside kanji or kana.
TEST_F(Tool, JisOutputReadsBackThroughIconv) {
    const std::string texts[] = {"\xc6\xfc\\\xcb\xdc~\n", "a\\b\xc6\xfc~", "\xc6\xfc\xcb\xdc",
                                 "x\xc6\xfc\n\xcb\xdc"};
    for (const std::string &euc : texts) {
        write_file(dir / "t.txt", euc);
        for (const char *to : {"JIS", "ISO-2022-JP"}) {
            const run_result r = run({"-t", to, "t.txt"});
            ASSERT_EQ(r.status, 0) << r.err;
            std::string back;
            ASSERT_TRUE(test::iconv_string("EUC-JP", "ISO-2022-JP", r.out, back)) << to;
            EXPECT_EQ(back, euc) << to;
            // Ending in kanji, the output ends with the return to ASCII.
            if (euc.back() & 0x80) {
                EXPECT_EQ(r.out.substr(r.out.size() - 3), "\x1b(B") << to;
            }
        }
    }
    // Kana at the end of SO/SI output: SI comes last.
    write_file(dir / "k.txt", "\x8e\xb1");
    EXPECT_EQ(run({"-t", "JIS", "k.txt"}).out, "\x0e\x31\x0f");
}

TEST_F(Tool, CheckOnAFolderTellsNothingOfIt) {
    write_file(dir / "good.txt", GOOD);
    fs::create_directory(dir / "sub");
    const run_result r = run({"-c", "sub", "good.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "good.txt: EUC-JP\n");
    EXPECT_EQ(r.err, "zuv: cannot read 'sub': Is a directory\n");
}

// UTF-8 files are told and read as UTF-8, never as SJIS or EUC; legacy text
// is read into UTF-8 with -t UTF-8; a character without a form in the output
// stops the text as iconv stops, unless --replace says how to write it.
TEST_F(Tool, Utf8) {
    const std::string euc = "\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xca\xb8\xbe\xcf\n";
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87"
                             "\xe7\xab\xa0\n"; // the same text
    std::string long_utf8;
    while (long_utf8.size() < 300000) long_utf8 += "line " + utf8;
    const struct {
        const char *name;
        std::string text;
    } files[] = {{"short", utf8},
                 {"long", long_utf8},
                 {"latin", "caf\xc3\xa9 na\xc3\xafve\n"},
                 {"bom", "\xef\xbb\xbf" + utf8}};
    for (const auto &f : files) {
        write_file(dir / "u.txt", f.text);
        EXPECT_EQ(run({"-c", "u.txt"}).out, "u.txt: UTF-8\n") << f.name;
        const run_result r = run({"-v", "--replace=geta", "-t", "UTF-8", "u.txt"});
        EXPECT_EQ(r.status, 0) << f.name << ": " << r.err;
        const std::string body = f.text.rfind("\xef\xbb\xbf", 0) == 0 ? f.text.substr(3) : f.text;
        EXPECT_TRUE(r.out == body) << f.name; // UTF-8 to UTF-8 keeps it, but for the BOM
        EXPECT_EQ(r.err.substr(0, 13), "u.txt: UTF-8\n") << f.name;
    }
    // Legacy text into UTF-8, and back.
    write_file(dir / "e.txt", euc);
    EXPECT_EQ(run({"-t", "UTF-8", "e.txt"}).out, utf8);
    write_file(dir / "u.txt", utf8);
    EXPECT_EQ(run({"-t", "EUC-JP", "u.txt"}).out, euc);
    EXPECT_EQ(run({"-f", "utf8", "-t", "SJIS", "u.txt"}).out,
              "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\xcd\n");
    // A character EUC-JP cannot hold.
    write_file(dir / "x.txt", "a\xf0\x9f\x98\x80"
                              "b\n");
    const run_result stop = run({"-t", "EUC", "x.txt"});
    EXPECT_EQ(stop.status, 1);
    EXPECT_EQ(stop.out, "a");
    EXPECT_EQ(stop.err, "zuv: x.txt: the character at offset 1 cannot be written in EUC (--replace "
                        "writes a replacement)\n");
    const struct {
        const char *mode, *out;
    } modes[] = {{"geta", "a\xa2\xae"
                          "b\n"},
                 {"question", "a?b\n"},
                 {"ncr", "a&#128512;b\n"}};
    for (const auto &m : modes) {
        const run_result r = run({"--replace", m.mode, "-t", "EUC", "x.txt"});
        EXPECT_EQ(r.status, 0) << m.mode;
        EXPECT_EQ(r.out, m.out) << m.mode;
    }
    // Dropping, as iconv -c, or by iconv's suffix; an invalid sequence too.
    for (std::vector<std::string> drop : {std::vector<std::string>{"--drop", "-t", "EUC"},
                                          {"--replace=drop", "-t", "EUC"},
                                          {"-t", "EUC-JP//IGNORE"},
                                          {"-t", "ujis//ignore"}}) {
        drop.insert(drop.end(), {"-f", "UTF-8"});
        const run_result r = run(drop, "a\xf0\x9f\x98\x80\xc0z\n");
        EXPECT_EQ(r.status, 0) << drop[0];
        EXPECT_EQ(r.out, "az\n") << drop[0];
    }
    EXPECT_EQ(run({"-t", "EUC-JP//TRANSLIT"}, "a\xf0\x9f\x98\x80z\n").out, "a\xa2\xaez\n");
    // ASCII: every character above U+007F stops, as in iconv -t ASCII, or
    // is written as ? (the geta mark is no ASCII) or &#N;.
    const run_result ascii = run({"-t", "US-ASCII", "x.txt"});
    EXPECT_EQ(ascii.status, 1);
    EXPECT_EQ(ascii.err, "zuv: x.txt: the character at offset 1 cannot be written in US-ASCII "
                         "(--replace writes a replacement)\n");
    EXPECT_EQ(run({"-t", "ASCII//TRANSLIT", "x.txt"}).out, "a?b\n");
    EXPECT_EQ(run({"-t", "ASCII", "--replace=ncr", "x.txt"}).out, "a&#128512;b\n");
    // The JIS X 0213 forms are not built, and say so.
    for (const char *name : {"ISO-2022-JP-3", "euc-jisx0213"}) {
        const run_result r = run({"-f", name}, "a\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("is not built"), std::string::npos) << name;
    }
    EXPECT_EQ(run({"-t", "JIS//IGNORE", "-f", "UTF-8//IGNORE"}, "a\xe3\x81\x82\xc0z\n").out,
              "a\x1b$B$\"\x1b(Bz\n");
    // The profiles part at the wave dash: U+301C in jis, U+FF5E in whatwg.
    write_file(dir / "w.txt", "\xa1\xc1\n");
    EXPECT_EQ(run({"-t", "UTF-8", "w.txt"}).out, "\xef\xbd\x9e\n");
    EXPECT_EQ(run({"--profile=jis", "-t", "UTF-8", "w.txt"}).out, "\xe3\x80\x9c\n");
    EXPECT_EQ(run({"--profile=x", "w.txt"}).status, 2);
    // From UTF-8 both profiles take the other's code point of that cell;
    // --strict-mapping keeps the standard encoder, which stops there.
    for (const char *profile : {"--profile=whatwg", "--profile=jis"}) {
        EXPECT_EQ(run({profile, "-f", "UTF-8", "-t", "EUC"}, "\xe3\x80\x9c\xef\xbd\x9e\n").out,
                  "\xa1\xc1\xa1\xc1\n")
            << profile;
        EXPECT_EQ(run({profile, "--strict-mapping", "-f", "UTF-8", "-t", "EUC"},
                      "\xe3\x80\x9c\xef\xbd\x9e\n")
                      .status,
                  1)
            << profile;
    }
}

// A JIS X 0212 character past Shift_JIS's user-defined area is told as
// unconvertible (FC FC is written, exit status 1), unless -s or --replace.
TEST_F(Tool, SupplementaryCharacterShiftJisCannotHold) {
    write_file(dir / "x.txt", "a\x8f\xe9\xa1\n");
    const run_result r = run({"-t", "SJIS", "x.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a\xfc\xfc\n");
    EXPECT_NE(r.err.find("no form in Shift_JIS"), std::string::npos) << r.err;
    EXPECT_EQ(run({"-s", "-t", "SJIS", "x.txt"}).status, 0);
    const run_result kept = run({"--replace=geta", "-t", "SJIS", "x.txt"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.out, "a\xfc\xfc\n");
}

// A label names one encoding exactly: read without detection, each invalid
// sequence one replacement with --replace, without it the end of the text
// (exit status 1) and a message that says so, told apart from a character
// the output cannot hold.  zuv's own names keep their rules.  From a pipe
// and from a file alike, also far into the text.
TEST_F(Tool, ExactInputNames) {
    const std::string tokumei = "\xc6\xbf\xcc\xbe\n";         // in EUC-JP; valid UTF-8 too
    const std::string nihongo = "\xc6\xfc\xcb\xdc\xb8\xec\n"; // in EUC-JP
    const std::string u_tokumei = "\xe5\x8c\xbf\xe5\x90\x8d\n",
                      u_nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n";
    const std::string stray = "\x93\xfa\xfd\x96\x7b\n"; // Shift_JIS, FD after the first kanji
    std::string far;                                    // 300000 bytes of UTF-8
    while (far.size() < 300000) far += "\xe3\x81\x82";
    const std::string stop = " (--replace writes a replacement)\n";
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string text;
        int status;
        std::string out, err; // err: "FILE" stands for the input's name
    } cases[] = {
        {"euc_jp",
         {"-f", "EUC-JP", "-t", "UTF-8"},
         tokumei + nihongo,
         0,
         u_tokumei + u_nihongo,
         ""},
        {"euc_jp_all_utf8_alike", {"-f", "eucjp", "-t", "UTF-8"}, tokumei, 0, u_tokumei, ""},
        // EUC is AUTO, which takes a text valid as UTF-8 to be UTF-8.
        {"euc_detects", {"-f", "EUC", "-t", "UTF-8"}, tokumei, 0, tokumei, ""},
        {"replaced_into_utf8",
         {"--replace=geta", "-f", "Shift_JIS", "-t", "UTF-8"},
         stray,
         0,
         "\xe6\x97\xa5\xef\xbf\xbd\xe6\x9c\xac\n",
         ""},
        {"replaced_into_euc",
         {"--replace=geta", "-f", "Shift_JIS", "-t", "EUC"},
         stray,
         0,
         "\xc6\xfc\xa2\xae\xcb\xdc\n",
         ""},
        {"question",
         {"--replace=question", "-f", "ms932", "-t", "EUC-JP"},
         stray,
         0,
         "\xc6\xfc?\xcb\xdc\n",
         ""},
        {"stop_into_utf8",
         {"-f", "Shift_JIS", "-t", "UTF-8"},
         stray,
         1,
         "\xe6\x97\xa5",
         "zuv: FILE: invalid Shift_JIS sequence at offset 2" + stop},
        {"stop_into_euc",
         {"-f", "CP932", "-t", "EUC"},
         stray,
         1,
         "\xc6\xfc",
         "zuv: FILE: invalid CP932 sequence at offset 2" + stop},
        {"iso_2022_jp_8_bit",
         {"-f", "ISO-2022-JP"},
         "\x1b$BF|\x1b(B\xb0\n",
         1,
         "\xc6\xfc",
         "zuv: FILE: invalid ISO-2022-JP sequence at offset 8" + stop},
        // zuv's JIS passes 8-bit bytes through.
        {"jis_8_bit", {"-f", "JIS"}, "\x1b$BF|\x1b(B\xb0\n", 0, "\xc6\xfc\xb0\n", ""},
        // Legacy text into UTF-8: a cell Unicode has no character for.
        {"detected_into_utf8",
         {"-t", "UTF-8"},
         "\xc6\xfc\xa9\xa1\n",
         1,
         "\xe6\x97\xa5",
         "zuv: FILE: invalid EUC-JP sequence at offset 2" + stop},
        {"utf8_invalid",
         {"-f", "UTF-8", "-t", "SJIS"},
         "ab\xed\xa0\x80\n",
         1,
         "ab",
         "zuv: FILE: invalid UTF-8 sequence at offset 2" + stop},
        {"utf8_cut_short",
         {"-f", "UTF-8", "-t", "JIS"},
         "ab\xf0\x9f\x98",
         1,
         "ab",
         "zuv: FILE: invalid UTF-8 sequence at offset 2" + stop},
        {"utf8_unmappable",
         {"-f", "UTF-8", "-t", "SJIS"},
         "ab\xf0\x9f\x98\x80\n",
         1,
         "ab",
         "zuv: FILE: the character at offset 2 cannot be written in SJIS" + stop},
        {"utf8_unmappable_far",
         {"-t", "Shift_JIS"},
         far + "\xf0\x9f\x98\x80\n",
         1,
         filter(far, "SJIS", "UTF-8").out,
         "zuv: FILE: the character at offset 300000 cannot be written in Shift_JIS" + stop},
        // Across the end of a pipe's 64 KiB, where a read is likely to end.
        {"utf8_unmappable_across_reads",
         {"-f", "UTF-8", "-t", "EUC"},
         std::string(65534, 'a') + "\xf0\x9f\x98\x80\n",
         1,
         std::string(65534, 'a'),
         "zuv: FILE: the character at offset 65534 cannot be written in EUC" + stop},
        {"utf8_invalid_far",
         {"-f", "utf8", "-t", "EUC"},
         far + "\xe3\x81\n",
         1,
         filter(far, "EUC", "UTF-8").out,
         "zuv: FILE: invalid UTF-8 sequence at offset 300000" + stop},
    };
    for (const auto &c : cases) {
        write_file(dir / "t.txt", c.text);
        for (const char *name : {"-", "t.txt"}) {
            std::vector<std::string> args = c.args;
            args.push_back(name);
            const run_result r = run(args, name[0] == '-' ? c.text : "");
            std::string err = c.err;
            if (const size_t at = err.find("FILE"); at != std::string::npos)
                err.replace(at, 4, name);
            EXPECT_EQ(r.status, c.status) << c.name << " " << name;
            EXPECT_TRUE(r.out == c.out) << c.name << " " << name << ": " << r.out.size();
            EXPECT_EQ(r.err, err) << c.name << " " << name;
        }
    }
}

// -v and --check tell how many invalid sequences a reading had and where
// the first was, only when there were some (a check reads into UTF-8, where
// only invalid sequences are replaced); -v without --replace tells nothing
// more than the stop.
TEST_F(Tool, ReplacementReports) {
    std::string far;
    while (far.size() < 300000) far += "\x82\xa0"; // Shift_JIS
    const std::string two = "\x93\xfa\xfd\x96\x7b\n" + far + "\xfd\n", one = "\x93\xfa\xfd\n",
                      none = "\x93\xfa\x96\x7b\n";
    const std::string at_2 = "t.txt: SHIFT_JIS (2 invalid sequences, the first at offset 2)\n";
    // UTF-8 with a character Shift_JIS lacks at 2, an invalid sequence at 7.
    const std::string utf8 = "ab\xf0\x9f\x98\x80 \xe3\x81\n";
    const struct {
        std::vector<std::string> args;
        std::string text;
        int status;
        std::string report; // on standard output for --check, on standard error for -v
    } cases[] = {
        {{"-c", "-f", "Shift_JIS"}, two, 0, at_2},
        {{"-c", "-f", "Shift_JIS", "--short-names"},
         two,
         0,
         "t.txt: SJIS (2 invalid sequences, the first at offset 2)\n"},
        {{"-c", "-f", "Shift_JIS"}, one, 0, "t.txt: SHIFT_JIS (1 invalid sequence, at offset 2)\n"},
        {{"-c", "-f", "Shift_JIS"}, none, 0, "t.txt: SHIFT_JIS\n"},
        {{"-c", "-f", "UTF-8"}, utf8, 0, "t.txt: UTF-8 (1 invalid sequence, at offset 7)\n"},
        {{"-v", "--replace=geta", "-f", "Shift_JIS", "-t", "EUC"}, two, 0, at_2},
        {{"-v", "--replace=ncr", "-f", "Shift_JIS", "-t", "UTF-8"}, two, 0, at_2},
        {{"-v", "-f", "Shift_JIS", "-t", "EUC"}, none, 0, "t.txt: SHIFT_JIS\n"},
        {{"-v", "-f", "Shift_JIS", "-t", "EUC"},
         two,
         1,
         "zuv: t.txt: invalid Shift_JIS sequence at offset 2 (--replace writes a "
         "replacement)\nt.txt: SHIFT_JIS\n"},
        // Into Shift_JIS both are replaced: characters, of either kind.
        {{"-v", "--replace=geta", "-f", "UTF-8", "-t", "SJIS"},
         utf8,
         0,
         "t.txt: UTF-8 (2 characters replaced, the first at offset 2)\n"},
    };
    for (const auto &c : cases) {
        write_file(dir / "t.txt", c.text);
        std::vector<std::string> args = c.args;
        args.push_back("t.txt");
        const run_result r = run(args);
        const bool check = c.args[0] == "-c";
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.report;
        EXPECT_EQ(check ? r.out : r.err, c.report);
        if (check) {
            EXPECT_EQ(r.err, "");
        }
    }
}

// --list: zuv's own names under their rules and the labels, each name of the
// library's table once where it goes, and the names reports give.
TEST_F(Tool, ListNamesEachNameOnce) {
    const run_result r = run({"--list"});
    ASSERT_EQ(r.status, 0);
    auto section = [&](const std::string &head) {
        const size_t at = r.out.find(head);
        if (at == std::string::npos) return std::string();
        const size_t body = r.out.find(":\n", at) + 2;
        size_t end = body;
        while (end < r.out.size() && r.out[end] == ' ') end = r.out.find('\n', end) + 1;
        return r.out.substr(body, end - body);
    };
    // How often `word` stands in the lines of `text`: as the first word of a
    // line, or as any.
    auto count = [](const std::string &text, const std::string &word, bool first_only) {
        int n = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            for (std::string w; words >> w;) {
                n += w == word;
                if (first_only) break;
            }
        }
        return n;
    };
    const std::string in = section("Input encodings"), out = section("Output encodings"),
                      labels = section("Labels");
    EXPECT_NE(in.find("  EUC     the same as AUTO"), std::string::npos) << in;
    EXPECT_NE(r.out.find("exactly the encoding it names"), std::string::npos) << r.out;
    unsigned roles = 0;
    for (size_t i = 0; const char *name = ZUV_name_at(i, &roles); ++i) {
        const bool own = roles & ZUV_NAME_OWN;
        // Own names start their line; labels stand in the lines of labels.
        EXPECT_EQ(count(in, name, true), own && (roles & ZUV_NAME_INPUT)) << name;
        EXPECT_EQ(count(out, name, true), own && (roles & ZUV_NAME_OUTPUT)) << name;
        EXPECT_EQ(count(labels, name, false), !own) << name;
    }
    for (const int code :
         {CODE_ASCII, CODE_JIS, CODE_EUC, CODE_DEC, CODE_SJIS, CODE_JIS8, CODE_UTF8, CODE_UNKNOWN})
        EXPECT_NE(r.out.find(std::string("\n  ") + code_name(code) + " "), std::string::npos)
            << code;
}

// UTF-16 by name and by byte order mark, through files and pipes alike, and
// NUL as a character of a text named exactly (as iconv converts it).
TEST_F(Tool, Utf16AndNul) {
    const std::string utf8 = "a\xc2\xa5\xe3\x81\x82\xf0\x9f\x98\x80\n";
    const std::string le = std::string("\xff\xfe"
                                       "a\0\xa5\0\x42\x30\x3d\xd8\x00\xde\n\0",
                                       14);
    write_file(dir / "le.txt", le);
    EXPECT_EQ(run({"-c", "le.txt"}).out, "le.txt: UTF-16LE\n");
    EXPECT_EQ(run({"-t", "UTF-8", "le.txt"}).out, utf8);
    EXPECT_EQ(run({"-t", "UTF-8"}, le).out, utf8); // a pipe
    EXPECT_EQ(run({"-f", "UTF-16", "-t", "UTF-8"}, le).out, utf8);
    EXPECT_EQ(run({"-f", "UTF-8", "-t", "UTF-16"}, utf8).out, le);
    EXPECT_EQ(run({"-f", "UTF-8", "-t", "utf-16be"}, "a\n").out, std::string("\0a\0\n", 4));
    const run_result odd = run({"-f", "UTF-16LE", "-t", "UTF-8"}, "a");
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.err, "zuv: -: invalid UTF-16LE sequence at offset 0 (--replace writes a "
                       "replacement)\n");
    EXPECT_EQ(run({"--replace=geta", "-f", "UTF-16LE", "-t", "UTF-8"}, std::string("a\0b", 3)).out,
              "a\xef\xbf\xbd");
    const std::string nul("a\0b", 3);
    for (const char *from : {"Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8", "UTF-16BE"}) {
        const std::string in = std::string(from) == "UTF-16BE" ? std::string("\0a\0\0\0b", 6) : nul;
        const run_result r = run({"-f", from, "-t", "UTF-8"}, in);
        EXPECT_EQ(r.status, 0) << from << ": " << r.err;
        EXPECT_TRUE(r.out == nul) << from;
    }
    // zuv's own names and detection keep NUL as the end of the text.
    EXPECT_EQ(run({"-f", "SJIS", "-t", "UTF-8"}, nul).out, "a");
}
