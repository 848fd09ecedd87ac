// The zuv command on large texts, read ahead and written behind: long lines,
// texts that end early, how far standard input is read, and output that
// fails part way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool.h"
#include "zuv.h"

namespace fs = std::filesystem;
using namespace zuv_cli;

namespace {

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

} // namespace
