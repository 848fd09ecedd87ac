// The round trip through Unicode: every valid text of a form, taken to
// UTF-8 and back to the same form with the defaults, gives its bytes again,
// but for the many-to-one cells src/unicode/README.md lists (the encoder
// writes one cell of each code point) and where shift sequences stand.
// Texts are compared as their characters: the cells and their sets, escape
// sequences left out.  What else comes back changed is listed below, each
// with why; the list shrinks as the encoders learn.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zuv.h"

namespace {

namespace fs = std::filesystem;

// A form and the names that read it exactly (or from where detection
// starts) and write it with ESC $ B and ESC ( B.
struct form {
    const char *folder; // the corpus folder of its documents
    const char *in, *out;
    enum kind { euc, sjis, dec, jis, jis8 } how;
};
const form FORMS[] = {
    {"EUC-JP", "EUC-JP", "EUC-JP", form::euc},
    {"SHIFT_JIS", "Shift_JIS", "Shift_JIS", form::sjis},
    {"SHIFT_JIS-UDC", "CP932", "CP932", form::sjis},
    {"ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP", form::jis},
    {"ISO-2022-JP-1", "ISO-2022-JP-1", "ISO-2022-JP-1", form::jis},
    {"JIS7-SOSI", "JIS", "JISBB", form::jis},
    {"JIS-ESCI", "JISI", "JISIBB", form::jis},
    {"JIS8", "ISO-2022-JP-JIS8", "JIS8BB", form::jis8},
    {"DEC", "DEC", "DEC", form::dec},
};

// A character as the form holds it: its set and its bytes in that set.
enum set { ascii, roman, kana, x0208, x0212, sjis_user };
struct token {
    set s;
    unsigned v; // the byte, or the two bytes (row << 8 | cell, 0x21-based)
    bool operator==(const token &t) const { return s == t.s && v == t.v; }
    bool operator<(const token &t) const { return s != t.s ? s < t.s : v < t.v; }
};

std::string name_of(const token &t) {
    static const char *const sets[] = {"ASCII",      "JIS-Roman",  "kana",
                                       "JIS X 0208", "JIS X 0212", "Shift_JIS user-defined"};
    char s[64];
    std::snprintf(s, sizeof s, "%s %04X", sets[t.s], t.v);
    return s;
}

// The characters of a text in the form; escape sequences and shifts only
// choose the set.  A byte JIS-Roman gives as in ASCII is ASCII.
std::vector<token> tokens(const std::string &text, form::kind how) {
    std::vector<token> t;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    set in = ascii;
    bool so = false;
    for (size_t i = 0; i < n;) {
        const unsigned b = p[i], b1 = i + 1 < n ? p[i + 1] : 0, b2 = i + 2 < n ? p[i + 2] : 0;
        if (how == form::euc) {
            if (b == 0x8E)
                t.push_back({kana, b1 & 0x7F}), i += 2;
            else if (b == 0x8F)
                t.push_back({x0212, (b1 & 0x7F) << 8 | (b2 & 0x7F)}), i += 3;
            else if (b >= 0x80)
                t.push_back({x0208, (b & 0x7F) << 8 | (b1 & 0x7F)}), i += 2;
            else
                t.push_back({ascii, b}), ++i;
        } else if (how == form::sjis) {
            if (b < 0x80) {
                t.push_back({ascii, b}), ++i;
            } else if (b >= 0xA1 && b <= 0xDF) {
                t.push_back({kana, b & 0x7F}), ++i;
            } else if (b >= 0xF0) {
                t.push_back({sjis_user, b << 8 | b1}), i += 2;
            } else {
                // The JIS cell of the pair.
                unsigned row = (b < 0xA0 ? b - 0x70 : b - 0xB0) * 2 - (b1 < 0x9F ? 1 : 0);
                unsigned cell = b1 < 0x9F ? b1 - (b1 < 0x80 ? 0x1F : 0x20) : b1 - 0x7E;
                t.push_back({x0208, row << 8 | cell}), i += 2;
            }
        } else if (how == form::dec) {
            if (b < 0x80)
                t.push_back({ascii, b}), ++i;
            else if (b1 >= 0x80)
                t.push_back({x0208, (b & 0x7F) << 8 | (b1 & 0x7F)}), i += 2;
            else
                t.push_back({x0212, (b & 0x7F) << 8 | b1}), i += 2;
        } else if (b == 0x1B) {
            const std::string esc = text.substr(i + 1, 3);
            const struct {
                const char *seq;
                set s;
            } escapes[] = {{"$(D", x0212}, {"$B", x0208}, {"$@", x0208}, {"&@", in},
                           {"(B", ascii},  {"(J", roman}, {"(H", roman}, {"(I", kana}};
            size_t len = 1;
            for (const auto &e : escapes)
                if (esc.compare(0, std::string(e.seq).size(), e.seq) == 0) {
                    in = e.s;
                    len += std::string(e.seq).size();
                    break;
                }
            so = false;
            i += len;
        } else if (b == 0x0E || b == 0x0F) {
            so = b == 0x0E;
            ++i;
        } else if (so || (how == form::jis8 && b >= 0xA1 && b <= 0xDF)) {
            t.push_back({kana, b & 0x7F}), ++i;
        } else if ((in == x0208 || in == x0212) && b > 0x20 && b < 0x7F) {
            t.push_back({in, b << 8 | b1}), i += 2;
        } else {
            const bool plain = in != kana && (in != roman || (b != 0x5C && b != 0x7E));
            t.push_back({in == kana && b > 0x20 ? kana : plain ? ascii : in, b}), ++i;
        }
    }
    return t;
}

// The many-to-one cells of the default profile, from src/unicode/README.md:
// each cell's code point.
std::map<token, unsigned> many_to_one() {
    std::ifstream f(std::string(ZUV_SOURCE_DIR) + "/src/unicode/README.md");
    std::string line;
    bool in = false;
    std::map<token, unsigned> m;
    while (std::getline(f, line)) {
        if (line.rfind("### ", 0) == 0) in = line == "### whatwg";
        if (!in || line.rfind("| U+", 0) != 0) continue;
        const unsigned cp = unsigned(std::stoul(line.substr(4), nullptr, 16));
        std::string cells = line.substr(line.find('|', 2) + 1);
        cells = cells.substr(0, cells.find('|'));
        std::stringstream s(cells);
        for (std::string c; std::getline(s, c, ',');) {
            unsigned a = 0, b = 0, x = 0;
            if (std::sscanf(c.c_str(), " JIS X 0212 %u-%u", &a, &b) == 2)
                m[{x0212, (a + 0x20) << 8 | (b + 0x20)}] = cp;
            else if (std::sscanf(c.c_str(), " Shift_JIS %x", &x) == 1)
                m[{sjis_user, x}] = cp;
            else if (std::sscanf(c.c_str(), " %u-%u", &a, &b) == 2)
                m[{x0208, (a + 0x20) << 8 | (b + 0x20)}] = cp;
        }
    }
    return m;
}

std::string convert(const std::string &in, const char *to, const char *from, zuv_report *r,
                    int unmapped = ZUV_UNMAPPED_GETA) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.unmapped = unmapped;
    o.extended = 1; // DEC Kanji and the Shift_JIS user-defined leads
    std::string out(11 * in.size() + 16, '\0');
    size_t len = 0;
    const int code =
        ZUV_convert_opt(out.data(), out.size(), &len, to, in.data(), in.size(), from, &o, r);
    if (code < 0) return "";
    out.resize(len);
    return out;
}

