// Strict UTF-8: one U+FFFD per maximal subpart of an ill-formed sequence,
// the rule of the WHATWG decoder and of Python's "replace" handler.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference.h"
#include "reference_digests.h"
#include "unicode/unicode.h"

namespace {

using namespace zuv::unicode;

// Walks the input from front to back, appending the one code point each decode_utf8 call reports
// and moving on by the bytes it consumed. An ill-formed step still yields one U+FFFD, so the
// output shows how a bad sequence was cut: E3 81 at the end gives one, E0 80 AF gives three. Empty
// input gives an empty string.
std::u32string decode_all(const std::string &s, int *errors = nullptr) {
    std::u32string out;
    auto p = reinterpret_cast<const unsigned char *>(s.data()), end = p + s.size();
    while (p < end) {
        utf8_decoded d = decode_utf8(p, end);
        EXPECT_GE(d.bytes, 1);
        // A truncated sequence must not claim bytes beyond the end, or p would step over it.
        EXPECT_LE(p + d.bytes, end);
        if (!d.valid && errors) ++*errors;
        EXPECT_TRUE(d.valid || d.cp == 0xFFFD);
        out += d.cp;
        p += d.bytes;
    }
    return out;
}

// The inverse of decode_all for scalar values. encode_utf8 returns 0 for a surrogate or a value
// above 10FFFF, which would then add nothing.
std::string utf8_of(const std::u32string &s) {
    std::string out;
    for (char32_t c : s) {
        unsigned char b[4];
        int n = encode_utf8(c, b);
        out.append(reinterpret_cast<char *>(b), size_t(n));
    }
    return out;
}

// A prefix that could still become valid counts as one error, and the byte that breaks it is read
// afresh: F0 9F 41 gives U+FFFD and then A. A second byte outside its lead's range leaves the lead
// alone, so in E0 80 AF each byte is an error of its own.
TEST(Utf8, EachClassOfIllFormedSequence) {
    constexpr char32_t R = 0xFFFD;
    struct {
        const char *what;
        // A plain literal ends at its first NUL here, so the NUL case gives its length explicitly.
        std::string in;
        std::u32string want;
    } cases[] = {
        {"one to four bytes", "a\xC2\xA9\xE3\x81\x82\xF0\x9F\x98\x80", U"a\u00A9\u3042\U0001F600"},
        {"the ends of each length",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"
         "\xF4\x8F\xBF\xBF",
         U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
        {"lone continuation bytes", "\x80\xBF", {R, R}},
        {"C0 and C1 overlongs", "\xC0\xAF\xC1\xBF", {R, R, R, R}},
        {"three-byte overlong", "\xE0\x80\xAF", {R, R, R}},
        {"three-byte overlong, last below", "\xE0\x9F\xBF", {R, R, R}},
        {"four-byte overlong", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {R, R, R, R, R, R}},
        {"just below the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"leads F5-FF", "\xF5\x80\xF8\xFF", {R, R, R, R}},
        {"truncated at the end", "\xE3\x81", {R}},
        {"truncated four-byte at the end", "a\xF0\x9F\x98", {U'a', R}},
        {"truncated by ASCII",
         "\xE3\x81"
         "a\xF0\x9F"
         "b",
         {R, U'a', R, U'b'}},
        {"truncated by a new lead", "\xE3\xE3\x81\x82", {R, U'\u3042'}},
        {"valid after a bad second byte", "\xE0\x80\x80", {R, R, R}},
        {"truncated two-byte", "\xC2", {R}},
        {"bad third byte", "\xF0\x9F\x41", {R, U'A'}},
        {"NUL", std::string(1, '\0'), {U'\0'}},
    };
    for (auto &c : cases) EXPECT_EQ(decode_all(c.in), c.want) << c.what;
}

// Every lead byte followed by up to three bytes from the edges of the
// continuation ranges; the generator builds the same probe.
std::string probe() {
    // 80 and BF bound the general range; 8F/90 and 9F/A0 are where the narrower second-byte ranges
    // of F0, F4, E0 and ED begin or end.
    const unsigned char tails[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90,
                                   0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
    std::string out;
    std::vector<int> leads{0x41};
    for (int l = 0x80; l <= 0xFF; ++l) leads.push_back(l);
    for (int l : leads) {
        char lead = char(l);
        // The line feed is ASCII, so it ends any unfinished sequence and keeps neighbours from
        // joining. The digest depends on this exact order.
        out += {lead, '\n'};
        for (unsigned char a : tails) {
            out += {lead, char(a), '\n'};
            for (unsigned char b : tails) {
                out += {lead, char(a), char(b), '\n'};
                for (unsigned char c : tails) out += {lead, char(a), char(b), char(c), '\n'};
            }
        }
    }
    return out;
}

TEST(Utf8, ProbeDecodesAsTheReferences) {
    std::string in = probe(), ours = utf8_of(decode_all(in));
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    // The digest is taken over upper-case hex digits, not over the raw bytes.
    for (unsigned char c : ours) hex += {digits[c >> 4], digits[c & 15]};
    EXPECT_EQ(zuv_test::fnv1a64(hex), zuv_test::utf8_probe_digest);
    int live = 0;
    if (auto cmd = zuv_test::reference_command(true)) {
        auto ref = zuv_test::run_reference(*cmd, "decode utf-8", in);
        // Once the command is found, a failed run fails the test; a failed Python run below is
        // merely skipped.
        ASSERT_TRUE(ref);
        EXPECT_TRUE(ours == *ref) << "differs from encoding_rs";
        ++live;
    }
#if defined(ZUV_PYTHON3) && !defined(_WIN32)
    auto py =
        zuv_test::run_reference(std::string("'") + ZUV_PYTHON3 + "'",
                                "-c \"import sys; sys.stdout.buffer.write(sys.stdin.buffer.read()"
                                ".decode('utf-8', 'replace').encode('utf-8'))\"",
                                in);
    if (py) {
        EXPECT_TRUE(ours == *py) << "differs from Python's bytes.decode('utf-8', 'replace')";
        ++live;
    }
#endif
    if (!live) std::printf("note: no reference installed; compared with the digest only\n");
}

TEST(Utf8, EveryScalarValueRoundTrips) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Jumps over the surrogates, which are not scalar values; E000 itself is still tested.
        if (cp == 0xD800) cp = 0xE000;
        unsigned char b[4] = {};
        int n = encode_utf8(cp, b);
        ASSERT_EQ(n, cp < 0x80      ? 1
                     : cp < 0x800   ? 2
                     : cp < 0x10000 ? 3
                                    : 4)
            << std::hex << unsigned(cp);
        // The end is exactly b + n, so the decoder must succeed without a byte to spare.
        utf8_decoded d = decode_utf8(b, b + n);
        ASSERT_TRUE(d.valid && d.cp == cp && d.bytes == n) << std::hex << unsigned(cp);
    }
    unsigned char b[4];
    // Both ends of each surrogate half, the first value past 10FFFF and the largest 32-bit value.
    for (char32_t bad : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
        EXPECT_EQ(encode_utf8(bad, b), 0) << std::hex << unsigned(bad);
}

// Checked while compiling, so a regression breaks the build. With the end at s + 2, E3 81 is one
// invalid step of two bytes.
TEST(Utf8, DecodingIsConstexpr) {
    constexpr unsigned char s[] = {0xE3, 0x81, 0x82};
    static_assert(decode_utf8(s, s + 3).cp == 0x3042);
    static_assert(decode_utf8(s, s + 2).bytes == 2 && !decode_utf8(s, s + 2).valid);
}

} // namespace
