// The UTF-8 decoders against their references: every sequence of the legacy
// forms decoded, every scalar value encoded, round trips, the ways of
// writing what has no form, chunked decoding, UTF-8 detection, and the
// corpus when it is there.  encoding_rs (whatwg) and Python's codecs (jis)
// run live when installed; otherwise the committed digests of their output
// stand in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/decode.h"
#include "convert/to_unicode.h"
#include "convert/unicode_decoders.h"
#include "convert/utf8_in.h"
#include "convert/utf8_to_unicode.h"
#include "detect/utf8_detect.h"
#include "reference.h"
#include "reference_digests.h"
#include "utf8_conv_digests.h"

namespace {

using namespace zuv;
using unicode::profile;
using zuv_test::fnv1a64;

using conv_fn = flags (*)(out_ctx &, const uint8_t *, size_t, flags, int *, size_t *);

struct run_result {
    std::string out;
    flags f = 0;
    int shift = 0;
    uint64_t replaced = 0;
    size_t first_replaced = 0; // in the whole text
    bool stopped = false;
};

// Runs a decoder over a text as the engine does: whole, or in windows of at
// most `window` bytes that end where the decoder says, the last one whole.
run_result run(conv_fn fn, const std::string &in, flags f, size_t window = 0,
               uint8_t mode = UNMAPPED_GETA, int shift = 0, const jis_sequences *seq = nullptr) {
    std::vector<uint8_t> buf(in.size() * UTF8_IN_MAX_OUTPUT_PER_BYTE + 64);
    out_ctx o;
    o.cur = buf.data();
    o.unmapped = mode;
    if (seq) o.seq = *seq;
    run_result r;
    auto p = reinterpret_cast<const uint8_t *>(in.data());
    size_t n = in.size(), offset = 0;
    for (;;) {
        const uint64_t before = o.replaced;
        if (!window || n <= window) {
            f = fn(o, p, n, f, &shift, nullptr);
            if (!before && o.replaced) r.first_replaced = offset + o.first_replaced;
            break;
        }
        size_t used = 0;
        f = fn(o, p, window, f, &shift, &used);
        if (!before && o.replaced) r.first_replaced = offset + o.first_replaced;
        EXPECT_GT(used, 0u);
        if (o.stopped || used == 0) break;
        p += used, n -= used, offset += used;
    }
    r.out.assign(reinterpret_cast<char *>(buf.data()), size_t(o.cur - buf.data()));
    r.f = f;
    r.shift = shift;
    r.replaced = o.replaced;
    r.stopped = o.stopped;
    return r;
}

template <profile P>
run_result to_utf8(const std::string &in, flags f, size_t window = 0, int shift = 0) {
    return run(decode_to_unicode<P>, in, f, window, UNMAPPED_GETA, shift);
}

std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += char(b);
    return s;
}

std::string utf8(char32_t cp) {
    unsigned char b[4];
    return std::string(reinterpret_cast<char *>(b), size_t(unicode::encode_utf8(cp, b)));
}

std::string hex(const std::string &s) {
    std::string h;
    char buf[4];
    for (unsigned char c : s) std::snprintf(buf, sizeof buf, "%02X", c), h += buf;
    return h;
}

// The code point of a text that is exactly one valid scalar value, or 0.
char32_t single(const run_result &r) {
    if (r.replaced || r.out.empty()) return 0;
    auto p = reinterpret_cast<const unsigned char *>(r.out.data());
    unicode::utf8_decoded d = unicode::decode_utf8(p, p + r.out.size());
    return d.valid && d.bytes == r.out.size() ? d.cp : 0;
}

const char *name_of(profile p) {
    return p == profile::whatwg ? "whatwg" : "jis";
}

