// The zuv command's messages and exit statuses: errors and early ends, the
// exact input names' stops on invalid sequences, and the reports of
// replacements.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool.h"
#include "zuv.h"

namespace fs = std::filesystem;
using namespace zuv_cli;

namespace {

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

struct exact_case {
    const char *name;
    std::vector<std::string> args;
    std::string text;
    int status;
    std::string out, err; // err: "FILE" stands for the input's name
};

std::vector<exact_case> exact_cases() {
    const std::string tokumei = "\xc6\xbf\xcc\xbe\n";         // in EUC-JP; valid UTF-8 too
    const std::string nihongo = "\xc6\xfc\xcb\xdc\xb8\xec\n"; // in EUC-JP
    const std::string u_tokumei = "\xe5\x8c\xbf\xe5\x90\x8d\n",
                      u_nihongo = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n";
    const std::string stray = "\x93\xfa\xfd\x96\x7b\n"; // Shift_JIS, FD after the first kanji
    std::string far;                                    // 300000 bytes of UTF-8
    while (far.size() < 300000) far += "\xe3\x81\x82";
    const std::string stop = " (--replace writes a replacement)\n";
    return {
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
}

// A label names one encoding exactly: read without detection, each invalid
// sequence one replacement with --replace, without it the end of the text
// (exit status 1) and a message that says so, told apart from a character
// the output cannot hold.  zuv's own names keep their rules.  From a pipe
// and from a file alike, also far into the text.
TEST_F(Tool, ExactInputNames) {
    for (const exact_case &c : exact_cases()) {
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
        {{"-v", "--replace=geta", "-f", "UTF-8", "-t", "SJIS"},
         "ab\xe2\x82\xac\n",
         0,
         "t.txt: UTF-8 (1 character replaced, at offset 2)\n"},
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

} // namespace
