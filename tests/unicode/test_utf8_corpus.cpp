// The corpus, when it is there, through the UTF-8 conversions: each document
// decodes as the references decode it and comes back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utf8_conv.h"

namespace {

using namespace zuv_test::utf8_conv;

// --- the corpus -------------------------------------------------------------------

std::string read_file(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A folder of the corpus that the references read, and its form.
struct corpus_folder {
    const char *name, *form;
    flags f;
    bool whatwg; // encoding_rs reads it (no JIS X 0212, no user-defined rows)
};

// A folder's documents back to back in profile p: decoded as the reference
// decodes them, written back in the same form and read again.
void check_folder(const corpus_folder &d, profile p, const std::string &text) {
    const bool w = p == profile::whatwg;
    SCOPED_TRACE(name_of(p));
    const run_result r =
        w ? to_utf8<profile::whatwg>(text, d.f, 1024) : to_utf8<profile::jis>(text, d.f, 1024);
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

// The forms no reference reads, against the EUC-JP copy of each document;
// the number of documents.
int check_own_forms(const std::filesystem::path &root) {
    int files = 0;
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
    return files;
}

TEST(Utf8Corpus, DocumentsDecodeAsTheReferencesDoAndComeBack) {
    // The corpus the build names (the full one, or the committed subset),
    // unless the environment's ZUV_CORPUS says where.
    const char *env = std::getenv("ZUV_CORPUS");
    const std::filesystem::path root =
        (env ? std::filesystem::path(env) : std::filesystem::path(ZUV_CORPUS)) / "docs";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    const corpus_folder folders[] = {
        {"EUC-JP", "euc-jp", CODE_EUC | CODE_8BIT, true},
        {"SHIFT_JIS", "shift_jis", CODE_SJIS | CODE_8BIT, true},
        {"SHIFT_JIS-UDC", "shift_jis", CODE_SJIS | CODE_8BIT, false},
        {"ISO-2022-JP", "iso-2022-jp", CODE_JIS, true},
        {"JIS-ESCI", "iso-2022-jp", CODE_JIS, true},
        {"ISO-2022-JP-1", "iso-2022-jp", CODE_JIS, false},
    };
    int files = 0;
    for (const corpus_folder &d : folders) {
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
            if (p == profile::whatwg && !d.whatwg) continue;
            check_folder(d, p, p == profile::whatwg && (d.f & CODE_EUC) ? without_x0212 : all);
        }
    }
    files += check_own_forms(root);
    if (!files) GTEST_SKIP() << "no documents";
}

} // namespace