// The first place two outputs part, for a readable failure.
std::string first_difference(const std::string &ours, const std::string &ref) {
    size_t i = 0;
    while (i < ours.size() && i < ref.size() && ours[i] == ref[i]) ++i;
    if (i == ours.size() && i == ref.size()) return "";
    size_t from = ours.rfind('\n', i == 0 ? 0 : i - 1);
    from = from == std::string::npos ? 0 : from + 1;
    return "at output byte " + std::to_string(i) + ": ours " +
           hex(ours.substr(from, i - from + 12)) + ", reference " +
           hex(ref.substr(from, i - from + 12));
}

// Compares with a live reference (`command args` on `input`), or with the
// digest of its output committed when the reference is not installed.
void check_against(bool whatwg, const std::string &args, const std::string &input,
                   const std::string &ours, uint64_t digest, const char *what) {
    auto cmd = zuv_test::reference_command(whatwg);
    if (!cmd) {
        EXPECT_EQ(fnv1a64(ours), digest) << what << ": no reference installed, digest differs";
        return;
    }
    auto ref = zuv_test::run_reference(*cmd, args, input);
    ASSERT_TRUE(ref) << *cmd << " " << args << " failed";
    EXPECT_EQ(first_difference(ours, *ref), "") << what;
    if (fnv1a64(*ref) != digest)
        std::printf("note: %s: the installed reference gives digest 0x%016llXu\n", what,
                    static_cast<unsigned long long>(fnv1a64(*ref)));
}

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

// --- every scalar value encoded -------------------------------------------

const jis_sequences &esc_b_sequences() {
    static const jis_sequences s = [] {
        jis_sequences q;
        set_jis_sequences(q, 'B', 'B');
        return q;
    }();
    return s;
}

// One text in a form, with JIS output closed by its kanji-out sequence as
// the references close theirs; nullopt-like empty with *ok false when it has
// no form.
template <class W, profile P>
std::string encode_one(const std::string &u8, bool *ok) {
    std::vector<uint8_t> buf(u8.size() * UTF8_IN_MAX_OUTPUT_PER_BYTE + 16);
    out_ctx o;
    o.cur = buf.data();
    o.unmapped = UNMAPPED_ERROR;
    o.strict_mapping = true; // the references' encoders, without the other profile's cells
    o.seq = esc_b_sequences();
    int shift = 1; // past the start: U+FEFF is a character
    decode_from_utf8<W, P>(o, reinterpret_cast<const uint8_t *>(u8.data()), u8.size(), 0, &shift,
                           nullptr);
    finish_output(o);
    *ok = !o.stopped;
    if constexpr ((W::code & CODE_JIS) != 0)
        if (o.out_state != 0) jis_ascii(o, 0), --o.cur;
    return std::string(reinterpret_cast<char *>(buf.data()), size_t(o.cur - buf.data()));
}

// zuv's JIS writers write (whatwg) half-width kana as kana.
bool jis_by_design(profile p, char32_t cp) {
    return p == profile::whatwg && cp >= 0xFF61 && cp <= 0xFF9F;
}

template <profile P>
std::string encode_dump() {
    std::string out;
    char buf[96];
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        const std::string u8 = utf8(cp);
        bool ok;
        auto add = [&](const char *form, const std::string &b) {
            if (!ok) return;
            std::snprintf(buf, sizeof buf, "%s %04X %s\n", form, unsigned(cp), hex(b).c_str());
            out += buf;
        };
        std::string b = encode_one<sjis_writers, P>(u8, &ok);
        add("shift_jis", b);
        b = encode_one<euc_writers, P>(u8, &ok);
        add("euc-jp", b);
        b = encode_one<jis_esc_writers, P>(u8, &ok);
        if (!jis_by_design(P, cp)) add("iso-2022-jp", b);
    }
    return out;
}

std::string without_by_design(const std::string &dump, profile p) {
    std::string out;
    size_t at = 0;
    while (at < dump.size()) {
        size_t nl = dump.find('\n', at);
        std::string l = dump.substr(at, nl - at + 1);
        at = nl + 1;
        if (l.rfind("iso-2022-jp ", 0) == 0 &&
            jis_by_design(p, char32_t(std::stoul(l.substr(12), nullptr, 16))))
            continue;
        out += l;
    }
    return out;
}

