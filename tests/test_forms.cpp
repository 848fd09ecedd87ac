// The registry of forms (base/forms.h) against what is written about them
// by hand: the tables of README.md and the name lists of the man page.  (The
// names table and the writers are checked against it where they are built.)
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "base/forms.h"

namespace {

using zuv::form_has;
using zuv::form_info;
using zuv::FORMS;

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines from the one that starts with `start` up to the first blank
// line (or, with `stop`, the first that starts with it).
std::string section(const std::string &text, const std::string &start,
                    const std::string &stop = "") {
    const size_t a = text.find("\n" + start);
    EXPECT_NE(a, std::string::npos) << start;
    if (a == std::string::npos) return "";
    const size_t b = text.find(stop.empty() ? "\n\n" : "\n" + stop, a + 1 + start.size());
    return text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// The part of a text after `a` up to `b` (or the end).
std::string between(const std::string &text, const std::string &a, const std::string &b = "") {
    const size_t i = text.find(a);
    EXPECT_NE(i, std::string::npos) << a;
    if (i == std::string::npos) return "";
    const size_t j = b.empty() ? std::string::npos : text.find(b, i + a.size());
    return text.substr(i + a.size(), j == std::string::npos ? std::string::npos : j - i - a.size());
}

// The words of a text, split at anything but letters, digits, '-' and '_'
// (roff's quotes and commas, Markdown's bars and backquotes).
std::set<std::string> words(const std::string &text) {
    std::set<std::string> w;
    std::string cur;
    for (const char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
            cur += c;
        } else if (!cur.empty()) {
            w.insert(cur);
            cur.clear();
        }
    }
    return w;
}

// The first cells of a Markdown table's rows, without backquotes.
std::set<std::string> first_cells(const std::string &table) {
    std::set<std::string> cells;
    std::istringstream in(table);
    std::string line;
    for (int row = 0; std::getline(in, line); ++row) {
        if (row < 2 || line.size() < 2 || line[0] != '|') continue; // the heading and rule
        std::string cell = line.substr(1, line.find('|', 1) - 1);
        std::string bare;
        for (const char c : cell)
            if (c != '`' && c != ' ') bare += c;
        cells.insert(bare);
    }
    return cells;
}

std::string constant_of(const form_info &f) {
    std::string c = "CODE_";
    for (const char *p = f.name; *p; ++p)
        if (*p != '-') c += *p;
    return c;
}

TEST(Forms, ReadmeTablesAreTheRegistrys) {
    const std::string readme = read_file(std::string(ZUV_SOURCE_DIR) + "/README.md");
    // Result codes: a row for each result, with its value and constant.
    const std::string results = section(readme, "| code | name | meaning |");
    std::set<std::string> constants;
    for (const form_info &f : FORMS) {
        if (!form_has(f, zuv::FORM_RESULT)) continue;
        char row[64];
        std::snprintf(row, sizeof row, "| 0x%03X | `%s` |", unsigned(f.code),
                      constant_of(f).c_str());
        EXPECT_NE(results.find(row), std::string::npos) << row;
        constants.insert(constant_of(f));
    }
    for (const std::string &w : words(results)) {
        if (w.rfind("CODE_", 0) != 0) continue;
        EXPECT_EQ(constants.count(w), 1u) << w << " is no result";
    }
    // Encoding names: AUTO and each legacy form with an own name; UTF-8 has
    // a section of its own, which names it.
    std::set<std::string> names = {"AUTO", "anythingelse"};
    for (const form_info &f : FORMS) {
        if (!f.name || !(f.props & (zuv::FORM_INPUT | zuv::FORM_OUTPUT))) continue;
        if (!form_has(f, zuv::FORM_UNICODE)) {
            names.insert(f.name);
            continue;
        }
        EXPECT_NE(section(readme, "### UTF-8", "##").find(std::string("\"") + f.name + "\""),
                  std::string::npos)
            << f.name;
    }
    EXPECT_EQ(first_cells(section(readme, "| name | input | output |")), names);
}

TEST(Forms, ManPageListsTheRegistrysNames) {
    const std::string man = read_file(std::string(ZUV_SOURCE_DIR) + "/tools/zuv.1");
    // The lists themselves, not the paragraphs around them.
    const std::set<std::string> from =
        words(between(section(man, ".BI \\-f ", ".TP"), "one of", "or a label"));
    const std::set<std::string> to =
        words(between(section(man, ".BI \\-t ", ".TP"), "one of", "or a label"));
    const std::set<std::string> check =
        words(between(section(man, ".BR \\-c \", \" \\-\\-check", ".TP"), "is one of", "names"));
    const std::set<std::string> own =
        words(between(section(man, ".B \\-\\-short\\-names", ".TP"), "instead,"));
    // The forms only labels name, in the paragraph on labels.
    const std::set<std::string> labels =
        words(between(man, "The labels other software uses", ".B \\-\\-list"));
    for (const form_info &f : FORMS) {
        if (!f.name) continue;
        if (form_has(f, zuv::FORM_SIZED)) {
            EXPECT_EQ(labels.count(f.name), 1u) << "label " << f.name;
        } else if (form_has(f, zuv::FORM_INPUT)) {
            EXPECT_EQ(from.count(f.name), 1u) << "-f " << f.name;
        }
        if (form_has(f, zuv::FORM_OUTPUT) && !form_has(f, zuv::FORM_SIZED)) {
            EXPECT_EQ(to.count(f.name), 1u) << "-t " << f.name;
        }
        if (form_has(f, zuv::FORM_RESULT)) {
            EXPECT_EQ(check.count(f.standard), 1u) << "--check " << f.standard;
            EXPECT_EQ(own.count(f.name), 1u) << "--short-names " << f.name;
        }
    }
}

} // namespace
