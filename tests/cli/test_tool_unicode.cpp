// The zuv command on Unicode: UTF-8 told on all of a file and read and
// written, characters an output cannot hold, UTF-16 and NUL.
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

} // namespace