TEST(Utf8In, EveryScalarValueEncodesAsTheReferencesDo) {
    for (profile p : {profile::whatwg, profile::jis}) {
        SCOPED_TRACE(name_of(p));
        const bool w = p == profile::whatwg;
        const std::string ours = w ? encode_dump<profile::whatwg>() : encode_dump<profile::jis>();
        auto cmd = zuv_test::reference_command(w);
        const uint64_t digest = w ? zuv_test::whatwg_encode_by_reference_digest
                                  : zuv_test::jis_encode_by_reference_digest;
        if (!cmd) {
            EXPECT_EQ(fnv1a64(ours), digest);
            continue;
        }
        auto ref = zuv_test::run_reference(*cmd, "dump-encode");
        ASSERT_TRUE(ref);
        const std::string theirs = without_by_design(*ref, p);
        EXPECT_EQ(zuv_test::first_differences(ours, theirs), "");
        if (fnv1a64(theirs) != digest)
            std::printf("note: encode dump digest 0x%016llXu\n",
                        static_cast<unsigned long long>(fnv1a64(theirs)));
    }
}

TEST(Utf8In, JisOutputWritesItsOwnForms) {
    struct {
        profile p;
        char32_t cp;
        std::string esc_i, so, eight; // in ESC ( I, SO/SI and 8-bit kana outputs
    } cases[] = {
        {profile::whatwg, 0xFF71, "\x1b(I\x31", "\x0e\x31", "\xB1"},
        {profile::jis, 0xFF9F, "\x1b(I\x5F", "\x0e\x5F", "\xDF"},
        {profile::whatwg, 0xA5, "\x1b(J\\", "\x1b(J\\", "\x1b(J\\"},
        {profile::jis, 0x203E, "\x1b(J~", "\x1b(J~", "\x1b(J~"},
        {profile::whatwg, 0x2212, "\x1b$B\x21\x5D", "\x1b$B\x21\x5D", "\x1b$B\x21\x5D"},
        {profile::jis, 0x4E02, "\x1b$(D\x30\x21", "\x1b$(D\x30\x21", "\x1b$(D\x30\x21"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(unsigned(c.cp)));
        bool ok;
        const std::string u = utf8(c.cp);
        auto enc = [&](auto tag) {
            using W = decltype(tag);
            std::vector<uint8_t> buf(32);
            out_ctx o;
            o.cur = buf.data();
            int shift = 0;
            if (c.p == profile::whatwg)
                decode_from_utf8<W, profile::whatwg>(o, reinterpret_cast<const uint8_t *>(u.data()),
                                                     u.size(), 0, &shift, nullptr);
            else
                decode_from_utf8<W, profile::jis>(o, reinterpret_cast<const uint8_t *>(u.data()),
                                                  u.size(), 0, &shift, nullptr);
            ok = o.replaced == 0;
            return std::string(reinterpret_cast<char *>(buf.data()), size_t(o.cur - buf.data()));
        };
        EXPECT_EQ(hex(enc(jis_esc_writers{})), hex(c.esc_i));
        EXPECT_EQ(hex(enc(jis_so_writers{})), hex(c.so));
        EXPECT_EQ(hex(enc(jis_8bit_writers{})), hex(c.eight));
        EXPECT_TRUE(ok);
    }
}

// --- round trips ------------------------------------------------------------

