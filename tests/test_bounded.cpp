/*
 * Checks that a conversion into a sized buffer stays inside it and still reports the length of the
 * complete output. Sized calls to ZUV_convert go through convert_into, which puts guard bytes
 * behind the buffer, and the results are compared with a full-size run or with test::filter on the
 * same text. A buffer too small must hold a prefix of that output and a closing NUL, and the call
 * returns ZUV_E_SPACE. A random test then holds ZUV_filter, which is told no size, to nine output
 * bytes per input byte plus the NUL.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "util.h"

using test::bytes;
using test::hex;

namespace {
constexpr size_t GUARD = 64;

// ZUV_convert into a buffer of exactly out_size bytes followed by a guard.
struct bounded {
    std::string out; // the bytes before the NUL the call stored
    size_t len;
    int code;
};
// Size 0 passes a null buffer, which asks for the length alone. Failures found in here do not end
// the test, so the caller's comparisons still run.
bounded convert_into(size_t out_size, const std::string &in, const char *out_name,
                     const char *in_name = "AUTO", int extended = 0) {
    std::vector<char> buf(out_size + GUARD, '\x5A');
    // A value that no case here expects, so a call that stores no length is noticed.
    size_t len = 12345;
    const int code = ZUV_convert(out_size ? buf.data() : nullptr, out_size, &len, out_name,
                                 in.data(), in.size(), in_name, extended, 0, 0);
    for (size_t i = out_size; i < buf.size(); ++i)
        if (buf[i] != '\x5A') ADD_FAILURE() << "byte " << i << " written past " << out_size;
    bounded b{"", len, code};
    if (out_size) {
        // The NUL follows the whole output or takes the last byte of a short buffer: length 10 at
        // size 4 gives n = 3. Size 0 is kept out because out_size - 1 would wrap around.
        const size_t n = std::min(len, out_size - 1);
        EXPECT_EQ(buf[n], '\0') << "not NUL-terminated at " << n;
        b.out.assign(buf.data(), n);
    }
    return b;
}
} // namespace

TEST(Convert, EverySizeGivesAPrefix) {
    const struct {
        const char *in, *out_name, *in_name;
    } cases[] = {
        {"B0 A1 0A 88 9F 0A 'abc' 8E B1 0A", "JIS+J", "AUTO"},
        {"8E B6 8E DE 8E B1", "DEC", "AUTO"},
        // Output with embedded NULs: JIS kanji mode with 80 as second byte.
        {"1B '$B' 30 80 30 80 1B '(B' 0A", "JIS", "JIS"},
        {"88 1F 0A", "JISBB", "SJIS"},
        {"", "SJIS", "AUTO"},
    };
    for (const auto &c : cases) {
        const std::string in = bytes(c.in);
        const bounded full = convert_into(1 << 16, in, c.out_name, c.in_name);
        ASSERT_GE(full.code, 0);
        const std::string whole = full.out;
        // Equal lengths prove that the 64 KiB buffer cut nothing off, since convert_into keeps at
        // most out_size - 1 bytes.
        ASSERT_EQ(full.len, whole.size());
        for (size_t size = 0; size <= whole.size() + 1; ++size) {
            const bounded b = convert_into(size, in, c.out_name, c.in_name);
            EXPECT_EQ(b.len, whole.size()) << c.in << " size " << size;
            // The NUL needs its own byte: an output of 5 bytes fails at size 5, with 4 bytes
            // stored, and fits at size 6.
            EXPECT_EQ(b.code, size > whole.size() ? full.code : ZUV_E_SPACE) << c.in << size;
            EXPECT_EQ(hex(b.out), hex(whole.substr(0, size ? size - 1 : 0))) << c.in << size;
        }
    }
    // The NULs really are in the output.
    EXPECT_EQ(hex(convert_into(64, bytes("1B '$B' 30 80 0A"), "JISBB", "JIS").out),
              hex(bytes("1B '$B' 30 00 1B '(B' 0A")));
}

TEST(Convert, AgreesWithFilterOnTheCorpus) {
    namespace fs = std::filesystem;
    const fs::path docs = fs::path(ZUV_CORPUS) / "docs";
    if (!fs::exists(docs)) GTEST_SKIP() << "no corpus at " << docs;
    int files = 0;
    for (const auto &e : fs::recursive_directory_iterator(docs)) {
        // The || skips ++files for directories, so regular files alone are counted and the 7th,
        // 14th and so on are tested.
        if (!e.is_regular_file() || ++files % 7) continue; // a sample of the documents
        const std::string text = test::slurp(e.path().string());
        for (const char *to : {"EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI"}) {
            const auto f = test::filter(text, to, "AUTO", 1);
            const size_t n = f.out.size();
            for (size_t size : {size_t(0), size_t(1), n / 2, n, n + 1, 9 * text.size() + 1}) {
                const bounded b = convert_into(size, text, to, "AUTO", 1);
                EXPECT_EQ(b.len, n) << e.path() << " " << to;
                EXPECT_EQ(b.out, f.out.substr(0, size ? std::min(size - 1, n) : 0))
                    << e.path() << " " << to << " " << size;
                EXPECT_EQ(b.code, size > n ? f.code : ZUV_E_SPACE) << e.path() << " " << to;
            }
        }
    }
}

TEST(Convert, BadArguments) {
    size_t len = 7;
    char out[8];
    EXPECT_EQ(ZUV_convert(out, sizeof out, nullptr, "EUC", "a", 1, "AUTO", 0, 0, 0), ZUV_E_ARG);
    EXPECT_EQ(ZUV_convert(nullptr, 4, &len, "EUC", "a", 1, "AUTO", 0, 0, 0), ZUV_E_ARG);
    // Null names are unknown names; a null text is empty.
    EXPECT_EQ(ZUV_convert(out, sizeof out, &len, nullptr, "\xB0\xA1", 2, nullptr, 0, 0, 0), 0x10);
    EXPECT_EQ(hex(std::string(out, len)), "B0 A1");
    EXPECT_EQ(ZUV_convert(out, sizeof out, &len, "EUC", nullptr, 0, "AUTO", 0, 0, 0), 0);
    // The conversion of B0 A1 left 2 in len, so this 0 must have been stored by the call just
    // made.
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(ZUV_filter(nullptr, "EUC", "a", "AUTO", 0, 0, 0), ZUV_E_ARG);
    EXPECT_EQ(ZUV_filter(out, "EUC", nullptr, "AUTO", 0, 0, 0), 0);
    EXPECT_EQ(out[0], '\0');
}

TEST(Filter, OutputStaysWithinNineTimesTheInput) {
    // The bytes that make writers write the most: kana switching with
    // kanji, leads at the ends of pieces, long kanji-in sequences.
    const char alphabet[] = "\x0E\x0F\x1B$B(@&IJD\x8E\x8F\xB1\xDE\xDF\x88\x9F\x80\xA1\xFE\x0A"
                            "\xF0\x40 a";
    // A name with a sequence pair also sets the pair for a later plain JIS, so a round can depend
    // on the rounds before it.
    const char *names[] = {"EUC",  "SJIS",  "DEC",    "JIS",    "JIS8",
                           "JISI", "JIS+J", "JIS8+H", "JISI+B", "JISBJ"};
    const char *inputs[] = {"AUTO", "SJIS", "DEC", "JIS", "JIS8", "JISI"};
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string in(1 + rng() % 40, ' ');
        // The - 1 leaves out the literal's closing NUL; a NUL in the text would end it early for
        // ZUV_filter, which gets no length.
        for (char &ch : in) ch = alphabet[rng() % (sizeof alphabet - 1)];
        if (round % 3 == 0) in = std::string(2046, 'a') + in; // ends of pieces
        const char *out_name = names[rng() % std::size(names)];
        const char *in_name = inputs[rng() % std::size(inputs)];
        const int x = int(rng() % 2), k = int(rng() % 2), s = int(rng() % 2);
        const size_t bound = 9 * in.size() + 1;
        std::vector<char> buf(bound + GUARD, '\x5A');
        ZUV_filter(buf.data(), out_name, in.c_str(), in_name, x, k, s);
        for (size_t i = bound; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], '\x5A') << hex(in) << " " << out_name << " " << in_name;
        size_t len = 0;
        ZUV_convert(nullptr, 0, &len, out_name, in.data(), in.size(), in_name, x, k, s);
        EXPECT_LE(len + 1, bound);
    }
    // The worst single case: SO kana, then a lead byte at the end of the text
    // decoded as a kanji with a six-byte kanji-in sequence after SI.
    const std::string worst = bytes("88 9F 0A B1 88");
    const auto r = test::filter(worst, "JIS+J");
    // The last input byte, 88, alone costs nine bytes: 0F to leave kana, six for the kanji-in
    // sequence and the pair 2F EB. That is where the factor nine is reached.
    EXPECT_EQ(hex(r.out),
              hex(bytes("1B '&@' 1B '$B' 30 21 1B '(J' 0A 0E 31 0F 1B '&@' 1B '$B' 2F EB")));
    // Converting an empty text by this name puts back the pair ESC $ B and ESC ( J, so that JIS+J
    // does not leak into later tests in the same process.
    test::filter("", "JISBJ");
}