// What changes in a round trip that the many-to-one cells do not explain,
// each with an example: "FORM: SET" -> count.
struct changes {
    std::map<std::string, size_t> count;
    std::map<std::string, std::string> example;
    void note(const std::string &what, const std::string &e) {
        if (!count[what]++) example[what] = e;
    }
};

// Compares a text with its round trip, character by character.
void compare(const form &f, const std::string &text, const std::string &where,
             const std::map<token, unsigned> &m, changes &c) {
    zuv_report r{};
    const std::string u8 = convert(text, "UTF-8", f.in, &r);
    const std::string back = convert(u8, f.out, "UTF-8", &r);
    if (back == text) return;
    const std::vector<token> a = tokens(text, f.how), b = tokens(back, f.how);
    if (a.size() != b.size()) {
        c.note(std::string(f.folder) + ": characters lost or added", where);
        return;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const auto x = m.find(a[i]), y = m.find(b[i]);
        if (x != m.end() && y != m.end() && x->second == y->second) continue; // documented
        static const char *const sets[] = {"ASCII",      "JIS-Roman",  "kana",
                                           "JIS X 0208", "JIS X 0212", "Shift_JIS F0-FC"};
        c.note(std::string(f.folder) + ": " + sets[a[i].s],
               where + ": " + name_of(a[i]) + " came back as " + name_of(b[i]));
    }
}

