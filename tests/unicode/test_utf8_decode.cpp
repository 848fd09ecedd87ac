// The decoders into UTF-8 against their references: every sequence of the
// legacy forms as text (the error rules too) and one at a time, errors and
// zuv's own forms, state carried over, and the writers' slots.  encoding_rs
// (whatwg) and Python's codecs (jis) run live when installed; otherwise the
// committed digests of their output stand in.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utf8_conv.h"

namespace {

using namespace zuv_test::utf8_conv;

// --- every sequence, as text: the error rules too (whatwg) ------------------

// Each sequence on a line of its own: every high byte alone and before every
// byte, and for EUC-JP every 8F triple.  SO is left out: zuv reads it as
// the start of kana in any text, where the standard's 8-bit decoders take it
// as U+000E.
std::string sjis_sequences() {
    std::string s;
    for (int a = 0x80; a <= 0xFF; ++a) s += bytes({a, '\n'});
    for (int a = 0x80; a <= 0xFF; ++a)
        for (int b = 0; b <= 0xFF; ++b)
            if (b != SO) s += bytes({a, b, '\n'});
    return s;
}
std::string euc_sequences() {
    std::string s = sjis_sequences();
    for (int b = 0; b <= 0xFF; ++b)
        for (int c = 0; c <= 0xFF; ++c)
            if (b != SO && c != SO) s += bytes({0x8F, b, c, '\n'});
    return s;
}
// Every pair of bytes after each designation ISO-2022-JP has, then back to
// ASCII.  SO and SI are left out (zuv's kana shift).
// Every pair of designations back to back too, with or without a character
// or a line feed between them (the output flag).
std::string iso2022_sequences() {
    std::string s;
    const char *const designations[] = {"\x1b(B", "\x1b(J", "\x1b(I", "\x1b$B", "\x1b$@"};
    for (const char *d : designations)
        for (int a = 0; a <= 0xFF; ++a)
            for (int b = 0; b <= 0xFF; ++b)
                if (a != SO && a != SI && b != SO && b != SI)
                    s += std::string(d) + bytes({a, b}) + "\x1b(B\n";
    for (const char *d : designations)
        for (const char *e : designations)
            for (const char *between : {"", "\n", "\x30"})
                s += std::string(d) + between + e + "\x30\x21\x1b(B\n";
    return s;
}

struct text_case {
    const char *name, *form;
    std::string (*make)();
    flags f;
    uint64_t digest;
};

void PrintTo(const text_case &c, std::ostream *os) {
    *os << c.name;
}

class WhatwgText : public testing::TestWithParam<text_case> {};

TEST_P(WhatwgText, EverySequenceDecodesAsEncodingRsDoes) {
    const text_case &c = GetParam();
    const std::string in = c.make();
    const run_result whole = to_utf8<profile::whatwg>(in, c.f);
    check_against(true, std::string("decode ") + c.form, in, whole.out, c.digest, c.name);
    // Windows that end where the decoder says give the same text.
    for (size_t w : {6u, 7u, 61u, 4096u})
        EXPECT_EQ(to_utf8<profile::whatwg>(in, c.f, w).out, whole.out) << "window " << w;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WhatwgText,
    testing::Values(text_case{"shift_jis", "shift_jis", sjis_sequences, CODE_SJIS | CODE_8BIT,
                              zuv_test::whatwg_sjis_text_digest},
                    text_case{"euc_jp", "euc-jp", euc_sequences, CODE_EUC | CODE_8BIT,
                              zuv_test::whatwg_euc_text_digest},
                    text_case{"iso_2022_jp", "iso-2022-jp", iso2022_sequences, CODE_JIS,
                              zuv_test::whatwg_iso2022_text_digest}),
    [](const auto &info) { return std::string(info.param.name); });

// --- every sequence, one at a time: the references' dump-decode -------------

template <profile P>
std::string decode_dump() {
    std::string out;
    char buf[64];
    auto line = [&](const char *form, const std::string &shown, const std::string &in, flags f) {
        const char32_t cp = single(to_utf8<P>(in, f));
        if (cp)
            std::snprintf(buf, sizeof buf, "%s %s %04X\n", form, hex(shown).c_str(), unsigned(cp));
        else
            std::snprintf(buf, sizeof buf, "%s %s -\n", form, hex(shown).c_str());
        out += buf;
    };
    const flags sjis = CODE_SJIS | CODE_8BIT, euc = CODE_EUC | CODE_8BIT;
    for (int l = 0x81; l <= 0xFC; ++l) {
        if (l > 0x9F && l < 0xE0) continue;
        for (int t = 0x40; t <= 0xFC; ++t)
            if (t != 0x7F) line("shift_jis", bytes({l, t}), bytes({l, t}), sjis);
    }
    for (int k = 0xA1; k <= 0xDF; ++k) line("shift_jis", bytes({k}), bytes({k}), sjis);
    for (int k = 0xA1; k <= 0xDF; ++k) line("euc-jp", bytes({0x8E, k}), bytes({0x8E, k}), euc);
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c) line("euc-jp", bytes({r, c}), bytes({r, c}), euc);
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c)
            line("euc-jp", bytes({0x8F, r, c}), bytes({0x8F, r, c}), euc);
    for (int r = 0x21; r <= 0x7E; ++r)
        for (int c = 0x21; c <= 0x7E; ++c)
            line("iso-2022-jp", bytes({r, c}), "\x1b$B" + bytes({r, c}) + "\x1b(B", CODE_JIS);
    return out;
}

