/*
 * Checks one output against another in two ways and puts the result into words. The quick check
 * compares raw bytes and prints where the texts first part, with hex from both sides. The finer
 * one pairs up lines, splits unequal ones into cells of one character each by the encoding's
 * rules, tallies the unequal pairs in maps and renders the tallies as text. Malformed or cut-off
 * characters still become cells, so they do not stop the comparison.
 */
#include "compare.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace zuv_bench {

namespace {

// Shows up to 12 bytes before position at and 11 after it, with the byte at it in brackets. When
// at equals the size, as for a text that is a prefix of the other, nothing is bracketed.
std::string hex_around(const std::string &s, size_t at) {
    std::ostringstream r;
    const size_t from = at > 12 ? at - 12 : 0, to = std::min(s.size(), at + 12);
    for (size_t i = from; i < to; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, i == at ? "[%02X]" : "%02X ", unsigned(uint8_t(s[i])));
        r << b;
    }
    return r.str();
}

// The places where two texts part, resynchronising at line ends.
size_t differing_lines(const std::string &a, const std::string &b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    size_t parts = 0;
    while (true) {
        // Both streams are read before either is tested, so lines pair up by number and extra
        // lines of the longer text count too. getline drops the line feed, so "x" and "x\n" have
        // no differing line.
        const bool ga = bool(std::getline(sa, la)), gb = bool(std::getline(sb, lb));
        if (!ga && !gb) break;
        if (ga != gb || la != lb) ++parts;
    }
    return parts;
}

} // namespace

bool same(const std::string &what, const std::string &a, const char *a_name, const std::string &b,
          const char *b_name) {
    if (a == b) return true;
    const size_t at =
        size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    size_t line = 1;
    for (size_t i = 0; i < at && i < a.size(); ++i) line += a[i] == '\n';
    std::printf("DIFFERENT %s: %s %zu bytes, %s %zu bytes, first difference at byte %zu (line "
                "%zu), %zu differing lines\n  %-6s %s\n  %-6s %s\n",
                what.c_str(), a_name, a.size(), b_name, b.size(), at, line, differing_lines(a, b),
                a_name, hex_around(a, at).c_str(), b_name, hex_around(b, at).c_str());
    return false;
}

namespace {

// The characters of one line of output; a JIS character carries the escape
// sequence in force (none for ASCII), so that where each side puts its
// escapes does not count, only what the bytes mean.  Lines are taken to
// start in ASCII, as all these encoders leave JIS before a line feed.
std::vector<std::string> line_cells(std::string_view s, form f) {
    std::vector<std::string> r;
    std::string set;
    bool two = false;
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        size_t n = 1;
        if (f == form::utf8) {
            n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        } else if (f == form::sjis) {
            // Bytes 0xA1 to 0xDF lie between the two lead ranges and stand alone as single-byte
            // katakana.
            n = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        } else if (f == form::euc) {
            n = b == 0x8F ? 3 : b >= 0x8E && b != 0xA0 && b != 0xFF ? 2 : 1;
        } else if (b == 0x1B) {
            // An escape is ESC, any bytes from 0x20 to 0x2F, then one final byte. In ESC $ B the
            // '$' is passed over, 'B' ends it, and '$' in second place switches to two-byte
            // characters. The escape makes no cell of its own.
            size_t j = i + 1;
            while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
            j = std::min(j + 1, s.size());
            set = std::string(s.substr(i, j - i));
            two = set.size() > 2 && set[1] == '$';
            if (set == "\x1B(B") set.clear();
            i = j;
            continue;
        } else {
            n = two && b > 0x20 ? 2 : 1;
        }
        // A character cut off by the line's end becomes a shorter cell.
        n = std::min(n, s.size() - i);
        r.push_back(set + std::string(s.substr(i, n)));
        i += n;
    }
    return r;
}

