// A file converted in pieces on several threads (-j) gives what one thread
// gives: the same bytes, messages, -v report and exit status, whatever
// falls at a cut.  ZUV_PIECE_SIZE makes the pieces small, so that a small
// text has many cuts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tool.h"

namespace zuv_cli {
namespace {

// The piece size the next runs take, set in the child.
const char *piece_size = "1000";
void small_pieces() {
    setenv("ZUV_PIECE_SIZE", piece_size, 1);
}

// Lines of assorted lengths from a fixed seed, each ending in `eol`: ASCII
// words and the form's characters.
std::string lines(const std::vector<std::string> &chars, const std::string &eol, size_t n,
                  unsigned seed, size_t longest = 120) {
    std::mt19937 g(seed);
    std::string t;
    while (t.size() < n) {
        const size_t len = g() % longest;
        for (size_t i = 0; i < len; ++i)
            t += g() % 3 ? chars[g() % chars.size()] : std::string(1, char('a' + g() % 26));
        t += eol;
    }
    return t;
}

const std::vector<std::string> SJIS = {"\x88\x9F", "\x82\xA0", "\x83\x41", "\x8A\xBF", "\xB1"};
const std::vector<std::string> EUC = {"\xB0\xA1", "\xA4\xA2", "\xA5\xA2", "\x8E\xB1"};
const std::vector<std::string> UTF8 = {"\xE4\xBA\x9C", "\xE3\x81\x82", "\xEF\xBD\xB1"};

// JIS lines whose kanji runs may go on over the line end: the shift state
// crosses lines, and so cuts, unless an ESC ( B closes the run first.
std::string jis_across_lines(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string t;
    bool kanji = false;
    while (t.size() < n) {
        const unsigned r = g() % 8;
        if (r == 0) {
            t += kanji ? "\x1B(B" : "\x1B$B";
            kanji = !kanji;
        } else if (r == 1) {
            t += "\n";
        } else if (kanji) {
            t += char(0x30 + g() % 16);
            t += char(0x21 + g() % 90);
        } else {
            t += char('a' + g() % 26);
        }
    }
    return t + (kanji ? "\x1B(B\n" : "\n");
}

struct piece_case {
    const char *name;
    std::vector<std::string> args;
    std::string text;
};

std::vector<piece_case> cases() {
    const std::string sjis = lines(SJIS, "\n", 20000, 1);
    std::string bad = sjis; // invalid sequences near many cuts
    for (size_t i = 997; i < bad.size(); i += 1499) bad.insert(i, "\x81\x7F");
    std::string nul = sjis;
    nul[15000] = '\0';
    std::string long_line = lines(SJIS, "\n", 3000, 2);
    long_line += std::string(5000, 'x') + "\x88\x9F" + std::string(3000, 'y') + "\n";
    long_line += lines(SJIS, "\n", 3000, 3);
    // Past where a piece looks for a line end: one thread goes on from there.
    const std::string too_long = lines(SJIS, "\n", 3000, 19) + std::string(1200000, 'x') +
                                 "\x88\x9F\n" + lines(SJIS, "\n", 3000, 20);
    std::string late = std::string(6000, 'a') + "\n" + sjis; // settles after a 7-bit start
    std::string utf8_then_not = lines(UTF8, "\n", 20000, 4) + "\x88\x9F\n"; // not UTF-8
    std::string jis212 = lines(EUC, "\n", 8000, 5);
    for (size_t i = 500; i + 3 < jis212.size(); i += 2100) jis212.insert(i, "\x8F\xB0\xA1");
    return {
        {"lf", {"--replace=geta", "-t", "UTF-8"}, sjis},
        {"crlf", {"--replace=geta", "-t", "UTF-8"}, lines(SJIS, "\r\n", 20000, 6)},
        {"cr only", {"--replace=geta", "-t", "EUC"}, lines(SJIS, "\r", 20000, 7)},
        {"no newline", {"--replace=geta", "-t", "UTF-8"}, lines(SJIS, "", 20000, 8, 20000)},
        {"line longer than a piece", {"--replace=geta", "-t", "UTF-8"}, long_line},
        {"line longer than a piece may run", {"--replace=geta", "-t", "UTF-8"}, too_long},
        {"to JIS", {"--replace=geta", "-t", "JIS"}, sjis},
        {"to JIS kana as SO", {"--replace=geta", "-t", "JIS"}, lines(EUC, "\n", 20000, 9)},
        {"to DEC", {"--replace=geta", "-t", "DEC"}, lines(SJIS, "\n", 20000, 10)},
        {"EUC-JP", {"--replace=geta", "-t", "SJIS"}, lines(EUC, "\n", 20000, 11)},
        {"UTF-8 to Shift_JIS", {"--replace=geta", "-t", "SJIS"}, lines(UTF8, "\n", 20000, 12)},
        {"UTF-8 to the end but for its last line", {"--replace=geta", "-t", "EUC"}, utf8_then_not},
        {"JIS shift states across cuts",
         {"--replace=geta", "-f", "ISO-2022-JP", "-t", "UTF-8"},
         jis_across_lines(20000, 13)},
        {"JIS shift states across cuts, to EUC",
         {"--replace=geta", "-f", "ISO-2022-JP", "-t", "EUC"},
         jis_across_lines(20000, 14)},
        {"7-bit JIS read as AUTO: never settled",
         {"--replace=geta", "-t", "EUC"},
         jis_across_lines(20000, 17)},
        {"JIS to JIS",
         {"--replace=geta", "-f", "ISO-2022-JP", "-t", "JIS8"},
         jis_across_lines(20000, 15)},
        {"a 7-bit start", {"--replace=geta", "-t", "UTF-8"}, late},
        {"replacements", {"--replace=geta", "-t", "UTF-8"}, bad},
        {"replacements read exactly", {"--replace=question", "-f", "Shift_JIS", "-t", "EUC"}, bad},
        {"an error stops the text", {"-t", "UTF-8"}, bad},
        {"an error stops an exact reading", {"-f", "Shift_JIS", "-t", "EUC"}, bad},
        {"a NUL ends the text", {"-t", "UTF-8"}, nul},
        {"characters Shift_JIS loses", {"-t", "SJIS"}, jis212},
        {"characters Shift_JIS loses, replaced", {"--replace=geta", "-t", "SJIS"}, jis212},
    };
}

TEST_F(Tool, PiecesGiveWhatOneThreadGives) {
    for (const piece_case &c : cases()) {
        write_file(dir / "in.txt", c.text);
        std::vector<std::string> args = c.args;
        args.push_back("-v");
        args.push_back("in.txt");
        std::vector<std::string> one = args;
        one.insert(one.begin(), "-j1");
        const run_result want = run(one);
        for (const char *size : {"1", "700", "4096"}) {
            piece_size = size;
            run_setup setup;
            setup.prepare = small_pieces;
            for (int j = 2; j <= 8; ++j) {
                std::vector<std::string> many = args;
                many.insert(many.begin(), "-j" + std::to_string(j));
                const run_result got = run(many, "", setup);
                SCOPED_TRACE(std::string(c.name) + ", pieces of " + size + ", -j" +
                             std::to_string(j));
                EXPECT_EQ(got.status, want.status);
                EXPECT_TRUE(got.out == want.out) << "output differs";
                EXPECT_EQ(got.err, want.err);
            }
        }
    }
}

// ZUV_TRUNCATE_AT, set in the child with small pieces: the input is cut
// short to this many bytes (or made longer, with NULs) once the start of
// the text is read, before the pieces are cut ("settled") or once they are
// cut, before they are read ("cut").
const char *truncate_at = "0", *truncate_when = "cut";
void small_pieces_then_truncate() {
    setenv("ZUV_PIECE_SIZE", "700", 1);
    setenv("ZUV_TRUNCATE_AT", truncate_at, 1);
    setenv("ZUV_TRUNCATE_WHEN", truncate_when, 1);
}

// A file that changes size while it is read in pieces is converted as one
// thread reading it then converts it: up to its new end, which may fall
// within a character, or on to the NULs that lengthened it.  Nothing
// crashes, and -o is replaced or left as one thread leaves it.
TEST_F(Tool, PiecesOfAFileThatChangesSize) {
    const std::string text = lines(SJIS, "\n", 20000, 18);
    const size_t ends[] = {1500, 5000, 9001, 9002, 14999, 19999, 20001, 30000};
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-t", "UTF-8", "in.txt"},
             {"--replace=geta", "-v", "-t", "EUC", "in.txt"},
             {"-t", "UTF-8", "-o", "out.txt", "in.txt"},
         }) {
        for (const size_t end : ends) {
            std::string now = text;
            now.resize(end); // what the file holds once changed
            write_file(dir / "out.txt", "old");
            write_file(dir / "in.txt", now);
            std::vector<std::string> one = args;
            one.insert(one.begin(), "-j1");
            const run_result want = run(one);
            const std::string want_file = read_file(dir / "out.txt");
            const std::string at = std::to_string(end);
            truncate_at = at.c_str();
            run_setup setup;
            setup.prepare = small_pieces_then_truncate;
            for (const char *when : {"settled", "cut"}) {
                truncate_when = when;
                for (const char *j : {"-j2", "-j4"}) {
                    write_file(dir / "out.txt", "old");
                    write_file(dir / "in.txt", text);
                    std::vector<std::string> many = args;
                    many.insert(many.begin(), j);
                    const run_result got = run(many, "", setup);
                    SCOPED_TRACE(args[1] + " " + args.back() + ", " + j + ", to " + at +
                                 " bytes once " + when);
                    EXPECT_EQ(got.status, want.status);
                    EXPECT_TRUE(got.out == want.out) << "output differs";
                    EXPECT_EQ(got.err, want.err);
                    EXPECT_TRUE(read_file(dir / "out.txt") == want_file) << "-o file differs";
                    EXPECT_EQ(entries(), (std::set<std::string>{"in.txt", "out.txt"}));
                }
            }
        }
    }
}

// The default takes several threads for a large file, one for a pipe; -j
// takes a count.
TEST_F(Tool, JobsOption) {
    const std::string text = lines(SJIS, "\n", 20000, 16);
    write_file(dir / "in.txt", text);
    const run_result one = run({"-j1", "-t", "UTF-8", "in.txt"});
    EXPECT_EQ(run({"-t", "UTF-8", "in.txt"}).out, one.out);
    EXPECT_EQ(run({"--jobs=3", "-t", "UTF-8", "in.txt"}).out, one.out);
    EXPECT_EQ(run({"-j", "2", "-t", "UTF-8"}, text).out, one.out); // a pipe
    for (const char *bad : {"0", "x", "-1", "3x", "257", ""}) {
        const run_result r = run({"-j", bad, "in.txt"});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("jobs"), std::string::npos) << bad;
    }
    EXPECT_EQ(run({"-c", "-j2", "in.txt"}).status, 2); // a conversion option
}

} // namespace
} // namespace zuv_cli
