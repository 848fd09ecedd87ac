// The mapping tables against their references: every cell of every plane
// decoded and every scalar value encoded, in each form, written out in the
// references' own dump format and compared whole.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "reference.h"
#include "reference_digests.h"
#include "unicode/unicode.h"

namespace {

using namespace zuv::unicode;
using zuv_test::first_differences;
using zuv_test::fnv1a64;

const char *const form_names[3] = {"shift_jis", "euc-jp", "iso-2022-jp"};
constexpr byte_form forms[3] = {byte_form::shift_jis, byte_form::euc_jp, byte_form::iso2022_jp};

// zuv's cell of a Shift_JIS pair: leads F0-FC are supplementary rows
// 0x21-0x3A (row = 2 * lead - 0x1BF, one more from trail 0x9F on).
struct sjis_cell {
    bool supplementary;
    int row, cell;
};
sjis_cell cell_of_sjis(int lead, int trail) {
    int up = trail >= 0x9F, cell = up ? trail - 0x7E : trail < 0x7F ? trail - 0x1F : trail - 0x20;
    if (lead >= 0xF0) return {true, 2 * lead - 0x1BF + up, cell};
    int base = lead < 0xA0 ? lead - 0x70 : lead - 0xB0;
    return {false, 2 * base - 1 + up, cell};
}

void line(std::string &out, const char *form, const std::string &bytes, char32_t cp) {
    char buf[64];
    if (cp)
        std::snprintf(buf, sizeof buf, "%s %s %04X\n", form, bytes.c_str(), unsigned(cp));
    else
        std::snprintf(buf, sizeof buf, "%s %s -\n", form, bytes.c_str());
    out += buf;
}

std::string hex(std::initializer_list<int> bytes) {
    std::string s;
    char buf[4];
    for (int b : bytes) std::snprintf(buf, sizeof buf, "%02X", b), s += buf;
    return s;
}

// The decoding of every sequence, as the references' dump-decode prints it.
std::string decode_dump(profile p) {
    std::string out;
    auto leads = [](auto f) {
        for (int l = 0x81; l <= 0xFC; ++l)
            if (l <= 0x9F || l >= 0xE0) f(l);
    };
    leads([&](int l) {
        for (int t = 0x40; t <= 0xFC; ++t) {
            if (t == 0x7F) continue;
            sjis_cell c = cell_of_sjis(l, t);
            char32_t cp = c.supplementary
                              ? supplementary_to_unicode(p, source_kind::shift_jis, c.row, c.cell)
                              : jis0208_to_unicode(p, c.row, c.cell);
            line(out, "shift_jis", hex({l, t}), cp);
        }
    });
    for (int k = 0xA1; k <= 0xDF; ++k) line(out, "shift_jis", hex({k}), kana_to_unicode(k - 0x80));
    for (int k = 0xA1; k <= 0xDF; ++k)
        line(out, "euc-jp", hex({0x8E, k}), kana_to_unicode(k - 0x80));
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c)
            line(out, "euc-jp", hex({r, c}), jis0208_to_unicode(p, r - 0x80, c - 0x80));
    for (int r = 0xA1; r <= 0xFE; ++r)
        for (int c = 0xA1; c <= 0xFE; ++c)
            line(out, "euc-jp", hex({0x8F, r, c}),
                 supplementary_to_unicode(p, source_kind::euc_jp, r - 0x80, c - 0x80));
    for (int r = 0x21; r <= 0x7E; ++r)
        for (int c = 0x21; c <= 0x7E; ++c)
            line(out, "iso-2022-jp", hex({r, c}), jis0208_to_unicode(p, r, c));
    return out;
}

// The bytes a choice stands for in a form, the way the references write a
// one-character text.
std::string bytes_of(byte_form f, cell_choice c) {
    int r = c.row, v = c.cell;
    switch (c.plane) {
    case plane::none: return "?";
    case plane::byte: return hex({v});
    case plane::roman: return hex({0x1B, '(', 'J', v, 0x1B, '(', 'B'});
    case plane::kana:
        if (f == byte_form::iso2022_jp) return hex({0x1B, '(', 'I', v, 0x1B, '(', 'B'});
        return f == byte_form::euc_jp ? hex({0x8E, v | 0x80}) : hex({v | 0x80});
    case plane::jis0208:
    case plane::supplementary: break;
    }
    bool supp = c.plane == plane::supplementary;
    if (f == byte_form::iso2022_jp)
        return supp ? hex({0x1B, '$', '(', 'D', r, v, 0x1B, '(', 'B'})
                    : hex({0x1B, '$', 'B', r, v, 0x1B, '(', 'B'});
    if (f == byte_form::euc_jp)
        return supp ? hex({0x8F, r | 0x80, v | 0x80}) : hex({r | 0x80, v | 0x80});
    int lead = supp ? (r + 0x1BF) / 2 : (r + 1) / 2 + (r < 0x5F ? 0x70 : 0xB0);
    int trail = r % 2 ? v + (v < 0x60 ? 0x1F : 0x20) : v + 0x7E;
    return hex({lead, trail});
}

