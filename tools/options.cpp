#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "progress.h"
#include "zuv.h"

const char USAGE[] = R"(Usage: zuv [-f NAME] [-t NAME] [-x|-X] [-k] [-s] [--profile=NAME]
           [--replace=MODE] [-v [--short-names]] [-o FILE] [FILE]...
   or: zuv -c|--check [-f NAME] [-k] [-x|-X] [--short-names] [FILE]...
   or: zuv -c --quick-check [-x|-X] [--short-names] [FILE]...
   or: zuv -l|--list
   or: zuv --help | --version
Convert Japanese text between JIS byte encodings, or tell which one it is in.
Each FILE is a text of its own, converted in order; the results follow one
another on the output.  With no FILE, or when FILE is -, read standard input.

  -f, --from=NAME      input encoding (default AUTO: detect it)
  -t, --to=NAME        output encoding (default EUC)
  -x, --extended       detection also accepts DEC Kanji, EUC SS3 and C1
                       bytes, and Shift_JIS user-defined lead bytes (the
                       default: it reads real text best)
  -X, --no-extended    detection without those codes (the library's default)
      --profile=NAME   the Unicode mapping for UTF-8: whatwg (default: as
                       browsers and CP932 read it) or jis (plain JIS X 0208
                       and X 0212, as Unix tools and Python's codecs)
      --replace=MODE   write a character the output cannot hold as MODE:
                       geta, question (?) or ncr (&#N;); without it such a
                       character ends the text (exit status 1), as in iconv
  -k, --no-kana        detection assumes the text has no half-width kana
  -s, --substitute     write supplementary-plane characters as a white
                       square and invalid kana as a middle dot
  -o, --output=FILE    write to FILE instead of standard output (- is
                       standard output); FILE may be one of the inputs, and
                       is replaced at the end, keeping its owner, group and
                       mode, unless the exit status is 2 or FILE is an input
                       that ended early; a FILE with other hard links is
                       refused; a device, a pipe or standard output's file
                       is written to directly
  -v, --verbose        after each text, print "FILE: NAME" on standard error,
                       NAME being the encoding the text was taken to be in
  -c, --check          print "FILE: NAME" for each FILE instead of
                       converting: the encoding a conversion with the same
                       -f, -k and -x/-X would take it to be in
      --quick-check    with --check: the library's own check instead, which
                       reads less and never forces the choice between EUC
                       and Shift_JIS that a conversion makes
      --short-names    with -c or -v: report zuv's names (EUC, SJIS, JIS ...)
                       instead of the standard ones (EUC-JP, SHIFT_JIS,
                       ISO-2022-JP ...)
  -l, --list           list the encoding names and the JIS sequence suffixes
      --help           show this help and exit
      --version        show the version and exit

Input names: AUTO, EUC (same as AUTO), SJIS, DEC, JIS, JIS8, JISI, UTF-8, and the
labels Shift_JIS, SHIFT-JIS, CP932, MS932, Windows-31J, EUC-JP, eucJP,
ISO-2022-JP and the others of --list.  Output names: EUC, SJIS, DEC, JIS,
JIS8, JISI, UTF-8 and the same labels.  UTF-8 input is detected too.  JIS, JIS8 and JISI may carry two more
characters that choose the kanji-in and kanji-out sequences: one of B @ +
and one of B J H, e.g. JISBJ or JIS8@J (see --list); without them JIS
output uses ESC $ B and ESC ( B, and every text's JIS output ends in the
single-byte set.  Names may be in either case; the two suffix characters
may not.
Reported names: ASCII, ISO-2022-JP, EUC-JP, DEC, SHIFT_JIS, ISO-2022-JP-JIS8
(JIS with 8-bit kana), UTF-8, UNKNOWN; with --short-names ASCII, JIS, EUC,
DEC, SJIS, JIS8, UTF-8, UNKNOWN.  Standard input is shown as "-".

Exit status: 0 if all went well; 1 if a text was converted only up to a NUL
or 0xFF byte or, without --replace, up to a character the output cannot hold
or an invalid sequence read from or into UTF-8, or if, without -s or
--replace, JIS X 0212 characters Shift_JIS cannot hold were written as FC FC
(-o FILE is replaced all the same unless it is that text's file); 2 on bad
usage, a file that cannot be read, an input that is the output, or a write
error (-o FILE is then left as it was).
)";

namespace {

const char LIST_TAIL[] =
    R"(JIS sequence suffixes, appended to JIS, JIS8 or JISI (e.g. JISBJ, JIS8@J):
  first, kanji in:    B  ESC $ B (default)
                      @  ESC $ @
                      +  ESC & @ ESC $ B
  second, kanji out:  B  ESC ( B (default)
                      J  ESC ( J
                      H  ESC ( H
)";

const char LIST_REPORTED[] = R"(Reported names, standard and zuv's (--short-names):
  ASCII              ASCII     only 7-bit bytes
  ISO-2022-JP        JIS       7-bit JIS
  EUC-JP             EUC
  DEC                DEC       DEC Kanji
  SHIFT_JIS          SJIS
  ISO-2022-JP-JIS8   JIS8      JIS with 8-bit kana
  UTF-8              UTF-8
  UNKNOWN            UNKNOWN   8-bit bytes that fit no encoding
)";

// A name or option as messages show it: a byte outside printable ASCII, the
// backslash and the quote are escaped, so that no argument puts control
// characters on the terminal or passes for the end of the message.
std::string shown(std::string_view arg) {
    std::string s;
    for (const unsigned char c : arg) {
        if (c == '\\' || c == '\'') {
            s += '\\';
            s += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

status usage_error(const char *fmt, std::string_view arg) {
    say(fmt, shown(arg).c_str());
    std::fputs("Try 'zuv --help' for more information.\n", stderr);
    return FAILED;
}

// ---- encoding names ----
// Every name the command takes: zuv's own, then the labels other software
// uses for the same encodings (the WHATWG Encoding Standard's, and
// CP932's), each with the names handed to the library for it as input and
// as output (null: not that way).  The command refuses other names instead
// of taking them by the library's fallback.  --list and the messages on an
// unknown name are made from this table.
struct encoding_name {
    const char *name;
    const char *in, *out;
    // zuv's own names: what they read and write, for --list; null for a label.
    const char *reads, *writes;
    // A JIS output name, which may carry a pair of sequence characters.
    // Without them it stands for B and B (ESC $ B, ESC ( B: RFC 1468), so
    // that the result never depends on what an earlier conversion chose.
    bool pair = false;
};
// EUC-JP reads as AUTO, as zuv's EUC does: detection tells it from the rest.
constexpr encoding_name NAMES[] = {
    {"AUTO", "AUTO", nullptr, "detect the encoding (default)", nullptr},
    {"EUC", "AUTO", "EUC", "the same as AUTO", "EUC-JP (default)"},
    {"SJIS", "SJIS", "SJIS", "Shift_JIS", "Shift_JIS"},
    {"DEC", "DEC", "DEC", "DEC Kanji", "DEC Kanji"},
    {"JIS", "JIS", "JISBB", "7-bit JIS, kana after SO", "7-bit JIS, kana between SO and SI", true},
    {"JIS8", "JIS8", "JIS8BB", "JIS with half-width kana as 8-bit bytes",
     "JIS, kana as 8-bit bytes", true},
    {"JISI", "JISI", "JISIBB", "JIS with kana after ESC ( I", "JIS, kana after ESC ( I", true},
    {"UTF-8", "UTF-8", "UTF-8", "UTF-8 (also detected with AUTO)", "UTF-8 (see --profile)"},
    {"Shift_JIS", "SJIS", "SJIS", nullptr, nullptr},
    {"SHIFT-JIS", "SJIS", "SJIS", nullptr, nullptr},
    {"csShiftJIS", "SJIS", "SJIS", nullptr, nullptr},
    {"MS_Kanji", "SJIS", "SJIS", nullptr, nullptr},
    {"MS932", "SJIS", "SJIS", nullptr, nullptr},
    {"CP932", "SJIS", "SJIS", nullptr, nullptr},
    {"Windows-31J", "SJIS", "SJIS", nullptr, nullptr},
    {"x-sjis", "SJIS", "SJIS", nullptr, nullptr},
    {"EUC-JP", "AUTO", "EUC", nullptr, nullptr},
    {"eucJP", "AUTO", "EUC", nullptr, nullptr},
    {"x-euc-jp", "AUTO", "EUC", nullptr, nullptr},
    {"csEUCPkdFmtJapanese", "AUTO", "EUC", nullptr, nullptr},
    {"ISO-2022-JP", "JIS", "JISBB", nullptr, nullptr},
    {"csISO2022JP", "JIS", "JISBB", nullptr, nullptr},
    {"UTF8", "UTF-8", "UTF-8", nullptr, nullptr},
    {"unicode-1-1-utf-8", "UTF-8", "UTF-8", nullptr, nullptr},
    {"unicode11utf8", "UTF-8", "UTF-8", nullptr, nullptr},
    {"unicode20utf8", "UTF-8", "UTF-8", nullptr, nullptr},
    {"x-unicode20utf8", "UTF-8", "UTF-8", nullptr, nullptr},
};

// The kanji-in and kanji-out characters of a JIS output name's pair.
constexpr char PAIR_IN[] = "B@+", PAIR_OUT[] = "BJH";

bool same_letters(std::string_view a, std::string_view b) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return up(x) == up(y); });
}

const encoding_name *find_name(std::string_view name) {
    for (const encoding_name &n : NAMES)
        if (same_letters(name, n.name)) return &n;
    return nullptr;
}

// The name handed to the library, or empty when `name` is not an input name.
std::string input_name(std::string_view name) {
    const encoding_name *n = find_name(name);
    return n ? n->in : "";
}

// The same for output names.  The pair characters are taken in upper case
// only, so that JIS8@j is not JIS8@J.
std::string output_name(std::string_view name) {
    if (const encoding_name *n = find_name(name)) return n->out ? n->out : "";
    if (name.size() < 2) return {};
    const std::string_view stem = name.substr(0, name.size() - 2);
    const encoding_name *n = find_name(stem);
    const char in = name[stem.size()], out = name[stem.size() + 1];
    if (!n || !n->pair || !std::strchr(PAIR_IN, in) || !std::strchr(PAIR_OUT, out)) return {};
    return std::string(n->name) + in + out;
}

// The message on a name that is not an input (output = false) or output name.
void unknown_name(const char *name, bool output) {
    std::string valid;
    for (const encoding_name &n : NAMES) {
        if (!(output ? n.out : n.in)) continue;
        valid += valid.empty() ? "" : ", ";
        valid += n.name;
        if (output && n.pair) valid += "[xy]";
    }
    say("unknown %s encoding '%s'; valid names, in either case: %s%s", output ? "output" : "input",
        shown(name).c_str(), valid.c_str(),
        output ? "; xy: one of B @ + and one of B J H (e.g. JISBJ, JIS8@J), see --list" : "");
}

} // namespace

std::string list_text() {
    std::string s;
    for (const bool output : {false, true}) {
        s += output ? "Output encodings (-t):\n" : "Input encodings (-f):\n";
        for (const encoding_name &n : NAMES)
            if (const char *what = output ? n.writes : n.reads)
                s += "  " + std::string(n.name) + std::string(8 - std::strlen(n.name), ' ') + what +
                     "\n";
    }
    s += LIST_TAIL;
    // The labels, a line for each pair of names they stand for.
    s += "Labels (either case) and the names they stand for, input / output:\n";
    auto label = [](const encoding_name &n) { return !n.reads && !n.writes; };
    auto same = [](const encoding_name &a, const encoding_name &b) {
        return std::strcmp(a.in, b.in) == 0 && std::strcmp(a.out, b.out) == 0;
    };
    constexpr size_t column = 46;
    for (const encoding_name *first = std::begin(NAMES); first != std::end(NAMES); ++first) {
        if (!label(*first) || std::any_of(std::begin(NAMES), first, [&](const encoding_name &n) {
                return label(n) && same(n, *first);
            }))
            continue;
        std::string line;
        for (const encoding_name *n = first; n != std::end(NAMES); ++n)
            if (label(*n) && same(*n, *first))
                line += (line.empty() ? "  " : " ") + std::string(n->name);
        line += line.size() + 2 <= column ? std::string(column - line.size(), ' ')
                                          : "\n" + std::string(column, ' ');
        s += line + first->in + " / " + first->out + "\n";
    }
    return s + LIST_REPORTED;
}

const char *report_name(int code, bool short_names) {
    struct row {
        int code;
        const char *own, *standard;
    };
    // Names iconv and uchardet users can pass on; JIS with 8-bit kana and
    // DEC Kanji have no registered name.
    static const row rows[] = {
        {CODE_ASCII, "ASCII", "ASCII"},       {CODE_JIS, "JIS", "ISO-2022-JP"},
        {CODE_EUC, "EUC", "EUC-JP"},          {CODE_DEC, "DEC", "DEC"},
        {CODE_SJIS, "SJIS", "SHIFT_JIS"},     {CODE_JIS8, "JIS8", "ISO-2022-JP-JIS8"},
        {CODE_UNKNOWN, "UNKNOWN", "UNKNOWN"}, {CODE_UTF8, "UTF-8", "UTF-8"},
    };
    for (const row &r : rows)
        if (r.code == code) return short_names ? r.own : r.standard;
    return "";
}

status parse(int argc, char **argv, command &cmd) {
    struct long_option {
        const char *name;
        char key;
        bool takes_value;
    };
    static const long_option longs[] = {
        {"from", 'f', true},         {"to", 't', true},           {"extended", 'x', false},
        {"no-kana", 'k', false},     {"substitute", 's', false},  {"output", 'o', true},
        {"verbose", 'v', false},     {"check", 'c', false},       {"list", 'l', false},
        {"help", 'h', false},        {"version", 'V', false},     {"no-extended", 'X', false},
        {"quick-check", 'Q', false}, {"short-names", 'N', false}, {"profile", 'P', true},
        {"replace", 'R', true}};
    const char *from = nullptr, *to = nullptr, *profile = nullptr, *replace = nullptr;
    auto apply = [&](char key, const char *value) {
        switch (key) {
        case 'f':
            from = value;
            cmd.detection_option = true;
            return;
        case 't': to = value; break;
        case 'x': cmd.opt.extended = true; return;
        case 'X': cmd.opt.extended = false; return;
        case 'k':
            cmd.opt.no_kana = true;
            cmd.detection_option = true;
            return;
        case 'Q': cmd.opt.quick_check = true; return;
        case 'N': cmd.opt.short_names = true; return;
        case 'P': profile = value; break;
        case 'R': replace = value; break;
        case 's': cmd.opt.substitute = true; break;
        case 'o': cmd.opt.output = value; break;
        case 'v': cmd.opt.verbose = true; break;
        case 'c': cmd.job = mode::check; return;
        case 'l': cmd.job = mode::list; return;
        case 'h': cmd.job = mode::help; return;
        case 'V': cmd.job = mode::version; return;
        }
        cmd.conversion_option = true;
    };
    bool options_end = false;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (options_end || a[0] != '-' || a[1] == '\0') {
            cmd.files.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            options_end = true;
        } else if (a[1] == '-') {
            const char *eq = std::strchr(a + 2, '=');
            const std::string_view key(a + 2, eq ? size_t(eq - a - 2) : std::strlen(a + 2));
            const long_option *hit = nullptr;
            for (const long_option &l : longs)
                if (key == l.name) hit = &l;
            if (!hit) return usage_error("unknown option '%s'", a);
            const char *value = nullptr;
            if (hit->takes_value) {
                if (eq)
                    value = eq + 1;
                else if (i + 1 < argc)
                    value = argv[++i];
                else
                    return usage_error("option '%s' needs an argument", a);
            } else if (eq) {
                return usage_error("option '--%s' takes no argument", hit->name);
            }
            help |= hit->key == 'h';
            version |= hit->key == 'V';
            apply(hit->key, value);
        } else {
            for (const char *p = a + 1; *p; ++p) {
                if (!std::strchr("ftxXksovcl", *p)) {
                    const char opt[3] = {'-', *p, '\0'};
                    return usage_error("unknown option '%s'", opt);
                }
                const char *value = nullptr;
                if (std::strchr("fto", *p)) {
                    if (p[1])
                        value = p + 1;
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else {
                        const char opt[3] = {'-', *p, '\0'};
                        return usage_error("option '%s' needs an argument", opt);
                    }
                    apply(*p, value);
                    break;
                }
                apply(*p, value);
            }
        }
    }
    // --help and --version win over everything else.
    if (help)
        cmd.job = mode::help;
    else if (version)
        cmd.job = mode::version;
    if (cmd.job != mode::convert && cmd.job != mode::check) return OK;
    if (cmd.job == mode::check && cmd.conversion_option)
        return usage_error("%s takes no option but -f, -k, -x and the naming options", "--check");
    if (cmd.opt.quick_check && cmd.job != mode::check)
        return usage_error("%s goes with --check", "--quick-check");
    if (cmd.opt.quick_check && cmd.detection_option)
        return usage_error("%s takes no option but -x or --no-extended", "--quick-check");
    // Only --check and -v print names.
    if (cmd.opt.short_names && cmd.job != mode::check && !cmd.opt.verbose)
        return usage_error("%s goes with --check or --verbose", "--short-names");
    if (from && (cmd.opt.from = input_name(from)).empty()) {
        unknown_name(from, false);
        return FAILED;
    }
    if (to && (cmd.opt.to = output_name(to)).empty()) {
        unknown_name(to, true);
        return FAILED;
    }
    if (profile) {
        if (std::strcmp(profile, "whatwg") == 0)
            cmd.opt.profile = ZUV_PROFILE_WHATWG;
        else if (std::strcmp(profile, "jis") == 0)
            cmd.opt.profile = ZUV_PROFILE_JIS;
        else
            return usage_error("unknown profile '%s'; valid profiles: whatwg, jis", profile);
    }
    if (replace) {
        if (std::strcmp(replace, "geta") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_GETA;
        else if (std::strcmp(replace, "question") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_QUESTION;
        else if (std::strcmp(replace, "ncr") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_NCR;
        else
            return usage_error("unknown replacement '%s'; valid ones: geta, question, ncr",
                               replace);
    }
    if (cmd.opt.output && !*cmd.opt.output) {
        say("the output file name is empty");
        std::fputs("Try 'zuv --help' for more information.\n", stderr);
        return FAILED;
    }
    // As for an input, - is standard output.
    if (cmd.opt.output && std::strcmp(cmd.opt.output, "-") == 0) cmd.opt.output = nullptr;
    if (cmd.files.empty()) cmd.files.push_back("-");
    return OK;
}
