/*
 * Turns the arguments into a filled-in command and builds the texts of --help and --list. parse
 * works in two passes: its loop over argv records what each option asks for, and the checks after
 * it weigh options against one another and resolve names and values, so those checks do not depend
 * on the order the options came in. Which encoding names exist, and which way each goes, comes
 * from the library through ZUV_name_roles and ZUV_name_at; the tables here add descriptions to
 * names, so a name without one still works. Bad usage is reported here and handed back as FAILED,
 * which the caller need not report again.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "progress.h"
#include "zuv.h"

// options.h, included above, declares this extern; without that a const array at namespace scope
// would be local to its file and other files could not link to it. The defaults told here are set
// elsewhere, in the initialisers of struct options, so the two have to change together.
const char USAGE[] =
    R"(Usage: zuv [-f NAME] [-t NAME] [-x|-X] [-k] [--no-utf8] [-s] [--profile=NAME]
           [--strict-mapping] [--replace=MODE|--drop] [-v [--short-names]] [-o FILE] [FILE]...
   or: zuv -c|--check [-f NAME] [-k] [-x|-X] [--no-utf8] [--short-names] [FILE]...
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
      --strict-mapping the profile's standard encoder only: without the
                       other profile's code points of the cells where the
                       two differ (U+301C and U+FF5E, ...), and with whatwg
                       no JIS X 0212 out
      --replace=MODE   write a character the output cannot hold, and an
                       invalid input sequence, as MODE: geta, question (?),
                       ncr (&#N;) or drop (nothing) (UTF-8 output: an
                       invalid sequence as U+FFFD, but for drop); without it
                       either ends the text (exit status 1), as in iconv
      --drop           the same as --replace=drop (iconv's -c)
  -k, --no-kana        detection assumes the text has no half-width kana
      --no-utf8        detection does not tell UTF-8 (by default a text all
                       of whose bytes are valid UTF-8 is UTF-8)
  -s, --substitute     write supplementary-plane characters as a white
                       square and invalid kana as a middle dot
  -o, --output=FILE    write to FILE instead of standard output (- is
                       standard output); FILE may be one of the inputs, and
                       is replaced at the end, keeping its owner, group and
                       mode, unless the exit status is 2 or FILE is an input
                       not converted whole; a FILE with other hard links is
                       refused; a device, a pipe or standard output's file
                       is written to directly
  -j, --jobs=N         convert a large file on N threads, with the output of
                       one (default: one a core, up to 8; a pipe or a file
                       under 16 MiB takes one)
  -v, --verbose        after each text, print "FILE: NAME" on standard error,
                       NAME being the encoding the text was taken to be in,
                       and what was replaced, as in: FILE: SHIFT_JIS (2
                       invalid sequences, the first at offset 9)
  -c, --check          print "FILE: NAME" for each FILE instead of
                       converting: the encoding a conversion with the same
                       -f, -k and -x/-X would take it to be in, and the
                       invalid sequences of that reading, as -v
      --quick-check    with --check: the library's own check instead, which
                       reads less and never forces the choice between EUC
                       and Shift_JIS that a conversion makes
      --short-names    with -c or -v: report zuv's names (EUC, SJIS, JIS ...)
                       instead of the standard ones (EUC-JP, SHIFT_JIS,
                       ISO-2022-JP ...)
  -l, --list           list the encoding names and the JIS sequence suffixes
      --help           show this help and exit
      --version        show the version and exit

Names are zuv's own or labels other software uses (see --list).  zuv's own
input names detect: AUTO, and EUC, the same; SJIS, DEC, JIS, JIS8 and JISI,
where detection starts from; UTF-8 is UTF-8 exactly.  A label (Shift_JIS,
CP932, MS932, Windows-31J, EUC-JP, eucJP, ISO-2022-JP, ...) names one
encoding exactly: the text is read as that encoding, without detection.
Each invalid sequence of the encoding a text is read in is replaced
(--replace) or ends the text.  AUTO detects UTF-8 too.  Output names: EUC,
SJIS, DEC, JIS, JIS8, JISI, UTF-8 and the labels.  JIS, JIS8 and JISI may
carry two more characters that choose the kanji-in and kanji-out sequences:
one of B @ + and one of B J H, e.g. JISBJ or JIS8@J (see --list); without
them JIS output uses ESC $ B and ESC ( B, and every text's JIS output ends
in the single-byte set.  Names may be in either case; the two suffix
characters may not.
Reported names: ASCII, ISO-2022-JP, EUC-JP, DEC, SHIFT_JIS, ISO-2022-JP-JIS8
(JIS with 8-bit kana), UTF-8, UNKNOWN; with --short-names ASCII, JIS, EUC,
DEC, SJIS, JIS8, UTF-8, UNKNOWN.  Standard input is shown as "-".

Exit status: 0 if all went well; 1 if a text was converted only up to a NUL
or 0xFF byte or, without --replace, up to a character the output cannot hold
or an invalid sequence of the encoding the text was read in (told as
"invalid ... sequence at offset N"), or if, without -s or --replace, JIS X
0212 characters Shift_JIS cannot hold were written as FC FC (-o FILE is
replaced all the same unless it is that text's file); 2 on bad usage, a file
that cannot be read, an input that is the output, or a write error (-o FILE
is then left as it was).
)";

namespace {

// The default pair told here, B and B, is the one output_name inserts.
const char LIST_TAIL[] =
    R"(JIS sequence suffixes, appended to JIS, JIS8 or JISI (e.g. JISBJ, JIS8@J):
  first, kanji in:    B  ESC $ B (default)
                      @  ESC $ @
                      +  ESC & @ ESC $ B
  second, kanji out:  B  ESC ( B (default)
                      J  ESC ( J
                      H  ESC ( H
)";

// A name or option as messages show it: a byte outside printable ASCII, the
// backslash and the quote are escaped, so that no argument puts control
// characters on the terminal or passes for the end of the message.
std::string shown(std::string_view arg) {
    // For example a'b followed by a line feed becomes a\'b\x0A, and a UTF-8 character comes out as
    // one \x escape for each of its bytes.
    std::string s;
    // The bytes are taken as unsigned: as a signed char, 0x82 would be negative, and %02X would
    // print it as FFFFFF82, which does not fit in hex.
    for (const unsigned char c : arg) {
        if (c == '\\' || c == '\'') {
            s += '\\';
            s += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += char(c);
        } else {
            // Backslash, x, two digits and the terminating NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

// fmt has to hold exactly one %s, which receives the escaped argument; the temporary string lives
// until say returns. The result is FAILED in every case, so that a caller can report and leave in
// one return statement.
status usage_error(const char *fmt, std::string_view arg) {
    say(fmt, shown(arg).c_str());
    std::fputs("Try 'zuv --help' for more information.\n", stderr);
    return FAILED;
}

// ---- encoding names ----
// The names are the library's table (ZUV_name_at): zuv's own and the labels
// other software uses; the command takes no other name.  Here are only what
// --list says of zuv's own names, and of the names reports give.
struct own_text {
    const char *name;
    const char *reads, *writes; // null: not that way
};
// The order of the rows does not matter, as list_text follows the library's table and looks each
// name up here. A name of the library without a row is still listed, just without a description.
constexpr own_text OWN_TEXTS[] = {
    {"AUTO", "detect the encoding (default)", nullptr},
    {"EUC", "the same as AUTO", "EUC-JP (default)"},
    {"SJIS", "Shift_JIS", "Shift_JIS"},
    {"DEC", "DEC Kanji", "DEC Kanji"},
    {"JIS", "7-bit JIS, kana after SO", "7-bit JIS, kana between SO and SI"},
    {"JIS8", "JIS with half-width kana as 8-bit bytes", "JIS, kana as 8-bit bytes"},
    {"JISI", "JIS with kana after ESC ( I", "JIS, kana after ESC ( I"},
    {"UTF-8", "UTF-8 (also detected with AUTO)", "UTF-8 (see --profile)"},
    {"UTF8", "the same as UTF-8", "the same as UTF-8"},
};

// The comparison minds letter case, so a row must spell its name as the library's table does. Null
// means either that there is no row or that the row has no text for this direction, as AUTO has
// none for output; list_text treats both alike.
const char *own_text_of(const char *name, bool output) {
    for (const own_text &t : OWN_TEXTS)
        if (std::strcmp(t.name, name) == 0) return output ? t.writes : t.reads;
    return nullptr;
}

struct reported_text {
    int code;
    const char *what;
};
// --list prints the rows in this order. An empty text leaves its column blank; it may not be null,
// since it is printed with %s.
constexpr reported_text REPORTED[] = {
    {CODE_ASCII, "only 7-bit bytes"},
    {CODE_JIS, "7-bit JIS"},
    {CODE_EUC, ""},
    {CODE_DEC, "DEC Kanji"},
    {CODE_SJIS, ""},
    {CODE_JIS8, "JIS with 8-bit kana"},
    {CODE_UTF8, ""},
    {CODE_UTF16LE, "by its byte order mark, or named"},
    {CODE_UTF16BE, "by its byte order mark, or named"},
    {CODE_UNKNOWN, "8-bit bytes that fit no encoding"},
};

// The name handed to the library, or empty when `name` is not an input
// name.  *exact: it is a label, which names one encoding exactly.
std::string input_name(const char *name, bool *exact) {
    const unsigned roles = ZUV_name_roles(name);
    *exact = roles & ZUV_NAME_EXACT;
    // The empty string is what parse takes as the sign of a bad name. A good one goes on as the
    // user spelled it, letter case included.
    return roles & ZUV_NAME_INPUT ? name : "";
}

// The same for output names.  A JIS name without its pair of sequence
// characters stands for B and B (ESC $ B, ESC ( B: RFC 1468), so that the
// result never depends on what an earlier conversion chose.
std::string output_name(const char *name) {
    const unsigned roles = ZUV_name_roles(name);
    if (!(roles & ZUV_NAME_OUTPUT)) return "";
    std::string n = name;
    // find gives npos when there is no "//", and min turns that into the end of the name. So JIS
    // becomes JISBB, while JIS//IGNORE becomes JISBB//IGNORE, with the pair next to the name it
    // belongs to.
    if (roles & ZUV_NAME_PAIR) n.insert(std::min(n.find("//"), n.size()), "BB"); // before //IGNORE
    return n;
}

// The names of the table that go `role`'s way, each once (letter case aside).
std::vector<std::string> table_names(unsigned role) {
    std::vector<std::string> names;
    unsigned roles = 0;
    // The table has no count: the walk ends at the index where ZUV_name_at returns null. Each call
    // also sets roles for the name it returns, so roles is to be read within the same turn.
    for (size_t i = 0; const char *name = ZUV_name_at(i, &roles); ++i) {
        if (!(roles & role)) continue;
        std::string n = name;
        // Marks a name that can carry the two sequence characters; unknown_name explains xy at the
        // end of its message.
        if (role == ZUV_NAME_OUTPUT && (roles & ZUV_NAME_PAIR)) n += "[xy]";
        // The sizes are compared first because this form of std::equal reads as many characters
        // from n as m has. Searching the list built so far, rather than using a sorted set, keeps
        // the library's order and the first spelling of each name.
        const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string &m) {
            return m.size() == n.size() &&
                   std::equal(m.begin(), m.end(), n.begin(), [](char a, char b) {
                       return std::toupper(static_cast<unsigned char>(a)) ==
                              std::toupper(static_cast<unsigned char>(b));
                   });
        });
        if (!seen) names.push_back(n);
    }
    return names;
}

// The message on a name that is not an input (output = false) or output name.
void unknown_name(const char *name, bool output) {
    // The JIS X 0213 forms iconv has (ISO-2022-JP-3, EUC-JISX0213,
    // Shift_JISX0213) are not built: say so rather than only "unknown".
    std::string upper;
    // toupper is defined for the values of unsigned char and EOF, hence the cast: a name from the
    // command line may hold bytes above 0x7F.
    for (const char *p = name; *p; ++p) upper += char(std::toupper(static_cast<unsigned char>(*p)));
    // rfind with position 0 is a test for a prefix, so ISO-2022-JP-3 matches with anything after
    // it. The other forms are told by X0213 anywhere in the name: euc-jisx0213 becomes
    // EUC-JISX0213 and matches.
    if (upper.rfind("ISO-2022-JP-3", 0) == 0 || upper.find("X0213") != std::string::npos) {
        say("%s encoding '%s' is not built: zuv has no JIS X 0213 forms",
            output ? "output" : "input", shown(name).c_str());
        return;
    }
    std::string valid;
    for (const std::string &n : table_names(output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT))
        valid += (valid.empty() ? "" : ", ") + n;
    // The user's name goes through shown, as it may hold any bytes; the valid names come from the
    // library's table and are printed as they are.
    say("unknown %s encoding '%s'; valid names, in either case: %s%s", output ? "output" : "input",
        shown(name).c_str(), valid.c_str(),
        output ? "; xy: one of B @ + and one of B J H (e.g. JISBJ, JIS8@J), see --list" : "");
}

} // namespace

// Three sections in a fixed order: zuv's own names for each direction, the labels, and the names
// that reports give. The first two walk the library's table, so a name added there shows up
// without a change here.
std::string list_text() {
    std::string s;
    // Two passes over the same table, input first; a name that goes both ways appears in both
    // lists, with the text for that direction.
    for (const bool output : {false, true}) {
        s += output ? "Output encodings (-t), zuv's names:\n"
                    : "Input encodings (-f), zuv's names, which detect (a named encoding is\n"
                      "where detection starts from):\n";
        unsigned roles = 0;
        for (size_t i = 0; const char *name = ZUV_name_at(i, &roles); ++i) {
            if (!(roles & ZUV_NAME_OWN) || !(roles & (output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT)))
                continue;
            const char *what = own_text_of(name, output);
            std::string line = "  " + std::string(name);
            // Descriptions start at column 10: "  EUC" is 5 characters and gets 5 spaces, "
            // UTF-8" is 7 and gets 3. The size is tested before the subtraction, which is unsigned
            // and would wrap to a huge count for a longer line; such a line gets one space.
            if (what) line += std::string(line.size() < 10 ? 10 - line.size() : 1, ' ') + what;
            s += line + "\n";
        }
    }
    s += LIST_TAIL;
    s += "Labels other software uses, in either case, for input and output.  As input\n"
         "each reads exactly the encoding it names, without detection; as output the\n"
         "ISO-2022-JP labels write ESC $ B and ESC ( B:\n";
    std::string line;
    unsigned roles = 0;
    for (size_t i = 0; const char *name = ZUV_name_at(i, &roles); ++i) {
        if (roles & ZUV_NAME_OWN) continue;
        // The 1 stands for the space before the name, so a line that has begun grows to 78
        // characters at most before the next one is started.
        if (line.size() + 1 + std::strlen(name) > 78) {
            s += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "  " : " ") + std::string(name);
    }
    // The loop writes a line out when the next name does not fit, so the last one is still pending
    // here.
    if (!line.empty()) s += line + "\n";
    s += "Reported names, standard and zuv's (--short-names):\n";
    for (const reported_text &r : REPORTED) {
        char row[96];
        // report_name gives an empty string for a code without a name, not null, so its result can
        // go straight to %s. The longest text in REPORTED makes a row of 63 characters when the
        // names keep to their columns; a longer row would be cut at 95.
        std::snprintf(row, sizeof row, "  %-18s %-9s %s", report_name(r.code, false),
                      report_name(r.code, true), r.what);
        std::string t = row;
        // The padding of the name columns leaves blanks at the end of a row whose text is empty,
        // as for CODE_EUC; they are dropped here.
        t.erase(t.find_last_not_of(' ') + 1);
        s += t + "\n";
    }
    return s;
}

const char *report_name(int code, bool short_names) {
    // The library's flag has the opposite sense, true asking for the standard name, hence the
    // negation.
    const char *name = ZUV_code_name(code, !short_names);
    return name ? name : "";
}

// cmd is expected to be freshly made: fields no option touches keep their initial values, which
// are the defaults. File names and the output name are kept as pointers into argv, so argv has to
// outlive cmd. On FAILED cmd may be half filled and is not to be used.
status parse(int argc, char **argv, command &cmd) {
    struct long_option {
        const char *name;
        // What apply switches on. Options with a short form use its letter; the others have a key
        // of their own, such as V or Q, which the short-option check below does not accept.
        char key;
        bool takes_value;
    };
    static const long_option longs[] = {
        {"from", 'f', true},         {"to", 't', true},
        {"extended", 'x', false},    {"no-kana", 'k', false},
        {"substitute", 's', false},  {"output", 'o', true},
        {"verbose", 'v', false},     {"check", 'c', false},
        {"list", 'l', false},        {"help", 'h', false},
        {"version", 'V', false},     {"no-extended", 'X', false},
        {"quick-check", 'Q', false}, {"short-names", 'N', false},
        {"profile", 'P', true},      {"replace", 'R', true},
        {"no-utf8", 'U', false},     {"drop", 'D', false},
        {"jobs", 'j', true},         {"strict-mapping", 'M', false}};
    // Values are kept as given and looked at after the loop, so the last of a repeated option
    // counts and the earlier ones are not even checked: --profile=bad --profile=jis is accepted.
    const char *from = nullptr, *to = nullptr, *profile = nullptr, *replace = nullptr;
    const char *jobs = nullptr;
    bool strict_mapping = false;
    // The way a case ends matters: break falls through to the line that sets conversion_option,
    // which makes --check refuse the option, while return skips it. A new option has to choose
    // between the two.
    auto apply = [&](char key, const char *value) {
        switch (key) {
        case 'f':
            from = value;
            cmd.detection_option = true;
            return;
        case 't': to = value; break;
        // Unlike -f, -k and --no-utf8, this pair does not set detection_option, since
        // --quick-check accepts it. Of -x and -X the later one wins.
        case 'x': cmd.opt.extended = true; return;
        case 'X': cmd.opt.extended = false; return;
        case 'k':
            cmd.opt.no_kana = true;
            cmd.detection_option = true;
            return;
        case 'Q': cmd.opt.quick_check = true; return;
        case 'U':
            cmd.opt.detect_utf8 = false;
            cmd.detection_option = true;
            return;
        case 'N': cmd.opt.short_names = true; return;
        case 'P': profile = value; break;
        case 'R': replace = value; break;
        case 'j': jobs = value; break;
        case 'M': strict_mapping = true; break;
        // Shares the variable of --replace, so the later of the two wins: --drop --replace=ncr
        // gives ncr.
        case 'D': replace = "drop"; break;
        case 's': cmd.opt.substitute = true; break;
        case 'o': cmd.opt.output = value; break;
        case 'v': cmd.opt.verbose = true; break;
        // --check and --list set the same field, so the later one decides; --help and --version
        // are settled after the loop.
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
        // A lone - counts as a file, standard input, and so does an empty argument, whose first
        // byte is the NUL. a[1] is read only once a[0] is known to be a dash, so the read stays
        // within the string.
        if (options_end || a[0] != '-' || a[1] == '\0') {
            cmd.files.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            options_end = true;
        } else if (a[1] == '-') {
            const char *eq = std::strchr(a + 2, '=');
            // The key ends at the equals sign: for --to=SJIS it is "to" and the value is SJIS. The
            // comparison below is of whole names, so an abbreviation such as --out is an unknown
            // option. With nothing after the sign, as in --to=, the value is an empty string, not
            // a missing one.
            const std::string_view key(a + 2, eq ? size_t(eq - a - 2) : std::strlen(a + 2));
            const long_option *hit = nullptr;
            for (const long_option &l : longs)
                if (key == l.name) hit = &l;
            if (!hit) return usage_error("unknown option '%s'", a);
            const char *value = nullptr;
            // Without an equals sign the next argument is the value whatever it looks like, so
            // --to -x asks for an encoding named -x. Advancing i keeps it from being read again as
            // an option or a file.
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
            // Noted apart from cmd.job, which a later -c or -l would overwrite.
            help |= hit->key == 'h';
            version |= hit->key == 'V';
            apply(hit->key, value);
        } else {
            // Letters may be run together, and one that takes a value ends the run: -kvoout.txt is
            // -k, -v and -o with out.txt.
            for (const char *p = a + 1; *p; ++p) {
                // strchr would also find the terminating NUL, but the loop condition has ruled
                // that out for *p.
                if (!std::strchr("ftxXksovclj", *p)) {
                    const char opt[3] = {'-', *p, '\0'};
                    return usage_error("unknown option '%s'", opt);
                }
                const char *value = nullptr;
                // These letters have to agree with takes_value in the table above; one missing
                // here would reach apply with a null value.
                if (std::strchr("ftoj", *p)) {
                    if (p[1])
                        value = p + 1;
                    else if (i + 1 < argc)
                        value = argv[++i];
                    else {
                        const char opt[3] = {'-', *p, '\0'};
                        return usage_error("option '%s' needs an argument", opt);
                    }
                    apply(*p, value);
                    // The rest of the argument, if there was any, was the value and must not be
                    // read as more letters.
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
    // The other jobs convert nothing, so they skip the checks below: --help --jobs=x still shows
    // the help. An unknown option or a missing value has already ended the parse in the loop, even
    // with --help.
    if (cmd.job != mode::convert && cmd.job != mode::check) return OK;
    if (cmd.job == mode::check && cmd.conversion_option)
        return usage_error("%s takes no option but -f, -k, -x and the naming options", "--check");
    if (cmd.opt.quick_check && cmd.job != mode::check)
        return usage_error("%s goes with --check", "--quick-check");
    // Refuses -f, -k and --no-utf8, the options that set detection_option.
    if (cmd.opt.quick_check && cmd.detection_option)
        return usage_error("%s takes no option but -x or --no-extended", "--quick-check");
    // Only --check and -v print names.
    if (cmd.opt.short_names && cmd.job != mode::check && !cmd.opt.verbose)
        return usage_error("%s goes with --check or --verbose", "--short-names");
    // Stores the name and tests it in one step; without -f, from and exact keep their defaults,
    // AUTO and false.
    if (from && (cmd.opt.from = input_name(from, &cmd.opt.exact)).empty()) {
        unknown_name(from, false);
        return FAILED;
    }
    if (to && (cmd.opt.to = output_name(to)).empty()) {
        unknown_name(to, true);
        return FAILED;
    }
    // Kept apart from opt.to, which may have gained a pair: for -t JIS the messages can say JIS
    // while the library is given JISBB.
    if (to) cmd.opt.to_given = to;
    if (profile) {
        if (std::strcmp(profile, "whatwg") == 0)
            cmd.opt.profile = ZUV_PROFILE_WHATWG;
        else if (std::strcmp(profile, "jis") == 0)
            cmd.opt.profile = ZUV_PROFILE_JIS;
        else
            return usage_error("unknown profile '%s'; valid profiles: whatwg, jis", profile);
    }
    // Has to follow the choice of profile, whose plain assignment would wipe the flag out. It also
    // applies without --profile, to the default one.
    if (strict_mapping) cmd.opt.profile |= ZUV_PROFILE_STRICT;
    // --drop arrives here too, as the value "drop". These words must match in letter case, unlike
    // encoding names.
    if (replace) {
        if (std::strcmp(replace, "geta") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_GETA;
        else if (std::strcmp(replace, "question") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_QUESTION;
        else if (std::strcmp(replace, "ncr") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_NCR;
        else if (std::strcmp(replace, "drop") == 0)
            cmd.opt.unmapped = ZUV_UNMAPPED_DROP;
        else
            return usage_error("unknown replacement '%s'; valid ones: geta, question, ncr, drop",
                               replace);
    }
    if (jobs) {
        char *end = nullptr;
        const unsigned long j = std::strtoul(jobs, &end, 10);
        // strtoul alone would let through leading blanks and a sign, so the first character must
        // be a digit, which also refuses an empty value. *end refuses what follows the number, as
        // in 4x. A number too large for the type comes back as ULONG_MAX and fails the upper
        // limit. 0 is refused because in opt.jobs it means that no number was given.
        if (!std::isdigit(static_cast<unsigned char>(*jobs)) || *end || j == 0 || j > 256)
            return usage_error("invalid number of jobs '%s' (1 to 256)", jobs);
        cmd.opt.jobs = unsigned(j);
    }
    // An empty name can come from --output= or from -o with an empty argument. It is refused
    // before the test for - below, since null in opt.output stands for standard output.
    if (cmd.opt.output && !*cmd.opt.output) {
        say("the output file name is empty");
        std::fputs("Try 'zuv --help' for more information.\n", stderr);
        return FAILED;
    }
    // As for an input, - is standard output.
    if (cmd.opt.output && std::strcmp(cmd.opt.output, "-") == 0) cmd.opt.output = nullptr;
    // So a conversion or a check has at least one text to work on. The string literal lasts as
    // long as the program, so its pointer can stand beside those from argv.
    if (cmd.files.empty()) cmd.files.push_back("-");
    return OK;
}