// What comes back changed, beyond the many-to-one cells: the set of the
// character in the form it came from, and why.
struct known_change {
    const char *set, *why;
};
const std::vector<known_change> KNOWN = {};

bool ends_with(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void check(const changes &c, const char *what) {
    for (const auto &[k, n] : c.count) {
        bool known = false;
        for (const known_change &e : KNOWN) known = known || ends_with(k, e.set);
        EXPECT_TRUE(known) << what << ": " << k << ": " << n << " characters, e.g. "
                           << c.example.at(k);
        if (known) std::cout << what << ": " << k << ": " << n << " characters changed\n";
    }
    for (const known_change &e : KNOWN) {
        bool seen = false;
        for (const auto &kv : c.count) seen = seen || ends_with(kv.first, e.set);
        if (!seen) std::cout << what << ": nothing changes any longer in " << e.set << "\n";
    }
}

// The cells a form can hold, each as a text of its own.
std::vector<std::string> cells_of(const form &f) {
    std::vector<std::string> v;
    const auto two = [&](unsigned a, unsigned b) { v.push_back({char(a), char(b)}); };
    for (unsigned r = 0x21; r <= 0x7E; ++r)
        for (unsigned k = 0x21; k <= 0x7E; ++k) {
            switch (f.how) {
            case form::euc:
                two(r | 0x80, k | 0x80);
                v.push_back({'\x8F', char(r | 0x80), char(k | 0x80)});
                break;
            case form::dec:
                two(r | 0x80, k | 0x80);
                two(r | 0x80, k);
                break;
            case form::sjis: break;
            default:
                v.push_back("\x1b$B" + std::string{char(r), char(k)} + "\x1b(B");
                // RFC 1468 has no JIS X 0212; ISO-2022-JP-1 and zuv's forms do.
                if (std::string(f.in) != "ISO-2022-JP")
                    v.push_back("\x1b$(D" + std::string{char(r), char(k)} + "\x1b(B");
            }
        }
    if (f.how == form::sjis)
        for (unsigned a = 0x81; a <= 0xFC; ++a)
            for (unsigned b = 0x40; b <= 0xFC; ++b)
                if ((a < 0xA0 || a >= 0xE0) && b != 0x7F) two(a, b);
    for (unsigned k = 0x21; k <= 0x5F; ++k) {
        switch (f.how) {
        case form::euc: two(0x8E, k | 0x80); break;
        case form::sjis: v.push_back({char(k | 0x80)}); break;
        case form::jis8: v.push_back({char(k | 0x80)}); break;
        case form::jis:
            if (std::string(f.out).rfind("JISI", 0) == 0)
                v.push_back("\x1b(I" + std::string{char(k)} + "\x1b(B");
            else if (std::string(f.out).rfind("JIS", 0) == 0)
                v.push_back({'\x0E', char(k), '\x0F'});
            break;
        case form::dec: break;
        }
    }
    if (f.how == form::jis || f.how == form::jis8)
        for (unsigned b = 0x21; b <= 0x7E; ++b)
            v.push_back("\x1b(J" + std::string{char(b)} + "\x1b(B");
    return v;
}

TEST(RoundTrip, EveryCellOfEveryForm) {
    const std::map<token, unsigned> m = many_to_one();
    ASSERT_GT(m.size(), 300u); // the README's table was read
    changes c;
    for (const form &f : FORMS) {
        if (std::string(f.folder) == "SHIFT_JIS-UDC") continue; // the same as SHIFT_JIS
        for (const std::string &cell : cells_of(f)) {
            zuv_report r{};
            // Only what the form holds: the cells its reading maps.
            const std::string u8 = convert(cell, "UTF-8", f.in, &r, ZUV_UNMAPPED_ERROR);
            if (u8.empty() || r.replaced) continue;
            compare(f, cell, "cell", m, c);
        }
    }
    check(c, "cells");
}

TEST(RoundTrip, EveryDocumentOfTheCorpus) {
    const fs::path docs = fs::path(ZUV_CORPUS) / "docs";
    if (!fs::exists(docs)) GTEST_SKIP() << "no corpus at " << docs;
    const std::map<token, unsigned> m = many_to_one();
    changes c;
    size_t seen = 0;
    for (const form &f : FORMS) {
        const fs::path dir = docs / f.folder;
        if (!fs::exists(dir)) continue;
        for (const auto &e : fs::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            compare(f, s.str(), std::string(f.folder) + "/" + e.path().filename().string(), m, c);
            ++seen;
        }
    }
    EXPECT_GT(seen, 50u);
    check(c, "corpus");
}

} // namespace
