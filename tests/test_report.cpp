// The span of the first replacement: its text offset and the bytes of input
// that made it, from the whole-text call, the stream at any split and the
// UTF-16 conversion alike, and zuv_report_ex's size as the ABI has it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/utf16.h"
#include "util.h"
#include "zuv.h"

namespace {

using told = test::reported;

told whole(const std::string &in, const char *to, const char *from, int unmapped) {
    const zuv_options o = test::with_unmapped(unmapped);
    return test::convert_ex(in, from, to, &o);
}

// The stream fed `chunk` bytes at a time; its report once it is finished.
told streamed(const std::string &in, const char *to, const char *from, int unmapped, size_t chunk) {
    const zuv_options o = test::with_unmapped(unmapped);
    std::vector<size_t> cuts;
    for (size_t at = chunk; at < in.size(); at += chunk) cuts.push_back(at);
    return test::stream_ex(in, from, to, &o, cuts);
}

struct span_case {
    const char *what;
    std::string in;
    const char *from, *to;
    int unmapped;
    unsigned long long replaced, at, length;
};

// The stream's finish gives the result code where the whole call gives
// ZUV_E_UNMAPPED, when the last line stopped: the report's `stopped` tells.
void expect_same(const told &t, const told &w, const std::string &where) {
    EXPECT_EQ(t.report.size, sizeof(zuv_report_ex)) << where;
    EXPECT_EQ(t.report.replaced, w.report.replaced) << where;
    EXPECT_EQ(t.report.first_replaced, w.report.first_replaced) << where;
    EXPECT_EQ(t.report.first_length, w.report.first_length) << where;
    EXPECT_EQ(t.report.stopped, w.report.stopped) << where;
}

TEST(Report, FirstReplacementSpans) {
    const int geta = ZUV_UNMAPPED_GETA, error = ZUV_UNMAPPED_ERROR;
    const span_case cases[] = {
        // UTF-8 input: the maximal subpart of an invalid sequence, or a
        // whole character without a form in the output.
        {"cut short by a line feed", "ab\xe3\x81\n", "UTF-8", "SJIS", geta, 1, 2, 2},
        {"cut short, into UTF-8", "ab\xe3\x81\n", "UTF-8", "UTF-8", geta, 1, 2, 2},
        {"cut short by the end", "ab\xf0\x9f\x98", "UTF-8", "UTF-8", geta, 1, 2, 3},
        {"a lead that is never valid", "\xc0\xafx", "UTF-8", "UTF-8", geta, 2, 0, 1},
        {"a surrogate", "x\xed\xa0\x80", "UTF-8", "EUC", geta, 3, 1, 1},
        {"above U+10FFFF", "x\xf4\x90\x80\x80", "UTF-8", "UTF-8", geta, 4, 1, 1},
        {"no form in Shift_JIS", "ab\xf0\x9f\x98\x80x", "UTF-8", "SJIS", geta, 1, 2, 4},
        {"no form, stopping", "ab\xf0\x9f\x98\x80x", "UTF-8", "SJIS", error, 1, 2, 4},
        {"after lines", "abc\nde\n\xe6\x97\xa5\xe3\x81\n", "UTF-8", "EUC", geta, 1, 10, 2},
        // Legacy input into UTF-8: the sequence the decoder takes, an ASCII
        // trail read again.
        {"Shift_JIS lead, ASCII trail", "a\x81 z", "Shift_JIS", "UTF-8", geta, 1, 1, 1},
        {"Shift_JIS lead, high trail", "a\x81\xfdz", "Shift_JIS", "UTF-8", geta, 1, 1, 2},
        {"Shift_JIS stray byte", "a\xfdz", "Shift_JIS", "UTF-8", error, 1, 1, 1},
        {"EUC-JP lead, ASCII trail", "a\xa1\x41z", "EUC-JP", "UTF-8", geta, 1, 1, 1},
        {"EUC-JP SS3, ASCII third", "a\x8f\xa1\x41z", "EUC-JP", "UTF-8", geta, 1, 1, 2},
        {"EUC-JP SS3, high third", "a\x8f\xa1\xa0z", "EUC-JP", "UTF-8", geta, 1, 1, 3},
        {"EUC-JP empty cell", "a\xa9\xa1z", "EUC-JP", "UTF-8", geta, 1, 1, 2},
        {"JIS pair with a line feed", "a\x1b$B\x30\n", "ISO-2022-JP", "UTF-8", geta, 1, 4, 2},
        {"JIS pair cut by the end", "a\x1b$B\x30", "ISO-2022-JP", "UTF-8", geta, 1, 4, 1},
        {"JIS unknown escape", "a\x1b(Zb", "ISO-2022-JP", "UTF-8", geta, 1, 1, 1},
        // Legacy into legacy, an input named exactly: the invalid sequence
        // that one replacement stands for.
        {"EUC-JP to Shift_JIS", "a\xa1\x41z", "EUC-JP", "SJIS", geta, 1, 1, 1},
        {"EUC-JP SS3 to Shift_JIS", "a\x8f\xa1\xa0z", "EUC-JP", "SJIS", geta, 1, 1, 3},
        {"Shift_JIS to EUC", "a\x81\xfdz", "Shift_JIS", "EUC", geta, 1, 1, 2},
        {"Shift_JIS to EUC, stopping", "a\x81\xfdz", "Shift_JIS", "EUC", error, 1, 1, 2},
        {"nothing replaced", "a\xa4\xa2z", "EUC-JP", "UTF-8", geta, 0, 0, 0},
    };
    for (const span_case &c : cases) {
        SCOPED_TRACE(c.what);
        const told w = whole(c.in, c.to, c.from, c.unmapped);
        EXPECT_EQ(w.report.size, sizeof(zuv_report_ex));
        EXPECT_EQ(w.report.replaced, c.replaced);
        EXPECT_EQ(w.report.first_replaced, c.at);
        EXPECT_EQ(w.report.first_length, c.length);
        EXPECT_EQ(w.report.stopped, c.unmapped == error);
        EXPECT_EQ(w.code == ZUV_E_UNMAPPED, c.unmapped == error);
        for (const size_t chunk : {size_t(1), size_t(3), c.in.size()})
            expect_same(streamed(c.in, c.to, c.from, c.unmapped, chunk), w,
                        "chunks of " + std::to_string(chunk));
        if (std::strcmp(c.to, "UTF-8") == 0) {
            // The UTF-16 conversion the Python package builds its str from.
            const zuv_options o = test::with_unmapped(c.unmapped);
            std::vector<uint8_t> units(zuv::utf16_bound(c.in.size()));
            const zuv::utf16_result u =
                zuv::convert_utf16(units.data(), c.in.data(), c.in.size(), c.from, &o);
            expect_same({u.code, "", u.report}, w, "UTF-16");
        }
    }
}

// A long line goes through the stream a window at a time: a replacement at
// or near a window's edge has the span the whole call gives it.
TEST(Report, SpansAtTheStreamsWindowEdges) {
    const struct {
        const char *bad, *from, *to;
    } kinds[] = {{"\xe3\x81", "UTF-8", "SJIS"},
                 {"\xf0\x9f\x98\x80", "UTF-8", "SJIS"},
                 {"\x81\xfd", "Shift_JIS", "UTF-8"},
                 {"\x8f\xa1\xa0", "EUC-JP", "UTF-8"},
                 {"\x8f\xa1\xa0", "EUC-JP", "SJIS"}};
    for (const auto &k : kinds) {
        for (const size_t before : {size_t(32768 - 2), size_t(65536 - 3), size_t(65536 - 1),
                                    size_t(65536), size_t(65536 + 1), size_t(131072 - 2)}) {
            std::string text(before, 'a');
            text += k.bad;
            text += std::string(70000, 'b') + "\n";
            const told w = whole(text, k.to, k.from, ZUV_UNMAPPED_GETA);
            ASSERT_EQ(w.report.first_replaced, before) << k.from;
            ASSERT_EQ(w.report.first_length, std::strlen(k.bad)) << k.from;
            for (const size_t chunk : {size_t(4096), size_t(65536 + 7)})
                expect_same(streamed(text, k.to, k.from, ZUV_UNMAPPED_GETA, chunk), w,
                            std::string(k.from) + " at " + std::to_string(before) + ", chunks of " +
                                std::to_string(chunk));
        }
    }
}

// zuv_report_ex begins with its size: one below the first version's is
// refused and nothing is written; the first version's is filled as far as
// its fields go, a later version's larger one as far as this version's
// fields go, and `size` says how far.
TEST(Report, SizeOfTheReport) {
    const std::string bad = "a\x81\xfd";
    const zuv_options o = ZUV_OPTIONS_DEFAULT;
    char out[64];
    size_t len = 99;
    zuv_report_ex small{};
    std::memset(&small, 0x5A, sizeof small);
    small.size = ZUV_REPORT_EX_SIZE_1 - 1;
    EXPECT_EQ(ZUV_convert_ex(out, sizeof out, &len, "UTF-8", bad.data(), bad.size(), "Shift_JIS",
                             &o, &small),
              ZUV_E_ARG);
    EXPECT_EQ(len, 99u);
    EXPECT_EQ(small.size, ZUV_REPORT_EX_SIZE_1 - 1);
    EXPECT_EQ(small.replaced, 0x5A5A5A5A5A5A5A5Aull);
    zuv_report_ex first{};
    std::memset(&first, 0x5A, sizeof first);
    for (const size_t size : {ZUV_REPORT_EX_SIZE_1, sizeof(zuv_report_ex) - 1}) {
        first.size = size;
        EXPECT_EQ(ZUV_convert_ex(out, sizeof out, &len, "UTF-8", bad.data(), bad.size(),
                                 "Shift_JIS", &o, &first),
                  CODE_SJIS);
        EXPECT_EQ(first.size, ZUV_REPORT_EX_SIZE_1);
        EXPECT_EQ(first.first_length, 2u);
        EXPECT_EQ(first.first_kind, 0x5A5A5A5A);
    }
    // NULL: no report.
    EXPECT_EQ(ZUV_convert_ex(out, sizeof out, &len, "UTF-8", bad.data(), bad.size(), "Shift_JIS",
                             &o, nullptr),
              CODE_SJIS);

    struct later {
        zuv_report_ex known;
        unsigned long long more;
    } big;
    std::memset(&big, 0x5A, sizeof big);
    big.known.size = sizeof big;
    EXPECT_EQ(ZUV_convert_ex(out, sizeof out, &len, "UTF-8", bad.data(), bad.size(), "Shift_JIS",
                             &o, &big.known),
              CODE_SJIS);
    EXPECT_EQ(big.known.size, sizeof(zuv_report_ex));
    EXPECT_EQ(big.known.first_replaced, 1u);
    EXPECT_EQ(big.known.first_length, 2u);
    EXPECT_EQ(big.known.first_kind, ZUV_REPLACED_INVALID);
    EXPECT_EQ(big.more, 0x5A5A5A5A5A5A5A5Aull);

    // A name the functions with options do not take: an empty report.
    zuv_report_ex named = ZUV_REPORT_EX_INIT;
    named.replaced = 7;
    EXPECT_EQ(ZUV_convert_ex(out, sizeof out, &len, "UTF-8", bad.data(), bad.size(), "KOI8-R", &o,
                             &named),
              ZUV_E_NAME);
    EXPECT_EQ(named.size, sizeof(zuv_report_ex));
    EXPECT_EQ(named.replaced, 0u);

    zuv_stream *s = ZUV_stream_open_opt("UTF-8", "Shift_JIS", &o, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZUV_stream_report(s, nullptr), ZUV_E_ARG);
    EXPECT_EQ(ZUV_stream_report(nullptr, &named), ZUV_E_ARG);
    EXPECT_EQ(ZUV_stream_report(s, &small), ZUV_E_ARG);
    first.size = ZUV_REPORT_EX_SIZE_1;
    EXPECT_EQ(ZUV_stream_report(s, &first), ZUV_OK);
    EXPECT_EQ(first.size, ZUV_REPORT_EX_SIZE_1);
    big.known.size = sizeof big;
    EXPECT_EQ(ZUV_stream_report(s, &big.known), ZUV_OK);
    EXPECT_EQ(big.known.size, sizeof(zuv_report_ex));
    EXPECT_EQ(big.known.replaced, 0u);
    ZUV_stream_close(s);

    // ZUV_convert_opt's zuv_report is as it was: the same counts, and left
    // alone when the arguments are refused.
    zuv_report r{};
    EXPECT_EQ(ZUV_convert_opt(out, sizeof out, &len, "UTF-8", bad.data(), bad.size(), "Shift_JIS",
                              &o, &r),
              CODE_SJIS);
    EXPECT_EQ(r.replaced, 1u);
    EXPECT_EQ(r.first_replaced, 1u);
    r.replaced = 7;
    EXPECT_EQ(ZUV_convert_opt(out, sizeof out, nullptr, "UTF-8", bad.data(), bad.size(),
                              "Shift_JIS", &o, &r),
              ZUV_E_ARG);
    EXPECT_EQ(r.replaced, 7u);
}

} // namespace

