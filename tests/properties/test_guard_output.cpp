// The output stays within its bytes: ZUV_filter and ZUV_convert write the
// output and its NUL and nothing after them, whatever room the buffer has
// past the NUL, on every path of both builds of the decoder.  Texts of every
// length up to 100 bytes and around each block size end the blocks' fast
// runs at every offset and with every kind of stop; long texts with tails
// that put out little or nothing test where whole-block stores must end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../util.h"
#include "simd/arch.h"

namespace {

// Bytes checked past the NUL: more than a 32-byte block's spare bytes.
constexpr size_t GUARD = 96;

uint8_t pattern(size_t i) {
    return uint8_t(0x5A + 13 * i);
}

// A buffer of `size` bytes, all pattern.
std::vector<uint8_t> fresh(size_t size) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = pattern(i);
    return b;
}

// Empty when buf holds want, its NUL and pattern after it; else what is wrong.
std::string damage(const std::vector<uint8_t> &buf, const std::string &want) {
    if (std::memcmp(buf.data(), want.data(), want.size()) != 0) return "wrong output";
    if (buf[want.size()] != 0) return "no NUL after the output";
    for (size_t i = want.size() + 1; i < buf.size(); ++i)
        if (buf[i] != pattern(i))
            return "byte " + std::to_string(i - want.size() - 1) + " past the NUL written";
    return "";
}

// Pieces that start and stop every block run: ASCII, EUC and Shift_JIS
// pairs, JIS text and its escapes first (the runs), then kana, SS2/SS3,
// strays, lone leads and SO/SI.
const std::vector<std::string> PIECES = {
    "plain ascii text, ",
    "\xb0\xa1",
    "\x88\x9f",
    "\x1b$B",
    "0!F|",
    "\x1b(B",
    "\xa4\xa2",
    "\x82\xa0",
    "\n",
    "x",
    "\xfe\xfe",
    "\xe0\x40",
    "\x9f\xfc",
    "\x81\x80",
    "\x1b(J",
    "\x1b$@",
    "4A",
    "\xb1",
    "\xdf",
    "\x8e\xb1",
    "\x8f\xb0\xa1",
    "\x80",
    "\xa0",
    "\x88",
    "\xf0\x40",
    "\x81\x7f",
    "\xb0\x41",
    "\x1b(I",
    "\x1b$(D",
    "\x1b&@\x1b$B",
    "\x1b",
    "\x0e",
    "\x0f",
    "\x7f",
};

std::vector<std::string> texts() {
    // Every length up to 100, mostly of two kinds so that whole blocks of a
    // kind occur.
    std::vector<std::string> all = test::piece_texts(PIECES, {77, 1500, 100, 17, 17, 32, 14, 14});
    // Lengths around the block sizes, cut from longer texts.
    for (const size_t block : {16, 32, 48, 64, 96, 128, 192, 256}) {
        for (const size_t len : {block - 1, block, block + 1}) {
            const auto longer =
                test::piece_texts(PIECES, {uint32_t(len), 80, 2 * len, 17, 17, 32, 14, 14});
            for (const std::string &t : longer)
                if (t.size() >= len) all.push_back(t.substr(0, len));
        }
    }
    // Long texts whose block runs may store whole blocks until near the end,
    // then tails that put out little or nothing: escapes, SO and SI, the
    // stray bytes that EUC-like readings drop, or a few characters among
    // them.
    const std::vector<std::string> quiet = {"\x1b$B", "\x1b(B", "\x1b&@\x1b$B", "\x1b$(D", "\x0e",
                                            "\x0f",   "\x1b(I", "\x95\x95",     "\x80",    "\xa0"};
    const auto heads = test::piece_texts(PIECES, {12, 16, 900, 17, 17, 32, 14, 14});
    uint32_t seed = 7;
    for (const std::string &head : heads) {
        if (head.size() < 300) continue;
        for (size_t n = 0; n <= 70; n += 3) {
            std::string t = head;
            for (size_t i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t r = seed >> 8;
                t += r % 9 == 0 ? PIECES[r / 9 % PIECES.size()] : quiet[r / 9 % quiet.size()];
            }
            all.push_back(t);
        }
    }
    // JIS, Shift_JIS and EUC-JP text that the block runs take block after
    // block, then escapes alone, which put out nothing: the runs'
    // whole-block stores must end where the output does.
    const char *const escapes[] = {"\x1b$B", "\x1b(B", "\x1b(J", "\x1b$@"};
    for (const char *unit :
         {"\x1b$B0!F|4A\x1b(Bplain, ", "\x88\x9f\x82\xa0plain, ", "\xb0\xa1\xa4\xa2plain, "}) {
        std::string head;
        while (head.size() < 400) head += unit;
        for (size_t n = 0; n <= 40; ++n) {
            std::string t = head;
            for (size_t i = 0; i < n; ++i) t += escapes[(i * 7 + n) % 4];
            all.push_back(t);
        }
    }
    // Texts read as DEC (extended), then stray bytes, which the EUC-like
    // readings drop: the case fuzz_filter found.  The strays (80-A0) put out
    // nothing into Shift_JIS, so the runs before them must store exactly.
    for (const std::string &head : {std::string("\x88\x9f\n\x81@") + std::string(8, '\xe0') +
                                        std::string(112, 'C') + std::string(4, '\xe0'),
                                    std::string(300, 'C') + "\xe0\x43\xe0\x43"}) {
        for (size_t n = 90; n <= 130; ++n)
            all.push_back(head + std::string(n, '\x95') + std::string(6, '\xe0'));
    }
    return all;
}

