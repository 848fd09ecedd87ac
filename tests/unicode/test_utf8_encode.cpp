// The encoders from UTF-8 against their references: every scalar value
// encoded, JIS output's own forms, legacy text to UTF-8 and back, and the
// ways of writing what has no form.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utf8_conv.h"

namespace {

using namespace zuv_test::utf8_conv;

// --- every scalar value encoded -------------------------------------------

// zuv's JIS writers write (whatwg) half-width kana as kana.
bool jis_by_design(profile p, char32_t cp) {
    // The range is the 63 half-width forms U+FF61 to U+FF9F. Under jis nothing is set aside, so
    // those code points stay in the comparison.
    return p == profile::whatwg && cp >= 0xFF61 && cp <= 0xFF9F;
}

// Writes one text line per code point and form, such as "shift_jis 3042 82A0", and none where the
// encoder has no form. Code points rise, and within each the order is shift_jis, euc-jp,
// iso-2022-jp. The result is compared as text and by digest, so a change of order or spacing fails
// the test even when the encodings agree.
template <profile P>
std::string encode_dump() {
    std::string out;
    char buf[96];
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are no scalar values and have no UTF-8 form. The jump happens inside the
        // pass, so U+E000 itself is still encoded in this same iteration.
        if (cp == 0xD800) cp = 0xE000;
        const std::string u8 = utf8(cp);
        // ok has no value until encode_one sets it, and add reads it by reference. Each add must
        // therefore follow the encode_one call whose bytes it is given.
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
        // The same code points are taken out of the reference's dump by without_by_design; both
        // sides must drop the same lines or the dumps no longer match.
        if (!jis_by_design(P, cp)) add("iso-2022-jp", b);
    }
    return out;
}