TEST(Utf8Out, EverySequenceAloneDecodesAsTheReferencesDo) {
    for (profile p : {profile::whatwg, profile::jis}) {
        SCOPED_TRACE(name_of(p));
        const bool w = p == profile::whatwg;
        const std::string ours = w ? decode_dump<profile::whatwg>() : decode_dump<profile::jis>();
        auto cmd = zuv_test::reference_command(w);
        if (!cmd) {
            EXPECT_EQ(fnv1a64(ours),
                      w ? zuv_test::whatwg_decode_digest : zuv_test::jis_decode_digest);
            continue;
        }
        auto ref = zuv_test::run_reference(*cmd, "dump-decode");
        ASSERT_TRUE(ref);
        EXPECT_EQ(zuv_test::first_differences(ours, *ref), "");
    }
}

// The error rules and the forms the standard leaves out, by hand.
TEST(Utf8Out, ErrorsAndZuvsOwnForms) {
    const std::string F = utf8(0xFFFD);
    const flags sjis = CODE_SJIS | CODE_8BIT, euc = CODE_EUC | CODE_8BIT,
                dec = CODE_DEC | CODE_8BIT;
    struct {
        profile p;
        std::string in;
        flags f;
        std::string want;
    } cases[] = {
        // Shift_JIS: an ASCII byte after a bad lead comes out itself.
        {profile::whatwg, "\x81 a", sjis, F + " a"},
        {profile::whatwg, "\x85\x40", sjis, F + "@"}, // unmapped, ASCII trail
        {profile::whatwg,
         "\x81\xFD"
         "a",
         sjis, F + "a"}, // bad trail taken
        {profile::whatwg, "\x80\xA0\xFD", sjis, utf8(0x80) + F + F},
        {profile::jis, "\x80", sjis, F},
        {profile::whatwg, "\xF0\x40\xFA\x40", sjis, utf8(0xE000) + utf8(0x2170)},
        {profile::jis, "\xF7\x9F\xFA\x40", sjis, utf8(0x4E02) + utf8(0x5481)},
        {profile::whatwg, "\x81", sjis, F}, // cut short by the end
        // EUC-JP: a bad trail 80-FF goes with its lead.
        {profile::whatwg, "\xA4\x41", euc, F + "A"},
        {profile::whatwg, "\xA4\x8E", euc, F},
        {profile::whatwg,
         "\x8E\xE0"
         "a",
         euc, F + "a"},
        {profile::whatwg, "\x8F\xA2\x41", euc, F + "A"},
        {profile::whatwg, "\x8F\xA2\xB7\x8F\xB0\xA1", euc, utf8(0xFF5E) + utf8(0x4E02)},
        {profile::jis, "\x8F\xA2\xB7", euc, "~"},
        {profile::whatwg, "\xA1\xC1", euc, utf8(0xFF5E)},
        {profile::jis, "\xA1\xC1", euc, utf8(0x301C)},
        {profile::whatwg, "\x8F\xA2", euc, F},
        // With no candidate, every high byte is an error.
        {profile::whatwg, "\xA4\xA2", CODE_8BIT, F + F},
        // JIS8: kana bytes A1-DF only.
        {profile::whatwg, "\xB1\xE0", CODE_JIS8 | CODE_8BIT, utf8(0xFF71) + F},
        // DEC: a high byte and a 7-bit one, JIS X 0212.
        {profile::whatwg, "\xB0\x21\xA4\xA2", dec, utf8(0x4E02) + utf8(0x3042)},
        {profile::jis, "\xA2\x37", dec, "~"},
        {profile::whatwg, "\xA4\n", dec, F + "\n"}, // the line feed stays
        {profile::whatwg, "\xA4\x80", dec, F},      // a bad 8-bit trail goes with it
        {profile::whatwg, "\x8E\xB1", dec, F + F},  // no kana in DEC
        // ISO-2022-JP.
        {profile::whatwg, "\x1b$B\x30\x21\n\x30\x21\x1b(B\n", CODE_JIS,
         utf8(0x4E9C) + F + utf8(0x4E9C) + "\n"},
        {profile::whatwg, "\x1b$B\x30\n\x1b(B", CODE_JIS, F}, // the trail taken
        {profile::whatwg, "\x1b(J\\~\x1b(B\\~", CODE_JIS, utf8(0xA5) + utf8(0x203E) + "\\~"},
        {profile::whatwg, "\x1b(B\x1b$B\x30\x21", CODE_JIS, F + utf8(0x4E9C)}, // two in a row
        {profile::whatwg, "\x1b$B\x30\x1b(Ba", CODE_JIS, F + "a"},             // lead, ESC
        {profile::whatwg, "\x1b$B \x30\x21", CODE_JIS, F + utf8(0x4E9C)},      // space in 0208
        {profile::whatwg, "\x1bXa", CODE_JIS, F + "Xa"},
        {profile::whatwg, "\x1b(I\x31\x60\n", CODE_JIS, utf8(0xFF71) + F + F},
        {profile::jis, "\x1b(I\x31\x60\n", CODE_JIS, utf8(0xFF71) + F + "\n"},
        {profile::whatwg, "\x1b(Ba\xA4", CODE_JIS, "a" + F},
        {profile::whatwg, "\x1b\x1b(Ba", CODE_JIS, F + "a"},
        // Escapes zuv writes that the standard lacks.
        {profile::whatwg, "\x1b&@\x1b$B\x30\x21\x1b(H~", CODE_JIS, utf8(0x4E9C) + "~"},
        {profile::whatwg, "\x1b$(D\x22\x37\x1b(B", CODE_JIS, utf8(0xFF5E)},
        {profile::jis, "\x1b$(D\x22\x37\x1b(B", CODE_JIS, "~"},
        // SO ... SI kana.
        {profile::whatwg,
         "a\x0e\x31\x60\x1b\x0f"
         "b",
         CODE_JIS,
         "a" + utf8(0xFF71) + F +
             "\x1b"
             "b"},
        // An unknown escape in 8-bit text is a control character.
        {profile::whatwg, "\x1b[0m\xA4\xA2", euc, "\x1b[0m" + utf8(0x3042)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(name_of(c.p) + (" " + hex(c.in)));
        const run_result r = c.p == profile::whatwg ? to_utf8<profile::whatwg>(c.in, c.f)
                                                    : to_utf8<profile::jis>(c.in, c.f);
        EXPECT_EQ(hex(r.out), hex(c.want));
        uint64_t marks = 0;
        for (size_t at = 0; (at = c.want.find(F, at)) != std::string::npos; at += F.size()) ++marks;
        EXPECT_EQ(r.replaced, marks);
    }
}

TEST(Utf8Out, StateAndCandidatesCarryOver) {
    // The shift state and the output flag last from one call to the next.
    run_result a = to_utf8<profile::whatwg>("\x1b$B", CODE_JIS);
    EXPECT_EQ(a.shift, 1 | SHIFT_AFTER_ESCAPE);
    EXPECT_EQ(to_utf8<profile::whatwg>("\x1b(B", CODE_JIS, 0, a.shift).out, utf8(0xFFFD));
    EXPECT_EQ(to_utf8<profile::whatwg>("\x30\x21", CODE_JIS, 0, a.shift).out, utf8(0x4E9C));
    run_result r = to_utf8<profile::whatwg>("\x1b(J", CODE_JIS);
    EXPECT_EQ(to_utf8<profile::whatwg>("\\", CODE_JIS, 0, r.shift).out, utf8(0xA5));
    // The candidate bits narrow as decoder::step narrows them.
    EXPECT_EQ(to_utf8<profile::whatwg>("\xA4\xA2\x8E\xB1", CODE_EUC | CODE_DEC).f, CODE_EUC);
    EXPECT_EQ(to_utf8<profile::whatwg>("\xB0\x21", CODE_EUC | CODE_DEC).f, CODE_DEC);
    EXPECT_EQ(to_utf8<profile::whatwg>("\xB1\x82\xA0", CODE_SJIS | CODE_JIS8).f, CODE_SJIS);
    EXPECT_EQ(to_utf8<profile::whatwg>("a\x1b(Bb", CODE_SJIS).f, CODE_SJIS | CODE_JIS);
}

// decoder::step hands a Shift_JIS pair with a user-defined lead to W::user,
// which the UTF-8 side maps apart from JIS X 0212.
std::string slot_log;
struct slot_logger {
    static constexpr int code = OUT_EUC;
    static void note(char k, int a, int b = 0) {
        slot_log += k + std::to_string(a) + "," + std::to_string(b) + " ";
    }
    static void ascii(out_ctx &, int c) { note('a', c); }
    static void kanji(out_ctx &, int r, int c) { note('K', r, c); }
    static void kanji2(out_ctx &, int r, int c) { note('X', r, c); }
    static void user(out_ctx &, int r, int c) { note('U', r, c); }
    static void kana(out_ctx &, int k) { note('k', k); }
};

TEST(Writers, UserDefinedLeadsGoToTheirOwnSlot) {
    slot_log.clear();
    uint8_t buf[64];
    out_ctx o;
    o.cur = buf;
    int shift = 0;
    const std::string in = "\xF0\x40\x81\x40\xFC\xFC";
    decode_text<slot_logger>(o, reinterpret_cast<const uint8_t *>(in.data()), in.size(),
                             CODE_SJIS | CODE_8BIT, &shift, nullptr);
    EXPECT_EQ(slot_log, "U33,33 K33,33 U58,126 ");
    // And the decoders chosen by output code write that code.
    const std::string u = "\xE3\x81\x82";
    EXPECT_EQ(hex(run(utf8_input_decoder(OUT_SJIS, profile::whatwg), u, 0).out), "82A0");
    EXPECT_EQ(hex(run(utf8_input_decoder(OUT_JIS8, profile::jis), u, 0).out), "1B24422422");
    EXPECT_EQ(
        run(unicode_output_decoder<unicode_form::utf8>(profile::jis, false), "\xA1\xC1", CODE_EUC)
            .out,
        utf8(0x301C));
    EXPECT_EQ(
        run(unicode_output_decoder<unicode_form::utf8>(profile::jis, true), "\xEF\xBB\xBFz", 0).out,
        "z");
}

} // namespace