// Every valid sequence of a form decoded and written back: the same bytes,
// but for a cell whose code point more than one sequence of the form
// decodes to, and (whatwg) JIS X 0212, which its encoders never write.
template <profile P, class W>
void round_trip(const char *form, flags f, const std::vector<std::string> &seqs, bool jis) {
    SCOPED_TRACE(std::string(name_of(P)) + " " + form);
    std::map<char32_t, int> uses;
    std::vector<std::pair<std::string, char32_t>> valid;
    for (const std::string &s : seqs) {
        const char32_t cp = single(to_utf8<P>(jis ? s + "\x1b(B" : s, f));
        if (!cp) continue;
        valid.emplace_back(s, cp);
        ++uses[cp];
    }
    int same = 0, shared = 0;
    for (auto &[s, cp] : valid) {
        bool ok;
        std::string back = encode_one<W, P>(utf8(cp), &ok);
        const std::string want = jis ? s + (s.size() > 1 ? "\x1b(B" : "") : s;
        if (ok && back == want) {
            ++same;
            continue;
        }
        // whatwg writes no JIS X 0212 and no Private Use Area (F0-F9).
        const bool unwritten =
            P == profile::whatwg &&
            ((s.size() == 3 && s[0] == '\x8F') ||
             (f == (CODE_DEC | CODE_8BIT) && s.size() == 2 && uint8_t(s[1]) < 0x80) ||
             (f == (CODE_SJIS | CODE_8BIT) && cp >= 0xE000 && cp <= 0xF8FF));
        EXPECT_TRUE(uses[cp] > 1 || unwritten)
            << hex(s) << " U+" << std::hex << unsigned(cp) << " came back as " << hex(back);
        if (ok) {
            EXPECT_EQ(single(to_utf8<P>(back, f)), cp) << hex(s);
        }
        ++shared;
    }
    EXPECT_GT(same, 7000);
    std::printf("%s %s: %d sequences round-trip, %d share their code point\n", name_of(P), form,
                same, shared);
}

template <profile P>
void round_trips() {
    std::vector<std::string> sjis, euc, iso, dec;
    for (int b = 0x20; b < 0x7F; ++b)
        for (auto *v : {&sjis, &euc, &dec, &iso}) v->push_back(bytes({b}));
    for (int l = 0x81; l <= 0xFC; ++l)
        for (int t = 0x40; t <= 0xFC; ++t)
            if ((l <= 0x9F || l >= 0xE0) && t != 0x7F) sjis.push_back(bytes({l, t}));
    for (int k = 0xA1; k <= 0xDF; ++k) {
        sjis.push_back(bytes({k}));
        euc.push_back(bytes({0x8E, k}));
        iso.push_back("\x1b(I" + bytes({k - 0x80}));
    }
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c) {
            euc.push_back(bytes({r, c}));
            euc.push_back(bytes({0x8F, r, c}));
            dec.push_back(bytes({r, c}));
            dec.push_back(bytes({r, c - 0x80}));
            iso.push_back("\x1b$B" + bytes({r - 0x80, c - 0x80}));
            if (P == profile::jis) iso.push_back("\x1b$(D" + bytes({r - 0x80, c - 0x80}));
        }
    round_trip<P, sjis_writers>("shift_jis", CODE_SJIS | CODE_8BIT, sjis, false);
    round_trip<P, euc_writers>("euc-jp", CODE_EUC | CODE_8BIT, euc, false);
    round_trip<P, dec_writers>("dec", CODE_DEC | CODE_8BIT, dec, false);
    round_trip<P, jis_esc_writers>("iso-2022-jp", CODE_JIS, iso, true);
}

TEST(Utf8RoundTrip, LegacyToUtf8AndBack) {
    round_trips<profile::whatwg>();
    round_trips<profile::jis>();
}

// --- characters without a form ---------------------------------------------