namespace {

// ZUV_UNMAPPED_DROP leaves out what the other modes replace, invalid
// sequences and characters without a form alike, and counts them; the
// report tells which kind the first was.  The outputs are iconv -c's.
TEST(Report, DropAndKinds) {
    struct drop_case {
        const char *what;
        std::string in;
        const char *from, *to;
        std::string out;
        unsigned long long replaced;
        int kind;
    };
    const int invalid = ZUV_REPLACED_INVALID, unmappable = ZUV_REPLACED_UNMAPPABLE;
    const drop_case cases[] = {
        {"no form in EUC-JP", "x\xf0\x9f\x98\x80y\n", "UTF-8", "EUC-JP", "xy\n", 1, unmappable},
        {"invalid, then no form", "x\xc0\xf0\x9f\x98\x80y", "UTF-8", "SJIS", "xy", 2, invalid},
        {"no form, then invalid", "x\xf0\x9f\x98\x80\xc0y", "UTF-8", "SJIS", "xy", 2, unmappable},
        {"Shift_JIS into UTF-8", "x\x81\xfdy\x82\xa0z\n", "CP932", "UTF-8", "xy\xe3\x81\x82z\n", 1,
         invalid},
        {"EUC-JP into Shift_JIS", "a\xa1\x41z", "EUC-JP", "SJIS", "aAz", 1, invalid},
        {"invalid UTF-8 into UTF-8", "x\xc0\xafy", "UTF-8", "UTF-8", "xy", 2, invalid},
        {"ISO-2022-JP into UTF-8", "a\x1b$B\x30\x1b(Bb", "ISO-2022-JP", "UTF-8", "ab", 1, invalid},
        {"nothing to drop", "a\xa4\xa2z", "EUC-JP", "UTF-8", "a\xe3\x81\x82z", 0, 0},
    };
    // Long enough for the block paths, which must not store past what the
    // dropped characters leave.
    const std::string pad(300, 'x');
    for (const drop_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &around : {std::string(), pad}) {
            const std::string in = around + c.in + around;
            const zuv_options o = test::with_unmapped(ZUV_UNMAPPED_DROP);
            const told r = test::convert_ex(in, c.from, c.to, &o);
            EXPECT_GE(r.code, 0);
            EXPECT_EQ(r.out, around + c.out + around);
            EXPECT_EQ(r.report.replaced, c.replaced);
            EXPECT_EQ(r.report.first_kind, c.kind);
            EXPECT_EQ(r.report.stopped, 0);
            for (const size_t chunk : {size_t(1), size_t(7)}) {
                const told t = streamed(in, c.to, c.from, ZUV_UNMAPPED_DROP, chunk);
                EXPECT_EQ(t.report.replaced, c.replaced);
                EXPECT_EQ(t.report.first_kind, c.kind);
            }
            // Stopping, the same kind.
            const told w = whole(in, c.to, c.from, ZUV_UNMAPPED_ERROR);
            EXPECT_EQ(w.report.first_kind, c.kind);
        }
    }
}

} // namespace
