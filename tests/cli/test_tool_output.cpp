// The zuv command's output: -o and in-place conversion, several texts in a
// run, --check on a folder, and JIS output as other software reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../iconv_ref.h"
#include "tool.h"
#include "zuv.h"

namespace fs = std::filesystem;
using namespace zuv_cli;

namespace {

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

TEST_F(Tool, CheckOnAFolderTellsNothingOfIt) {
    write_file(dir / "good.txt", GOOD);
    fs::create_directory(dir / "sub");
    const run_result r = run({"-c", "sub", "good.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "good.txt: EUC-JP\n");
    EXPECT_EQ(r.err, "zuv: cannot read 'sub': Is a directory\n");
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

} // namespace
