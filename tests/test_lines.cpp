#include <gtest/gtest.h>

#include "base/escape.h"
#include "detect/lines.h"
#include "util.h"

using namespace zuv;

namespace {
// The lines read_line delivers for a NUL-terminated and for a sized text.
std::vector<std::string> pieces(line_reader r) {
    std::vector<std::string> out;
    const uint8_t *line;
    while (size_t n = read_line(r, &line))
        out.emplace_back(reinterpret_cast<const char *>(line), n);
    // Once it has delivered 0 it goes on doing so.
    EXPECT_EQ(read_line(r, &line), 0u);
    return out;
}
std::vector<std::string> pieces(const std::string &text) {
    auto whole = pieces(text_reader(text.c_str()));
    EXPECT_EQ(whole, pieces(sized_reader(text.data(), text.size())));
    return whole;
}
} // namespace

TEST(ReadLine, Lines) {
    using v = std::vector<std::string>;
    const std::string a2047(2047, 'a'), long_line(200000, 'b');
    struct {
        std::string text;
        v expected;
    } cases[] = {
        {"", {}},
        {"ab\ncd", {"ab\n", "cd"}},
        {"\n\n", {"\n", "\n"}},
        // However long, a line is one line: past the reader's look-ahead too.
        {a2047 + "\n", {a2047 + "\n"}},
        {a2047 + "a", {a2047 + "a"}},
        {long_line + "\nc", {long_line + "\n", "c"}},
        {"x\n" + long_line, {"x\n", long_line}},
        {test::bytes("41 FF 42 0A"), {"A"}},
        {test::bytes("FF 41"), {}},
        {test::bytes("41 0A FF 0A 42"), {"A\n"}},
        // CR is no line end.
        {"a\rb\rc\n", {"a\rb\rc\n"}},
    };
    for (const auto &c : cases) EXPECT_EQ(pieces(c.text), c.expected) << c.text.size() << " bytes";
}

TEST(ReadLine, SizedTextEndsAtNulOrLength) {
    const std::string text("ab\ncd\0ef", 8);
    EXPECT_EQ(pieces(sized_reader(text.data(), 8)), (std::vector<std::string>{"ab\n", "cd"}));
    EXPECT_EQ(pieces(sized_reader(text.data(), 4)), (std::vector<std::string>{"ab\n", "c"}));
    EXPECT_TRUE(pieces(sized_reader(nullptr, 0)).empty());
    EXPECT_TRUE(pieces(text_reader(nullptr)).empty());
}

TEST(ReadLine, LongTextAcrossScanBlocks) {
    // Terminators far into the text, past the reader's look-ahead.
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string cut = text;
    cut[200001] = '\xFF';
    const auto all = pieces(text), part = pieces(cut);
    ASSERT_EQ(all.size(), 30000u);
    std::string joined;
    for (const auto &p : part) joined += p;
    EXPECT_EQ(joined, text.substr(0, 200001));
}

TEST(ReadLine, FirstTerminatorAtEveryPosition) {
    // Lengths around the vector widths a search may step by, among the
    // bytes next to 00 and FF; each buffer is exactly n bytes, so a read
    // past it is caught under AddressSanitizer.
    const uint8_t near[] = {0x01, 0xFE, 0x7F, 0x80, 0x0A};
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 79, 130, 200}) {
        std::vector<uint8_t> text(n);
        for (size_t i = 0; i < n; ++i) text[i] = near[i % sizeof near];
        EXPECT_EQ(find_terminator(text.data(), n), n) << n;
        for (size_t k = 0; k < n; ++k)
            for (uint8_t end : {0x00, 0xFF}) {
                std::vector<uint8_t> cut = text;
                cut[k] = end;
                if (k + 1 < n) cut[n - 1] = uint8_t(~end); // a later one does not count
                EXPECT_EQ(find_terminator(cut.data(), n), k) << n << " " << k << " " << int(end);
            }
    }
}

TEST(Escapes, TableRowsAndNearMisses) {
    struct {
        const char *after; // bytes after ESC, padded with line feeds
        int length;        // 0: no match
        int decoder, detector;
    } cases[] = {
        {"$B", 3, 1, 1}, {"$@", 3, 1, 1},  {"&@\x1b$B", 6, 1, 1}, {"(B", 3, 0, 0},
        {"(J", 3, 0, 0}, {"(H", 3, 0, 0},  {"(I", 3, 4, 1},       {"$(D", 4, 2, 1},
        {"$A", 0, 0, 0}, {"$(C", 0, 0, 0}, {"&@\x1b$@", 0, 0, 0}, {"&@", 0, 0, 0},
        {"(b", 0, 0, 0}, {"$", 0, 0, 0},   {"", 0, 0, 0},         {"((B", 0, 0, 0},
        {")I", 0, 0, 0}, {"$)D", 0, 0, 0},
    };
    for (const auto &c : cases) {
        uint8_t buf[ESCAPE_LOOKAHEAD + 1];
        std::memset(buf, LF, sizeof buf);
        std::memcpy(buf, c.after, std::strlen(c.after));
        const escape_row *row = match_escape(buf);
        if (c.length == 0) {
            EXPECT_EQ(row, nullptr) << c.after;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.after;
        EXPECT_EQ(row->length, c.length) << c.after;
        EXPECT_EQ(shift_int(row->decoder_state), c.decoder) << c.after;
        EXPECT_EQ(shift_int(row->detector_state), c.detector) << c.after;
    }
    const uint8_t bytes[] = {'$', 'B', 'x'};
    EXPECT_EQ(match_prefix("$B", bytes), 1);
    EXPECT_EQ(match_prefix("$Bx", bytes), 1);
    EXPECT_EQ(match_prefix("$@", bytes), 0);
}
