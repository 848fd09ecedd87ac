// zuv: converts Japanese text between the JIS byte encodings, or tells which
// one a text is in.  Every file is read in fixed-size blocks and fed through
// the streaming conversion, so memory stays bounded however large the input.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "options.h"
#include "pipeline.h"
#include "progress.h"
#include "zuv.h"

#ifndef ZUV_VERSION
#define ZUV_VERSION "unknown"
#endif

namespace {

// What a report adds on the characters replaced, if any: invalid sequences
// when every replacement was one, as when the text was read from legacy
// bytes (every legacy output takes each character of the others) or into
// UTF-8 (a check's reading); from UTF-8 into legacy output, characters.
std::string replacements(const report &r, bool all_invalid) {
    if (!r.replaced) return "";
    char s[96];
    const bool unicode = r.code == CODE_UTF8 || r.code == CODE_UTF16LE || r.code == CODE_UTF16BE;
    if (!all_invalid && unicode && r.replaced == 1)
        std::snprintf(s, sizeof s, " (1 character replaced, at offset %llu)", r.first_replaced);
    else if (!all_invalid && unicode)
        std::snprintf(s, sizeof s, " (%llu characters replaced, the first at offset %llu)",
                      r.replaced, r.first_replaced);
    else if (r.replaced == 1)
        std::snprintf(s, sizeof s, " (1 invalid sequence, at offset %llu)", r.first_replaced);
    else
        std::snprintf(s, sizeof s, " (%llu invalid sequences, the first at offset %llu)",
                      r.replaced, r.first_replaced);
    return s;
}

void print_report(const source &src, const report &r, const options &o) {
    // Without --replace the text stopped at its first replacement, and said so.
    const std::string note = o.unmapped != ZUV_UNMAPPED_ERROR ? replacements(r, false) : "";
    tell("%s: %s%s", src.name.c_str(), report_name(r.code, o.short_names), note.c_str());
}

status run_check(const command &cmd) {
    status st = OK;
    for (const char *f : cmd.files) {
        source src;
        if (!open_source(f, src)) {
            st = FAILED;
            continue;
        }
        report r;
        const status s = check_text(src, cmd.opt, r);
        close_source(src);
        // A file that could not be read has no answer.
        if (s != FAILED) {
#ifdef _WIN32
            // The name as standard output takes it, which may not be as
            // standard error (src.name) does.
            const std::string name = shown_name(f, 1);
#else
            const std::string &name = src.name;
#endif
            std::printf("%s: %s%s\n", name.c_str(), report_name(r.code, cmd.opt.short_names),
                        replacements(r, true).c_str());
        }
        st = worse(st, s);
    }
    if (std::fflush(stdout) != 0) {
        say("write error on standard output: %s", std::strerror(errno));
        st = FAILED;
    }
    return st;
}

status run_convert(const command &cmd) {
    sink out;
    if (!open_sink(cmd.opt.output, out)) return FAILED;
    status st = OK;
    bool overwrites_cut_input = false;
    for (const char *f : cmd.files) {
        source src;
        if (!open_source(f, src)) {
            st = FAILED;
            continue;
        }
        if (!out.replaces() && out.is(src)) {
            // It would grow by what it is read for, until the disk is full.
            say("%s: input file is output file", src.name.c_str());
            close_source(src);
            st = FAILED;
            continue;
        }
        report r;
        const status text = convert_text(src, out, cmd.opt, r);
        st = worse(st, text);
        close_source(src);
        if (cmd.opt.verbose && r.code >= 0) print_report(src, r, cmd.opt);
        // Cut short at a NUL or 0xFF, stopped at a character, or with
        // characters the output could not hold: not the whole text.
        if (text == CUT_SHORT && out.is(src)) overwrites_cut_input = true;
        if (out.failed) break;
    }
    // Never replace an input by a conversion that is not all of it.
    if (overwrites_cut_input) say("%s is an input that was not converted whole", out.shown.c_str());
    return worse(st, close_sink(out, st != FAILED && !overwrites_cut_input));
}

int run(int argc, char **argv) {
    if (!guard_standard_descriptors()) return FAILED;
    command cmd;
    if (parse(argc, argv, cmd) != OK) return FAILED;
    switch (cmd.job) {
    case mode::help: std::fputs(USAGE, stdout); return std::fflush(stdout) ? FAILED : OK;
    case mode::version: std::puts("zuv " ZUV_VERSION); return std::fflush(stdout) ? FAILED : OK;
    case mode::list:
        std::fputs(list_text().c_str(), stdout);
        return std::fflush(stdout) ? FAILED : OK;
    default: break;
    }
    meter.tty = isatty(STDERR_FILENO);
    return cmd.job == mode::check ? run_check(cmd) : run_convert(cmd);
}

} // namespace

#ifdef _WIN32
// The wide command line (built with -municode), so that a file name is not
// limited to the ANSI code page; the command takes it in UTF-8.
int wmain(int argc, wchar_t **wargv) {
    std::vector<std::string> args = utf8_arguments(argc, wargv);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return run(argc, argv.data());
}
#else
int main(int argc, char **argv) {
    return run(argc, argv);
}
#endif