TEST(Utf8In, UnmappedModesAndOffsets) {
    // U+1F600 at byte 1, an invalid byte at 6, U+263A at 8.
    const std::string in = "a\xF0\x9F\x98\x80"
                           "b\xFF"
                           "c\xE2\x98\xBA";
    const std::string geta = "\xA2\xAE";
    struct {
        uint8_t mode;
        std::string euc, jis;
        uint64_t replaced;
        bool stopped;
    } cases[] = {
        {UNMAPPED_GETA, "a" + geta + "b" + geta + "c" + geta,
         "a\x1b$B\x22\x2E\x1b(Jb\x1b$B\x22\x2E\x1b(Jc\x1b$B\x22\x2E", 3, false},
        {UNMAPPED_QUESTION, "a?b?c?", "a?b?c?", 3, false},
        {UNMAPPED_NCR, "a&#128512;b&#65533;c&#9786;", "a&#128512;b&#65533;c&#9786;", 3, false},
        {UNMAPPED_ERROR, "a", "a", 1, true},
    };
    for (auto &c : cases) {
        for (size_t w : {0u, 6u, 7u, 9u}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " window " + std::to_string(w));
            run_result e = run(decode_from_utf8<euc_writers, profile::whatwg>, in, 0, w, c.mode);
            EXPECT_EQ(hex(e.out), hex(c.euc));
            EXPECT_EQ(e.replaced, c.replaced);
            EXPECT_EQ(e.first_replaced, 1u);
            EXPECT_EQ(e.stopped, c.stopped);
            run_result j = run(decode_from_utf8<jis_esc_writers, profile::jis>, in, 0, w, c.mode);
            EXPECT_EQ(hex(j.out), hex(c.jis));
            EXPECT_EQ(j.first_replaced, 1u);
        }
    }
    // The first replacement's offset counts from the start of the text.
    run_result r = run(decode_from_utf8<euc_writers, profile::whatwg>, "abcdefghijklmn\xE2\x82\xAC",
                       0, 8, UNMAPPED_ERROR);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.first_replaced, 14u);
    EXPECT_EQ(r.out, "abcdefghijklmn");
    // Decoding to UTF-8 stops at an invalid sequence the same way.
    r = run(decode_to_unicode<profile::whatwg>, "ab\xA4\xA2\xA4", CODE_EUC | CODE_8BIT, 0,
            UNMAPPED_ERROR);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.first_replaced, 4u);
    EXPECT_EQ(r.out, "ab" + utf8(0x3042));
}

