// The command line: the jobs, the options, their parser, and the texts that
// --help and --list print.
#pragma once

#include <string>
#include <vector>

// Exit statuses; a run reports the worst it met.
enum status { OK = 0, CUT_SHORT = 1, FAILED = 2 };

inline status worse(status a, status b) {
    return a > b ? a : b;
}

// How texts are converted.  from and to are the names handed to the library:
// the user's, but for a JIS output name without a pair of sequence
// characters, which gets B and B (RFC 1468).
struct options {
    std::string from = "AUTO", to = "EUC";
    std::string to_given = "EUC"; // the output name as given, for messages
    bool exact = false;           // `from` is a label: exactly that encoding
    // Detection with the extended codes reads real text best (see the man
    // page); --no-extended turns them off.
    bool extended = true, no_kana = false, substitute = false, verbose = false;
    bool quick_check = false; // --check answers as the library's check does
    bool detect_utf8 = true;  // AUTO also tells UTF-8 (--no-utf8 turns it off)
    int profile = 0;          // ZUV_PROFILE_: the Unicode mapping
    // A character without a form in the output stops the text, as iconv
    // does, unless a replacement is asked for (ZUV_UNMAPPED_).
    int unmapped = 3;
    bool short_names = false; // reports in zuv's own names (EUC, SJIS, ...)
    const char *output = nullptr;
    unsigned jobs = 0; // threads for a large file (-j); 0: default_jobs()
};

// The name a report gives a result code: a standard one, or zuv's own.
const char *report_name(int code, bool short_names);

enum class mode { convert, check, list, help, version };

struct command {
    mode job = mode::convert;
    options opt;
    std::vector<const char *> files;
    bool conversion_option = false; // an option that --check does not take
    bool detection_option = false;  // -f or -k, which --quick-check does not take
};

extern const char USAGE[];
// The text of --list.
std::string list_text();

// Parses the arguments; FAILED on bad usage (reported).
status parse(int argc, char **argv, command &cmd);