// Copies the dump line by line, line feeds included, and leaves out the ISO-2022-JP lines that
// encode_dump skips. What is kept stays byte for byte, since its digest is taken afterwards.
std::string without_by_design(const std::string &dump, profile p) {
    std::string out;
    size_t at = 0;
    while (at < dump.size()) {
        size_t nl = dump.find('\n', at);
        std::string l = dump.substr(at, nl - at + 1);
        at = nl + 1;
        // The prefix with its space is 12 characters long, so the code point starts at index 12.
        // In "iso-2022-jp FF71 ..." stoul reads FF71 as hexadecimal and stops at the next space.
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
        // With no reference to run, the digest is the whole check. A mismatch then shows that some
        // line changed but not which one.
        if (!cmd) {
            EXPECT_EQ(fnv1a64(ours), digest);
            continue;
        }
        auto ref = zuv_test::run_reference(*cmd, "dump-encode");
        ASSERT_TRUE(ref);
        // Only the reference's output needs filtering here, as encode_dump has already left those
        // lines out of ours.
        const std::string theirs = without_by_design(*ref, p);
        EXPECT_EQ(zuv_test::first_differences(ours, theirs), "");
        // The comparison above has decided the result, so a stale digest does not fail the test.
        // It is printed as an unsigned literal, taken over the filtered text, which is what the
        // branch without a reference compares with.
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
        // The argument is an empty writer object that serves to carry its type, because a generic
        // lambda is easier to call with a value than with explicit template arguments.
        auto enc = [&](auto tag) {
            using W = decltype(tag);
            // The longest output expected here is 6 bytes, a four-byte escape and a two-byte
            // character.
            std::vector<uint8_t> buf(32);
            out_ctx o;
            o.cur = buf.data();
            // Each call starts from shift 0 with a fresh context, so the writer has to emit its
            // own escape or SO. Nothing closes the text afterwards, which is why the expected
            // strings do not end with a return to ASCII.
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
    // Counts how many sequences decode to each code point. The counts must be complete before any
    // sequence is judged, hence one loop to decode and a second to encode.
    std::map<char32_t, int> uses;
    std::vector<std::pair<std::string, char32_t>> valid;
    for (const std::string &s : seqs) {
        // ISO-2022-JP sequences are listed without their closing escape, so it is added here to
        // end the text in ASCII. Sequences that do not give a single character are passed over.
        const char32_t cp = single(to_utf8<P>(jis ? s + "\x1b(B" : s, f));
        if (!cp) continue;
        valid.emplace_back(s, cp);
        ++uses[cp];
    }
    int same = 0, shared = 0;
    for (auto &[s, cp] : valid) {
        bool ok;
        std::string back = encode_one<W, P>(utf8(cp), &ok);
        // In ISO-2022-JP a sequence longer than one byte begins with an escape, and encode_one is
        // expected to return to ASCII after it. A lone ASCII byte needs no escape on either side.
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
        // A different result is accepted if another sequence has the same code point or the
        // profile does not write this one. In whatwg EUC-JP, A1C1 and 8FA2B7 both decode to
        // U+FF5E, so at most one of them can come back unchanged.
        EXPECT_TRUE(uses[cp] > 1 || unwritten)
            << hex(s) << " U+" << std::hex << unsigned(cp) << " came back as " << hex(back);
        // Even when the bytes differ they must keep the meaning. No closing escape is added this
        // time, because back already holds what the encoder wrote.
        if (ok) {
            EXPECT_EQ(single(to_utf8<P>(back, f)), cp) << hex(s);
        }
        ++shared;
    }
    // A decoder that rejected nearly everything would leave valid almost empty and the loop with
    // nothing to fail on; this floor catches that.
    EXPECT_GT(same, 7000);
    std::printf("%s %s: %d sequences round-trip, %d share their code point\n", name_of(P), form,
                same, shared);
}

template <profile P>
void round_trips() {
    std::vector<std::string> sjis, euc, iso, dec;
    for (int b = 0x20; b < 0x7F; ++b)
        for (auto *v : {&sjis, &euc, &dec, &iso}) v->push_back(bytes({b}));
    // That is 60 lead bytes with 188 trail bytes each, 11280 pairs, the user-defined leads from F0
    // up among them. Unmapped pairs are dropped later by round_trip.
    for (int l = 0x81; l <= 0xFC; ++l)
        for (int t = 0x40; t <= 0xFC; ++t)
            if ((l <= 0x9F || l >= 0xE0) && t != 0x7F) sjis.push_back(bytes({l, t}));
    for (int k = 0xA1; k <= 0xDF; ++k) {
        sjis.push_back(bytes({k}));
        euc.push_back(bytes({0x8E, k}));
        // The 7-bit kana set uses the same codes without the high bit, so B1 becomes 31 after ESC
        // ( I.
        iso.push_back("\x1b(I" + bytes({k - 0x80}));
    }
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c) {
            euc.push_back(bytes({r, c}));
            euc.push_back(bytes({0x8F, r, c}));
            dec.push_back(bytes({r, c}));
            // In DEC the high bit of the second byte picks the set: B0A1 is a JIS X 0208 cell and
            // B021 a JIS X 0212 one.
            dec.push_back(bytes({r, c - 0x80}));
            iso.push_back("\x1b$B" + bytes({r - 0x80, c - 0x80}));
            // whatwg writes no JIS X 0212, and the exceptions in round_trip cover that for EUC-JP
            // and DEC but not for this escape, so adding it for whatwg would fail.
            if (P == profile::jis) iso.push_back("\x1b$(D" + bytes({r - 0x80, c - 0x80}));
        }
    // round_trip compares these flags for equality to choose its exceptions, so the combinations
    // here and there must stay the same.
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
    // The same cell appears in the jis column as 22 2E, each byte less 0x80.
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
        // Output, count and offset must not depend on where the text is cut. The text is 11 bytes
        // long, so each nonzero window needs more than one call.
        for (size_t w : {0u, 6u, 7u, 9u}) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " window " + std::to_string(w));
            run_result e = run(decode_from_utf8<euc_writers, profile::whatwg>, in, 0, w, c.mode);
            EXPECT_EQ(hex(e.out), hex(c.euc));
            EXPECT_EQ(e.replaced, c.replaced);
            // This is an offset into the input, the first byte of U+1F600. It is therefore the
            // same in each mode, whatever the length of the replacement, and is also set when the
            // mode stops the conversion.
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
    // Fourteen letters come before E2 82 AC, beyond the first window of 8 bytes. An offset counted
    // from the start of its own window would be less than 14.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.first_replaced, 14u);
    EXPECT_EQ(r.out, "abcdefghijklmn");
    // Decoding to UTF-8 stops at an invalid sequence the same way.
    r = run(decode_to_unicode<profile::whatwg>, "ab\xA4\xA2\xA4", CODE_EUC | CODE_8BIT, 0,
            UNMAPPED_ERROR);
    EXPECT_TRUE(r.stopped);
    // The lone lead A4 follows two letters and one two-byte character, so it stands at 2 + 2 = 4.
    // What was decoded before it is kept.
    EXPECT_EQ(r.first_replaced, 4u);
    EXPECT_EQ(r.out, "ab" + utf8(0x3042));
}

// The number of replacements depends on how far the bytes could still begin a character. E3 81 is
// a valid beginning and gives one, while in ED A0 80 the second byte already rules the first out,
// so each of the three bytes gives its own.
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
        // An expected text made up of x stands for that many U+FFFD, so "xxx" becomes three times
        // EF BF BD.
        if (same.find_first_not_of('x') == std::string::npos) {
            same.clear();
            for (size_t i = 0; i < c.same.size(); ++i) same += "\xEF\xBF\xBD";
        }
        // Several of the texts are 9 or 10 bytes long, so the short windows end close to or inside
        // the bad sequence, and the result must still be that of the uncut text.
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
    // Starts at a value larger than the 5 bytes passed, so the 0 expected below must have been
    // stored by the call.
    size_t used = 9;
    // The literal is in two parts because a hex escape would otherwise take the letters a and b as
    // further digits.
    utf8_to_unicode(o,
                    reinterpret_cast<const uint8_t *>("\xEF\xBB\xBF"
                                                      "ab"),
                    5, 0, &shift, &used);
    EXPECT_EQ(used, 0u);
    // With shift still 0 the text counts as not begun, so a later call with more bytes can still
    // drop the BOM.
    EXPECT_EQ(shift, 0);
}

} // namespace