const char *const OUTPUTS[] = {"EUC",   "SJIS",  "DEC",   "JIS",    "JISI",  "JIS8",
                               "JISBB", "JIS@H", "JIS+J", "JISI+B", "JIS8@J"};
const char *const INPUTS[] = {"AUTO", "SJIS", "JIS", "JIS8", "DEC"};

struct build {
    zuv::kernels was;
    explicit build(bool avx2)
        : was(zuv::force_kernels(avx2 ? zuv::kernels::avx2 : zuv::kernels::sse2)) {}
    ~build() {
        zuv::force_kernels(was);
        test::reset_sequences();
    }
};

void check_all(bool avx2) {
    const build b(avx2);
    if (avx2 && zuv::active_kernels() != zuv::kernels::avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    for (const std::string &t : texts()) {
        for (const char *in_name : INPUTS) {
            for (const int extended : {0, 1}) {
                for (const char *out_name : OUTPUTS) {
                    const auto convert = [&](std::vector<uint8_t> &buf, size_t size) {
                        size_t len = 0;
                        ZUV_convert(reinterpret_cast<char *>(buf.data()), size, &len, out_name,
                                    t.data(), t.size(), in_name, extended, 0, 0);
                        return len;
                    };
                    size_t len = 0;
                    ZUV_convert(nullptr, 0, &len, out_name, t.data(), t.size(), in_name, extended,
                                0, 0);
                    // Exactly the room the output and its NUL take, then the
                    // guard: through the scratch buffer near the end.
                    std::vector<uint8_t> exact = fresh(len + 1 + GUARD);
                    ASSERT_EQ(convert(exact, len + 1), len);
                    const std::string want(exact.begin(), exact.begin() + len);
                    const auto where = [&] {
                        return std::string(out_name) + " from " + in_name + " extended " +
                               std::to_string(extended) + (avx2 ? ", avx2" : ", sse2") + ": " +
                               test::hex(t);
                    };
                    ASSERT_EQ(damage(exact, want), "") << "ZUV_convert, exact size, " << where();
                    // All the room of 9 bytes per input byte, inside out_size:
                    // straight into the caller's buffer.
                    std::vector<uint8_t> roomy = fresh(9 * t.size() + 16 + GUARD);
                    ASSERT_EQ(convert(roomy, roomy.size()), len);
                    ASSERT_EQ(damage(roomy, want), "") << "ZUV_convert, roomy, " << where();
                    std::vector<uint8_t> filtered = fresh(len + 1 + GUARD);
                    ZUV_filter(reinterpret_cast<char *>(filtered.data()), out_name, t.c_str(),
                               in_name, extended, 0, 0);
                    ASSERT_EQ(damage(filtered, want), "") << "ZUV_filter, " << where();
                }
            }
        }
    }
}

// Pieces of UTF-8 input that start and stop its runs: ASCII, JIS X 0208
// cells, half-width kana, characters without a cell or of other lengths,
// invalid bytes, and the controls the JIS writers keep.
const std::vector<std::string> UTF8_PIECES = {
    "plain ascii text, ",
    "\xe6\x97\xa5\xe6\x9c\xac",
    "\n",
    "\xef\xbd\xb1",
    "\xc2\xa5",
    "\xe2\x80\xbe",
    "\xf0\x9f\x98\x80",
    "\xe2\x82\xac",
    "\x80",
    "\xe6\x97",
    "\xc0\xaf",
    "\xed\xa0\x80",
    "\x1b",
    "\x0e",
    "\x0f",
    "\xe4\xb8\x82",
    "x",
};

// UTF-8 in and out, for each way of writing what has no form (an error
// stops the text, which then ends right after a run).
void check_utf8(bool avx2) {
    const build b(avx2);
    if (avx2 && zuv::active_kernels() != zuv::kernels::avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    std::vector<std::string> utf8 =
        test::piece_texts(UTF8_PIECES, {77, 1500, 100, 4, 17, 32, 14, 14});
    for (const size_t len : {15, 16, 17, 31, 32, 33, 47, 48, 49}) {
        for (const std::string &t :
             test::piece_texts(UTF8_PIECES, {uint32_t(len), 80, 2 * len, 4, 17, 32, 14, 14}))
            if (t.size() >= len) utf8.push_back(t.substr(0, len));
    }
    const std::vector<std::string> legacy = texts();
    struct job {
        const std::vector<std::string> &texts;
        const char *in_name;
        const char *out_name;
    };
    std::vector<job> jobs;
    for (const char *out_name : OUTPUTS) jobs.push_back({utf8, "UTF-8", out_name});
    for (const char *in_name : INPUTS) jobs.push_back({legacy, in_name, "UTF-8"});
    jobs.push_back({utf8, "UTF-8", "UTF-8"});
    for (const job &j : jobs) {
        for (const int unmapped : {ZUV_UNMAPPED_GETA, ZUV_UNMAPPED_NCR, ZUV_UNMAPPED_ERROR}) {
            zuv_options opt = ZUV_OPTIONS_DEFAULT;
            opt.unmapped = unmapped;
            for (const std::string &t : j.texts) {
                size_t len = 0;
                ZUV_convert_opt(nullptr, 0, &len, j.out_name, t.data(), t.size(), j.in_name, &opt,
                                nullptr);
                std::vector<uint8_t> exact = fresh(len + 1 + GUARD);
                size_t got = 0;
                ZUV_convert_opt(reinterpret_cast<char *>(exact.data()), len + 1, &got, j.out_name,
                                t.data(), t.size(), j.in_name, &opt, nullptr);
                ASSERT_EQ(got, len);
                const std::string want(exact.begin(), exact.begin() + len);
                std::vector<uint8_t> roomy = fresh(9 * t.size() + 16 + GUARD);
                ZUV_convert_opt(reinterpret_cast<char *>(roomy.data()), roomy.size(), &got,
                                j.out_name, t.data(), t.size(), j.in_name, &opt, nullptr);
                const auto where = [&] {
                    return std::string(j.in_name) + " to " + j.out_name + ", unmapped " +
                           std::to_string(unmapped) + (avx2 ? ", avx2" : ", sse2") + ": " +
                           test::hex(t);
                };
                ASSERT_EQ(damage(exact, want), "") << "exact size, " << where();
                ASSERT_EQ(got, len);
                ASSERT_EQ(damage(roomy, want), "") << "roomy, " << where();
            }
        }
    }
}

TEST(Guard, PortableBuild) {
    check_all(false);
    check_utf8(false);
}

TEST(Guard, WideBuild) {
    check_all(true);
    check_utf8(true);
}

} // namespace