TEST(Utf8In, DecodingEdgeCases) {
    const std::string F = "\xA2\xAE"; // geta in EUC-JP
    struct {
        std::string in, euc, same; // to EUC-JP (whatwg), to UTF-8
    } cases[] = {
        {"\xEF\xBB\xBF"
         "a",
         "a", "a"},                                       // BOM dropped
        {"\xEF\xBB\xBF\xEF\xBB\xBF", F, "\xEF\xBB\xBF"},  // only the first
        {"\xEF\xBB", F, "\xEF\xBF\xBD"},                  // a cut BOM
        {"\xC0\x80", F + F, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", F + F + F, std::string(3, 'x')}, // surrogate
        {"\xF4\x90\x80\x80", F + F + F + F, std::string(4, 'x')},
        {"\xE3\x81"
         "a",
         F + "a",
         "\xEF\xBF\xBD"
         "a"},                           // cut short
        {"\xE3\x81", F, "\xEF\xBF\xBD"}, // by the end
        {"\xF0\x9F\x98", F, "\xEF\xBF\xBD"},
        {"\xE3\x81\x82\xC2\xA5\xE2\x80\xBE", "\xA4\xA2\\~", "\xE3\x81\x82\xC2\xA5\xE2\x80\xBE"},
        {"\xE2\x88\x92\xEF\xBD\xB1", "\xA1\xDD\x8E\xB1", "\xE2\x88\x92\xEF\xBD\xB1"},
        {"\xF5\x80", F + F, std::string(2, 'x')},
        // Between characters that the run of cells reads.
        {"\xE6\x97\xA5\xF4\xB8\x80\x80\xE6\x9C\xAC", "\xC6\xFC" + F + F + F + F + "\xCB\xDC",
         "\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE6\x9C\xAC"},
        {"\xE6\x97\xA5\xE0\x80\xAF\xE6\x9C\xAC", "\xC6\xFC" + F + F + F + "\xCB\xDC",
         "\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE6\x9C\xAC"},
        {"\xE6\x97\xA5\xED\xA0\x80\xE6\x9C\xAC", "\xC6\xFC" + F + F + F + "\xCB\xDC",
         "\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE6\x9C\xAC"},
    };
    for (auto &c : cases) {
        std::string same = c.same;
        if (same.find_first_not_of('x') == std::string::npos) {
            same.clear();
            for (size_t i = 0; i < c.same.size(); ++i) same += "\xEF\xBF\xBD";
        }
        for (size_t w : {0u, 6u, 7u}) {
            SCOPED_TRACE(hex(c.in) + " window " + std::to_string(w));
            EXPECT_EQ(hex(run(decode_from_utf8<euc_writers, profile::whatwg>, c.in, 0, w).out),
                      hex(c.euc));
            EXPECT_EQ(hex(run(utf8_to_unicode, c.in, 0, w).out), hex(same));
        }
    }
    // A BOM after the start of the text is a character.
    EXPECT_EQ(run(utf8_to_unicode, "\xEF\xBB\xBF", 0, 0, UNMAPPED_GETA, 1).out, "\xEF\xBB\xBF");
    // Windows too short to take anything take nothing, and leave the BOM.
    out_ctx o;
    uint8_t buf[64];
    o.cur = buf;
    int shift = 0;
    size_t used = 9;
    utf8_to_unicode(o,
                    reinterpret_cast<const uint8_t *>("\xEF\xBB\xBF"
                                                      "ab"),
                    5, 0, &shift, &used);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(shift, 0);
}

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

// --- the corpus -------------------------------------------------------------------

std::string read_file(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(Utf8Corpus, DocumentsDecodeAsTheReferencesDoAndComeBack) {
    // The corpus the build names (the full one, or the committed subset),
    // unless the environment's ZUV_CORPUS says where.
    const char *env = std::getenv("ZUV_CORPUS");
    const std::filesystem::path root =
        (env ? std::filesystem::path(env) : std::filesystem::path(ZUV_CORPUS)) / "docs";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    struct folder {
        const char *name, *form;
        flags f;
        bool whatwg; // encoding_rs reads it (no JIS X 0212, no user-defined rows)
    } folders[] = {
        {"EUC-JP", "euc-jp", CODE_EUC | CODE_8BIT, true},
        {"SHIFT_JIS", "shift_jis", CODE_SJIS | CODE_8BIT, true},
        {"SHIFT_JIS-UDC", "shift_jis", CODE_SJIS | CODE_8BIT, false},
        {"ISO-2022-JP", "iso-2022-jp", CODE_JIS, true},
        {"JIS-ESCI", "iso-2022-jp", CODE_JIS, true},
        {"ISO-2022-JP-1", "iso-2022-jp", CODE_JIS, false},
    };
    int files = 0;
    for (const folder &d : folders) {
        if (!std::filesystem::exists(root / d.name)) continue;
        // A folder's documents back to back: one reference run for all.
        std::vector<std::filesystem::path> paths;
        for (const auto &e : std::filesystem::directory_iterator(root / d.name))
            paths.push_back(e.path());
        std::sort(paths.begin(), paths.end());
        // whatwg's EUC-JP encoder writes no JIS X 0212: its documents are
        // left to the jis profile.
        std::string all, without_x0212;
        for (const auto &path : paths) {
            const std::string t = read_file(path);
            all += t;
            if (path.filename().string().find("x0212") == std::string::npos) without_x0212 += t;
        }
        files += int(paths.size());
        SCOPED_TRACE(d.name);
        for (profile p : {profile::whatwg, profile::jis}) {
            const bool w = p == profile::whatwg;
            if (w && !d.whatwg) continue;
            SCOPED_TRACE(name_of(p));
            const std::string &text = w && (d.f & CODE_EUC) ? without_x0212 : all;
            const run_result r = w ? to_utf8<profile::whatwg>(text, d.f, 1024)
                                   : to_utf8<profile::jis>(text, d.f, 1024);
            EXPECT_EQ(r.replaced, 0u);
            if (auto cmd = zuv_test::reference_command(w)) {
                auto ref = zuv_test::run_reference(*cmd, std::string("decode ") + d.form, text);
                ASSERT_TRUE(ref);
                EXPECT_EQ(first_difference(r.out, *ref), "");
            }
            // Written back in the same form and read again: the same text,
            // and for the jis profile's 8-bit forms the same bytes.
            conv_fn back = d.f & CODE_EUC    ? w ? decode_from_utf8<euc_writers, profile::whatwg>
                                                 : decode_from_utf8<euc_writers, profile::jis>
                              : d.f & CODE_SJIS ? w ? decode_from_utf8<sjis_writers, profile::whatwg>
                                                    : decode_from_utf8<sjis_writers, profile::jis>
                              : w ? decode_from_utf8<jis_esc_writers, profile::whatwg>
                                             : decode_from_utf8<jis_esc_writers, profile::jis>;
            // JIS output back to ASCII by ESC ( B, as the documents do.
            const run_result b = run(back, r.out, 0, 1024, UNMAPPED_ERROR, 0, &esc_b_sequences());
            EXPECT_FALSE(b.stopped) << "at " << b.first_replaced;
            if (!(d.f & CODE_JIS) && p == profile::jis) {
                EXPECT_TRUE(b.out == text);
            }
            const run_result again =
                w ? to_utf8<profile::whatwg>(b.out, d.f) : to_utf8<profile::jis>(b.out, d.f);
            // zuv's JIS writers put Roman's yen sign and overline out as the
            // bytes 5C and 7E of their single-byte state.
            auto plain = [&](std::string t) {
                if (!(d.f & CODE_JIS)) return t;
                for (auto [from, to] : {std::pair{"\xC2\xA5", "\\"}, {"\xE2\x80\xBE", "~"}})
                    for (size_t at = 0; (at = t.find(from, at)) != std::string::npos;)
                        t.replace(at, std::strlen(from), to);
                return t;
            };
            EXPECT_EQ(first_difference(plain(again.out), plain(r.out)), "");
        }
    }
    // The forms no reference reads, against the EUC-JP copy of each document.
    struct zuv_form {
        const char *name;
        flags f;
    } own[] = {{"DEC", CODE_DEC | CODE_8BIT},
               {"JIS8", CODE_JIS8 | CODE_JIS | CODE_8BIT},
               {"JIS7-SOSI", CODE_JIS}};
    for (const zuv_form &d : own) {
        if (!std::filesystem::exists(root / d.name)) continue;
        for (const auto &e : std::filesystem::directory_iterator(root / d.name)) {
            const auto euc = root / "EUC-JP" / e.path().filename();
            if (!std::filesystem::exists(euc)) continue;
            SCOPED_TRACE(e.path().string());
            ++files;
            for (profile p : {profile::whatwg, profile::jis}) {
                const bool w = p == profile::whatwg;
                const std::string text = read_file(e.path()), same = read_file(euc);
                const run_result r = w ? to_utf8<profile::whatwg>(text, d.f, 1024)
                                       : to_utf8<profile::jis>(text, d.f, 1024);
                const run_result want = w ? to_utf8<profile::whatwg>(same, CODE_EUC | CODE_8BIT)
                                          : to_utf8<profile::jis>(same, CODE_EUC | CODE_8BIT);
                EXPECT_EQ(r.replaced, 0u) << name_of(p);
                EXPECT_EQ(first_difference(r.out, want.out), "") << name_of(p);
            }
        }
    }
    if (!files) GTEST_SKIP() << "no documents";
}

} // namespace
