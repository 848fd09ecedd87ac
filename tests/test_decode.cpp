#include <gtest/gtest.h>

#include "convert/decode.h"
#include "util.h"

using namespace zuv;

namespace {
// Writers that log their calls: a41 (ascii), K30,21 (kanji), X30,21
// (supplementary), k31 (kana); negative values as -15.
std::string calls;
void log(char kind, int a, int b = 0x7FFF) {
    char buf[32];
    auto num = [](char *p, int v) { return std::sprintf(p, v < 0 ? "-%X" : "%X", v < 0 ? -v : v); };
    char *p = buf;
    if (!calls.empty()) *p++ = ' ';
    *p++ = kind;
    p += num(p, a);
    if (b != 0x7FFF) {
        *p++ = ',';
        p += num(p, b);
    }
    calls.append(buf, size_t(p - buf));
}
template <int Code>
struct logging_writers {
    static constexpr int code = Code;
    static void ascii(out_ctx &, int c) { log('a', c); }
    static void kanji(out_ctx &, int r, int c) { log('K', r, c); }
    static void kanji2(out_ctx &, int r, int c) { log('X', r, c); }
    static void kana(out_ctx &, int k) { log('k', k); }
};

struct decode_case {
    const char *in;
    flags f;
    const char *log;
    flags f_out;
    int shift_in = 0, shift_out = 0;
    const char *stored = ""; // bytes stored past the writers (strays)
};

template <int Code = OUT_EUC>
void run(const std::vector<decode_case> &cases) {
    for (const auto &c : cases) {
        calls.clear();
        const std::string in = test::bytes(c.in);
        uint8_t buf[64];
        out_ctx o;
        o.cur = buf;
        int shift = c.shift_in;
        const flags r = decode_text<logging_writers<Code>>(
            o, reinterpret_cast<const uint8_t *>(in.data()), in.size(), c.f, &shift, nullptr);
        EXPECT_EQ(calls, c.log) << c.in;
        EXPECT_EQ(r, c.f_out) << c.in << std::hex << " got 0x" << r;
        EXPECT_EQ(shift, c.shift_out) << c.in;
        EXPECT_EQ(test::hex(std::string(reinterpret_cast<char *>(buf), size_t(o.cur - buf))),
                  test::hex(test::bytes(c.stored)))
            << c.in;
    }
}

constexpr flags EUC = zuv::CODE_EUC, DEC = zuv::CODE_DEC, SJIS = zuv::CODE_SJIS,
                JIS8 = zuv::CODE_JIS8, JIS = zuv::CODE_JIS;
} // namespace

TEST(Decode, EucLike) {
    run({
        {"B0 A1", EUC, "K30,21", EUC},
        {"8E B1", EUC | DEC, "k31", EUC},
        {"B0 41", EUC | DEC, "X30,41", DEC},
        {"B0 41", EUC, "K30,41", EUC},
        {"8F B0 A1", EUC | DEC, "X30,21", EUC},
        // A removed candidate counts for the bytes that follow.
        {"8E B1 B0 41", EUC | DEC, "k31 K30,41", EUC},
        {"B0 41 8E B1", EUC | DEC, "X30,41 X31,A", DEC}, // 8E strays once EUC is out
        // SS2/SS3 need CODE_EUC and valid trails; otherwise the byte strays.
        {"8E 41", DEC, "a41", DEC},
        {"8E 41", EUC, "a41", EUC},
        {"8F A1 41", EUC, "K21,41", EUC},
        {"80 41", EUC, "a41", EUC, 0, 0, "80"},
        {"A0 FF", EUC, "", EUC, 0, 0, "A0 FF"},
        // The two bytes are taken whatever the second is.
        {"B0 0A 41", EUC, "K30,A a41", EUC},
        // Past the end of the chunk come line feeds: a lead pairs with 0A,
        // which as a 7-bit byte makes it a DEC supplementary character.
        {"B0", EUC | DEC, "X30,A", DEC},
        {"B0", EUC, "K30,A", EUC},
        {"41 8F A1", EUC, "a41 K21,A", EUC},
    });
}

TEST(Decode, StraysPerOutputCode) {
    const std::vector<decode_case> kept = {{"80 8E 8F", EUC, "", EUC, 0, 0, "80 8E 8F"}};
    run<OUT_DEC>(kept);
    run<OUT_JIS>(kept);
    run<OUT_JIS8>(kept);
    run<OUT_SJIS>({{"80 8E 8F", EUC, "", EUC}});
    run<OUT_EUC>({{"80 8E 8F", EUC, "", EUC, 0, 0, "80"}});
}

TEST(Decode, ShiftJis) {
    run({
        {"88 9F", SJIS, "K30,21", SJIS},
        {"81 40", SJIS, "K21,21", SJIS},
        {"E0 40", SJIS, "K5F,21", SJIS},
        {"81 80", SJIS, "K21,60", SJIS},
        {"EA A4", SJIS, "K74,26", SJIS},
        {"F0 40", SJIS, "X21,21", SJIS},
        {"FC FC", SJIS, "X3A,7E", SJIS},
        {"88 0A", SJIS, "K2F,-15", SJIS},
        {"A0 40", SJIS, "K-21,21", SJIS},
        {"80 00", SJIS, "K1F,-1F", SJIS},
        {"88", SJIS, "K2F,-15", SJIS},
        {"B1 88 9F", SJIS | JIS8, "k31 K30,21", SJIS},
        {"B1", SJIS | JIS8, "k31", SJIS | JIS8},
        // Only JIS8 left: every high byte is a kana.
        {"88 B1", JIS8, "k8 k31", JIS8},
        // No candidate: high bytes pass as single bytes.
        {"88 9F", JIS, "a88 a9F", JIS},
        {"88", 0, "a88", 0},
    });
}

TEST(Decode, ShiftStates) {
    run({
        {"1B '$B' 30 21 0A 1B '(B'", EUC, "K30,21 aA", EUC | JIS},
        {"1B '$@' 30 21 1B '(J' 41", 0, "K30,21 a41", JIS},
        {"1B '&@' 1B '$B' 30 21", 0, "K30,21", JIS, 0, 1},
        {"1B '$(D' 30 21 1B '(H'", 0, "X30,21", JIS},
        {"1B '(I' 31 7F 20 1B '(B'", 0, "k31 a7F a20", JIS},
        {"0E 31 0F", EUC, "k31", EUC | JIS},
        {"0E 1B '$B' 0F", 0, "a1B k24 k42", JIS},
        // SO only from state 0, SI only from state 3.
        {"0E 31", 0, "aE K31,A", 0, 1, 1},
        {"0F 41", 0, "aF a41", 0},
        {"0F 31 21", 0, "aF K31,21", 0, 1, 1},
        {"1B 'x' 41", 0, "a1B K78,41", 0, 1, 1},
        {"1B '$A'", 0, "a1B a24 a41", 0},
        // In a two-byte state the second byte loses its high bit.
        {"30 A1", 0, "K30,21", 0, 1, 1},
        {"30", 0, "K30,A", 0, 1, 1},
        {"B0 A1", EUC, "aB0 aA1", EUC, 1, 1},
        {"31 32", 0, "k31 k32", 0, 4, 4},
        {"31 32", 0, "X31,32", 0, 2, 2},
        // A sequence cut by the end of the chunk is not one.
        {"1B '$'", 0, "a1B a24", 0},
    });
}