// Every scalar value the references encode, as their dump-encode prints it.
std::string encode_dump(profile p) {
    std::string out;
    char buf[80];
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        for (int i = 0; i < 3; ++i) {
            cell_choice c = unicode_to_cell(p, forms[i], cp);
            if (!c) continue;
            std::snprintf(buf, sizeof buf, "%s %04X %s\n", form_names[i], unsigned(cp),
                          bytes_of(forms[i], c).c_str());
            out += buf;
        }
    }
    return out;
}

struct profile_case {
    profile p;
    const char *name;
    std::uint64_t decode_digest, encode_digest;
};

void PrintTo(const profile_case &c, std::ostream *os) {
    *os << c.name;
}

class Tables : public testing::TestWithParam<profile_case> {
  protected:
    // The dump compared with the live reference when it is installed, with
    // the digest of the reference's dump taken when the tables were made
    // otherwise.
    static void check(const std::string &ours, const char *mode, std::uint64_t digest) {
        auto cmd = zuv_test::reference_command(GetParam().p == profile::whatwg);
        if (cmd) {
            auto ref = zuv_test::run_reference(*cmd, mode);
            ASSERT_TRUE(ref) << *cmd << " " << mode << " failed";
            EXPECT_EQ(first_differences(ours, *ref), "");
            if (fnv1a64(*ref) != digest)
                std::printf("note: the installed reference's %s differs from the one the "
                            "tables were generated from\n",
                            mode);
        } else {
            EXPECT_EQ(fnv1a64(ours), digest)
                << "no reference installed; the committed digest of its " << mode
                << " does not match";
        }
    }
};

TEST_P(Tables, EveryCellDecodesAsTheReferenceDoes) {
    check(decode_dump(GetParam().p), "dump-decode", GetParam().decode_digest);
}

TEST_P(Tables, EveryScalarValueEncodesAsTheReferenceDoes) {
    check(encode_dump(GetParam().p), "dump-encode", GetParam().encode_digest);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, Tables,
    testing::Values(profile_case{profile::whatwg, "whatwg", zuv_test::whatwg_decode_digest,
                                 zuv_test::whatwg_encode_digest},
                    profile_case{profile::jis, "jis", zuv_test::jis_decode_digest,
                                 zuv_test::jis_encode_digest}),
    [](const auto &info) { return std::string(info.param.name); });

// The cells where the profiles part, readable without any reference.
TEST(TablesByHand, DecodingWhereTheProfilesDiffer) {
    struct {
        int plane; // 0: JIS X 0208, 1: supplementary from EUC-JP, 2: from Shift_JIS
        int row, cell;
        char32_t whatwg, jis;
    } cases[] = {
        {0, 0x21, 0x41, 0xFF5E, 0x301C}, // wave dash
        {0, 0x21, 0x42, 0x2225, 0x2016},
        {0, 0x21, 0x5D, 0xFF0D, 0x2212},
        {0, 0x21, 0x71, 0xFFE0, 0x00A2},
        {0, 0x22, 0x4C, 0xFFE2, 0x00AC},
        {0, 0x2D, 0x21, 0x2460, 0},      // NEC row 13
        {0, 0x79, 0x21, 0x7E8A, 0},      // NEC-selected IBM extensions, row 89
        {0, 0x7C, 0x7E, 0xFF02, 0},      // their last cell
        {0, 0x7D, 0x21, 0, 0},           // rows 93-94 are empty
        {1, 0x22, 0x37, 0xFF5E, 0x007E}, // JIS X 0212's tilde
        {1, 0x30, 0x21, 0x4E02, 0x4E02},
        {2, 0x21, 0x21, 0xE000, 0},      // F040: PUA / JIS X 0212 row 1 (empty)
        {2, 0x34, 0x7E, 0xE757, 0x547F}, // F9FC: the last PUA cell
        {2, 0x22, 0x2F, 0xE06C, 0x02D8}, // F0AD
        {2, 0x30, 0x21, 0xE582, 0x4E02}, // F79F
        {2, 0x35, 0x21, 0x2170, 0x5481}, // FA40: IBM extensions
        {2, 0x39, 0x2C, 0x9ED1, 0x5995}, // FC4B, their last
        {2, 0x39, 0x2D, 0, 0x5997},      // FC4C
        {2, 0x3B, 0x21, 0, 0},           // past FC: no Shift_JIS lead
    };
    for (auto c : cases) {
        for (auto [p, want] : {std::pair{profile::whatwg, c.whatwg}, {profile::jis, c.jis}}) {
            char32_t got = c.plane == 0 ? jis0208_to_unicode(p, c.row, c.cell)
                           : c.plane == 1
                               ? supplementary_to_unicode(p, source_kind::euc_jp, c.row, c.cell)
                               : supplementary_to_unicode(p, source_kind::shift_jis, c.row, c.cell);
            EXPECT_EQ(unsigned(got), unsigned(want))
                << "plane " << c.plane << " row " << std::hex << c.row << " cell " << c.cell
                << (p == profile::whatwg ? " whatwg" : " jis");
        }
    }
    // Every form other than Shift_JIS takes the supplementary plane as JIS X 0212.
    for (auto f : {source_kind::euc_jp, source_kind::iso2022_jp, source_kind::dec_kanji})
        EXPECT_EQ(unsigned(supplementary_to_unicode(profile::whatwg, f, 0x6D, 0x63)), 0x9FA5u);
    for (int bad : {0, 0x20, 0x7F, 0xA1, -1, 1000}) {
        EXPECT_EQ(jis0208_to_unicode(profile::whatwg, bad, 0x21), 0u) << bad;
        EXPECT_EQ(jis0208_to_unicode(profile::jis, 0x30, bad), 0u) << bad;
        EXPECT_EQ(supplementary_to_unicode(profile::whatwg, source_kind::shift_jis, bad, 0x21), 0u);
        EXPECT_EQ(supplementary_to_unicode(profile::jis, source_kind::euc_jp, 0x30, bad), 0u);
        EXPECT_EQ(kana_to_unicode(bad), 0u) << bad;
    }
    EXPECT_EQ(unsigned(kana_to_unicode(0x21)), 0xFF61u);
    EXPECT_EQ(unsigned(kana_to_unicode(0x5F)), 0xFF9Fu);
}