std::string cell_text(const std::string &c, form f) {
    std::string r;
    size_t i = 0;
    if (!c.empty() && c[0] == '\x1B') { // the set in force, then the bytes
        r = "ESC";
        for (i = 1; i < c.size(); ++i) {
            r += c[i];
            if (c[i] >= 0x40) break;
        }
        ++i;
        r += " ";
    }
    char b[16];
    for (size_t k = i; k < c.size(); ++k) {
        std::snprintf(b, sizeof b, "%02X", unsigned(uint8_t(c[k])));
        r += b;
    }
    if (f == form::utf8 && !c.empty()) {
        const uint8_t *u = reinterpret_cast<const uint8_t *>(c.data());
        // The cell's length picks the formula, which masks off the marker bits: E3 81 82 gives
        // 0x3000 + 0x40 + 0x02, shown as U+3042.
        char32_t cp = c.size() == 1   ? u[0]
                      : c.size() == 2 ? (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu)
                      : c.size() == 3 ? (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu)
                                      : (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 |
                                            (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
        std::snprintf(b, sizeof b, " U+%04X", unsigned(cp));
        r += b;
    }
    return r.empty() ? "(none)" : r;
}

// Pairs of cells (zuv's, the reference's) and how often they stand.
using cell_counts = std::map<std::pair<std::string, std::string>, size_t>;

// The six most frequent pairs, a line each.
void list_cells(const cell_counts &m, form f, std::string &r) {
    std::vector<std::pair<size_t, std::pair<std::string, std::string>>> v;
    for (const auto &[k, n] : m) v.push_back({n, k});
    // Only counts are compared, so pairs that occur equally often come in no promised order.
    std::sort(v.begin(), v.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    for (size_t i = 0; i < v.size() && i < 6; ++i)
        r += "\n      zuv " + cell_text(v[i].second.first, f) + "  ref " +
             cell_text(v[i].second.second, f) + "  x" + std::to_string(v[i].first);
    if (v.size() > 6) r += "\n      ...";
}

} // namespace

std::string cell_differences(const std::string &a, const std::string &b, form f) {
    if (a == b) return "equal";
    cell_counts cells, firsts;
    size_t unaligned = 0, places = 0;
    std::string_view sa(a), sb(b);
    while (!sa.empty() || !sb.empty()) {
        // Without a further line feed find returns npos, which min turns into the rest of the
        // text. A text that is used up supplies empty lines until the other ends.
        const size_t ea = std::min(sa.find('\n'), sa.size()),
                     eb = std::min(sb.find('\n'), sb.size());
        const std::string_view la = sa.substr(0, ea), lb = sb.substr(0, eb);
        sa.remove_prefix(std::min(ea + 1, sa.size()));
        sb.remove_prefix(std::min(eb + 1, sb.size()));
        if (la == lb) continue;
        const std::vector<std::string> ca = line_cells(la, f), cb = line_cells(lb, f);
        if (ca.size() == cb.size()) {
            // One pair that differs in three spots adds one entry to cells but 3 to places.
            for (size_t i = 0; i < ca.size(); ++i)
                if (ca[i] != cb[i]) ++places, ++cells[{ca[i], cb[i]}];
            continue;
        }
        ++unaligned;
        // A missing or extra character shifts all that follow, so only the first unequal pair is
        // recorded. If one line's cells run out first, its side is the empty string, printed as
        // "(none)".
        const size_t i =
            size_t(std::mismatch(ca.begin(), ca.end(), cb.begin(), cb.end()).first - ca.begin());
        ++firsts[{i < ca.size() ? ca[i] : "", i < cb.size() ? cb[i] : ""}];
    }
    std::string r;
    if (!cells.empty()) {
        r = std::to_string(cells.size()) + (cells.size() == 1 ? " cell differs" : " cells differ") +
            " in " + std::to_string(places) + (places == 1 ? " place" : " places");
        list_cells(cells, f, r);
    }
    if (unaligned) {
        r += (r.empty() ? "" : "\n    and ") + std::to_string(unaligned) +
             (unaligned == 1 ? " line" : " lines") + " of other lengths, first parting at";
        list_cells(firsts, f, r);
    }
    return r;
}

} // namespace zuv_bench
