// What the UTF-8 decoder tests share: a decoder run over a text whole or in
// windows, byte and hex spellings, one text encoded into a legacy form, and
// the comparison with a live reference or its committed digest.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/decode.h"
#include "convert/to_unicode.h"
#include "convert/unicode_decoders.h"
#include "convert/utf8_in.h"
#include "convert/utf8_to_unicode.h"
#include "reference.h"
#include "reference_digests.h"
#include "utf8_conv_digests.h"

namespace zuv_test::utf8_conv {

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
inline run_result run(conv_fn fn, const std::string &in, flags f, size_t window = 0,
                      uint8_t mode = UNMAPPED_GETA, int shift = 0,
                      const jis_sequences *seq = nullptr) {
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
inline run_result to_utf8(const std::string &in, flags f, size_t window = 0, int shift = 0) {
    return run(decode_to_unicode<P>, in, f, window, UNMAPPED_GETA, shift);
}

inline std::string bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += char(b);
    return s;
}

inline std::string utf8(char32_t cp) {
    unsigned char b[4];
    return std::string(reinterpret_cast<char *>(b), size_t(unicode::encode_utf8(cp, b)));
}

inline std::string hex(const std::string &s) {
    std::string h;
    char buf[4];
    for (unsigned char c : s) std::snprintf(buf, sizeof buf, "%02X", c), h += buf;
    return h;
}

// The code point of a text that is exactly one valid scalar value, or 0.
inline char32_t single(const run_result &r) {
    if (r.replaced || r.out.empty()) return 0;
    auto p = reinterpret_cast<const unsigned char *>(r.out.data());
    unicode::utf8_decoded d = unicode::decode_utf8(p, p + r.out.size());
    return d.valid && d.bytes == r.out.size() ? d.cp : 0;
}

inline const char *name_of(profile p) {
    return p == profile::whatwg ? "whatwg" : "jis";
}

// The first place two outputs part, for a readable failure.
inline std::string first_difference(const std::string &ours, const std::string &ref) {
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
inline void check_against(bool whatwg, const std::string &args, const std::string &input,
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

inline const jis_sequences &esc_b_sequences() {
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
inline std::string encode_one(const std::string &u8, bool *ok) {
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

} // namespace zuv_test::utf8_conv