TEST(TablesByHand, EncodersChoices) {
    using P = plane;
    constexpr auto W = profile::whatwg, J = profile::jis;
    constexpr auto S = target_kind::shift_jis, E = target_kind::euc_jp, I = target_kind::iso2022_jp,
                   D = target_kind::dec_kanji;
    struct {
        profile p;
        target_kind t;
        char32_t cp;
        cell_choice want;
    } cases[] = {
        {W, S, 0x00A5, {P::byte, 0, 0x5C}},
        {W, E, 0x203E, {P::byte, 0, 0x7E}},
        {W, I, 0x00A5, {P::roman, 0, 0x5C}},
        {J, S, 0x00A5, {P::byte, 0, 0x5C}},
        {W, S, 0x0080, {P::byte, 0, 0x80}},
        {W, E, 0x0080, {}},
        {W, I, 0x001B, {}}, // ISO-2022-JP refuses ESC, SO and SI
        {W, I, 0x000E, {}},
        {J, I, 0x001B, {P::byte, 0, 0x1B}},
        {W, S, 0x2212, {P::jis0208, 0x21, 0x5D}}, // as U+FF0D
        {W, E, 0xFF0D, {P::jis0208, 0x21, 0x5D}},
        {J, E, 0x2212, {P::jis0208, 0x21, 0x5D}},
        {J, E, 0xFF0D, {}},
        {W, E, 0x301C, {}},
        {J, S, 0x301C, {P::jis0208, 0x21, 0x41}},
        {W, S, 0x2252, {P::jis0208, 0x22, 0x62}}, // row 2, not NEC row 13
        {W, S, 0x2460, {P::jis0208, 0x2D, 0x21}},
        {W, S, 0x2170, {P::supplementary, 0x35, 0x21}}, // FA40, not NEC-selected row 92
        {W, E, 0x2170, {P::jis0208, 0x7C, 0x71}},
        {W, I, 0x2170, {P::jis0208, 0x7C, 0x71}},
        {W, D, 0x2170, {P::jis0208, 0x7C, 0x71}},
        {W, D, 0xFF61, {P::kana, 0, 0x21}}, // DEC Kanji writes as EUC-JP does
        {W, S, 0xFFE2, {P::jis0208, 0x22, 0x4C}},
        {W, S, 0xE000, {}}, // the PUA is not written back
        {W, E, 0x4E02, {}}, // nor is JIS X 0212
        {J, E, 0x4E02, {P::supplementary, 0x30, 0x21}},
        {J, I, 0x4E02, {P::supplementary, 0x30, 0x21}},
        {J, S, 0x4E02, {P::supplementary, 0x30, 0x21}}, // F79F
        {J, S, 0x78BB, {}},                             // JIS X 0212 row 0x50: no lead
        {J, E, 0x78BB, {P::supplementary, 0x50, 0x21}},
        {J, E, 0x007E, {P::byte, 0, 0x7E}},
        {W, E, 0xFF61, {P::kana, 0, 0x21}},
        {W, I, 0xFF61, {P::jis0208, 0x21, 0x23}}, // full width
        {J, I, 0xFF9F, {P::kana, 0, 0x5F}},
        {W, S, 0xD800, {}},
        {W, S, 0x10000, {}},
        {J, E, 0x110000, {}},
        {J, E, 0xFFFFFFFF, {}},
    };
    for (auto c : cases) {
        cell_choice got = unicode_to_cell(c.p, c.t, c.cp);
        EXPECT_EQ(got, c.want) << std::hex << "U+" << unsigned(c.cp) << " profile " << int(c.p)
                               << " target " << int(c.t) << ": got plane " << int(got.plane) << " "
                               << int(got.row) << " " << int(got.cell);
    }
}

} // namespace
