// The zuv command's names and options: the encoding names it takes and
// reports, the message on an unknown one, --help, --version and --list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tool.h"
#include "zuv.h"

namespace fs = std::filesystem;
using namespace zuv_cli;

namespace {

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

} // namespace
