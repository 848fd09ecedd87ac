// The UTF-8 conversions in pieces: windows of random text give what one call
// gives within the output bounds, and UTF-8 detection on whole texts and
// pieces.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "detect/utf8_detect.h"
#include "utf8_conv.h"

namespace {

using namespace zuv_test::utf8_conv;

// --- chunks and output bounds, on random text ------------------------------

// Random text from pieces that take decisions: escapes (known, cut short,
// unknown), SO, SI, line feeds, high bytes and the bytes around them.
std::string random_legacy(uint32_t &seed, size_t pieces) {
    static const char *const bits[] = {
        "\x1b$B",   "\x1b(B",   "\x1b(J",   "\x1b(I", "\x1b$(D", "\x1b&@\x1b$B", "\x1b$", "\x1b(",
        "\x1b",     "\x0e",     "\x0f",     "\n",     "\\~",     "0!",           "\x8e",  "\x8f",
        "\xa4\xa2", "\x82\xa0", "\xf0\x40", "\xb1",   "\x80",    "\xff",         " "};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t r = seed >> 8;
        if (r % 3 == 0)
            s += char(r >> 8 & 0xFF);
        else
            s += bits[(r >> 8) % std::size(bits)];
    }
    return s;
}

std::string random_utf8(uint32_t &seed, size_t pieces) {
    static const char *const bits[] = {"a",
                                       "\n",
                                       "\xe3\x81\x82",
                                       "\xef\xbd\xb1",
                                       "\xef\xbe\x9e",
                                       "\xc2\xa5",
                                       "\xe4\xb8\x82",
                                       "\xf0\x9f\x98\x80",
                                       "\xe2\x98\xba",
                                       "\xff",
                                       "\xe3\x81",
                                       "\xed\xa0\x80",
                                       "\x1b",
                                       "\xef\xbb\xbf"};
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s += bits[(seed >> 8) % std::size(bits)];
    }
    return s;
}

// Windows that end where the decoders say give what one call gives, state,
// candidate bits, replacements and the stop included; and the output stays
// within the bounds the engine sizes its buffers by.
TEST(Utf8Chunks, WindowsGiveWhatOneCallGives) {
    uint32_t seed = 12345;
    const flags words[] = {CODE_EUC | CODE_8BIT,
                           CODE_EUC | CODE_DEC | CODE_8BIT,
                           CODE_DEC | CODE_8BIT,
                           CODE_SJIS | CODE_JIS8 | CODE_8BIT,
                           CODE_JIS8 | CODE_8BIT,
                           CODE_JIS,
                           CODE_8BIT};
    for (int round = 0; round < 200; ++round) {
        const std::string in = random_legacy(seed, 40);
        const flags f = words[round % std::size(words)];
        const uint8_t mode = round % 5 == 4 ? UNMAPPED_ERROR : UNMAPPED_GETA;
        for (conv_fn fn : {conv_fn(decode_to_unicode<profile::whatwg>),
                           conv_fn(decode_to_unicode<profile::jis>)}) {
            const run_result whole = run(fn, in, f, 0, mode);
            EXPECT_LE(whole.out.size(), 3 * in.size()) << hex(in);
            for (size_t w : {6u, 7u, 13u}) {
                const run_result part = run(fn, in, f, w, mode);
                ASSERT_EQ(hex(part.out), hex(whole.out)) << hex(in) << " window " << w;
                EXPECT_EQ(part.f, whole.f);
                EXPECT_EQ(part.shift, whole.shift);
                EXPECT_EQ(part.replaced, whole.replaced);
                EXPECT_EQ(part.first_replaced, whole.first_replaced);
                EXPECT_EQ(part.stopped, whole.stopped);
            }
        }
    }
    const conv_fn from[] = {decode_from_utf8<euc_writers, profile::whatwg>,
                            decode_from_utf8<dec_writers, profile::jis>,
                            decode_from_utf8<sjis_writers, profile::jis>,
                            decode_from_utf8<jis_so_writers, profile::whatwg>,
                            decode_from_utf8<jis_esc_writers, profile::jis>,
                            decode_from_utf8<jis_8bit_writers, profile::whatwg>,
                            utf8_to_unicode};
    jis_sequences plus;
    set_jis_sequences(plus, '+', 'J'); // the longest kanji-in sequence
    for (int round = 0; round < 200; ++round) {
        const std::string in = random_utf8(seed, 30);
        const uint8_t mode = uint8_t(round % 4);
        for (conv_fn fn : from) {
            const run_result whole = run(fn, in, 0, 0, mode, 0, &plus);
            EXPECT_LE(whole.out.size(), UTF8_IN_MAX_OUTPUT_PER_BYTE * in.size() + 2) << hex(in);
            for (size_t w : {6u, 7u, 13u}) {
                const run_result part = run(fn, in, 0, w, mode, 0, &plus);
                ASSERT_EQ(hex(part.out), hex(whole.out)) << hex(in) << " window " << w;
                EXPECT_EQ(part.replaced, whole.replaced);
                EXPECT_EQ(part.first_replaced, whole.first_replaced);
                EXPECT_EQ(part.stopped, whole.stopped);
            }
        }
    }
    // The worst case of the bound: an invalid byte written as a reference
    // right after a kanji in JIS output.
    const std::string worst = "\xe3\x81\x82\xff";
    run_result r = run(decode_from_utf8<jis_esc_writers, profile::whatwg>, worst, 0, 0,
                       UNMAPPED_NCR, 0, &plus);
    EXPECT_EQ(hex(r.out), hex("\x1b&@\x1b$B\x24\x22\x1b(J&#65533;"));
}

// --- detection ----------------------------------------------------------------

TEST(Utf8Detect, WholeTextsAndPieces) {
    struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", false},
        {"plain ASCII\n", false},
        {"\xE3\x81\x82\n", true},
        {"\xEF\xBB\xBF", true},
        {"\xEF\xBB\xBF\xA4\xA2", true}, // the BOM decides
        {"ab\xEF\xBB\xBF", true},       // a U+FEFF later is a sequence
        {"\xE3\x81", false},            // cut short by the end
        {"\xC3\xA9\xE3\x81", false},    // after a whole one
        {"\xC3\xA9\xC0\x80", false},
        {"\xA4\xA2\xA4\xA4", false}, // EUC-JP
        {"\x82\xA0\x82\xA2", false}, // Shift_JIS
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text and more text", true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(hex(c.text));
        auto p = reinterpret_cast<const uint8_t *>(c.text.data());
        EXPECT_EQ(is_utf8_text(p, c.text.size()), c.utf8);
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            utf8_scan s;
            utf8_scan_feed(s, p, cut);
            utf8_scan_feed(s, p + cut, c.text.size() - cut);
            EXPECT_EQ(utf8_scan_result(s), c.utf8) << "cut at " << cut;
        }
        utf8_scan s;
        for (size_t i = 0; i < c.text.size(); ++i) utf8_scan_feed(s, p + i, 1);
        EXPECT_EQ(utf8_scan_result(s), c.utf8);
    }
    // Where the first ill-formed sequence starts, across pieces.
    const std::string t = "0123456789\xE3\x81"
                          "x";
    utf8_scan s;
    utf8_scan_feed(s, reinterpret_cast<const uint8_t *>(t.data()), 11);
    EXPECT_FALSE(utf8_scan_settled(s));
    utf8_scan_feed(s, reinterpret_cast<const uint8_t *>(t.data()) + 11, t.size() - 11);
    EXPECT_TRUE(utf8_scan_settled(s));
    EXPECT_EQ(s.invalid_at, 10u);
}

} // namespace
