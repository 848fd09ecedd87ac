// The reading of a byte 80-FF in state 0, the one place the EUC-like,
// Shift_JIS and JIS8 readings are told apart, for both kinds of output: the
// legacy decoder (decode.h) puts the character out through its writers, the
// Unicode one (to_unicode.h) maps it, or writes U+FFFD for the invalid
// sequence the WHATWG decoders see there.
//
// The two differ only on invalid input, which the legacy outputs carry
// through by arithmetic (a malformed pair comes back as it came) and the
// Unicode ones replace: the reading gives both views, and each output reads
// its own (the compiler drops the other's).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "../simd/arch.h"
#include "sjis.h"

namespace zuv::ZUV_ARCH_NS {

struct high_char {
    enum kind_t : uint8_t {
        kanji,      // JIS X 0208 (row, cell)
        kanji2_euc, // EUC-JP's supplementary plane after 8F
        kanji2_dec, // DEC Kanji's supplementary plane (a trail below 80)
        user,       // a Shift_JIS pair with a user-defined lead (F0-FC)
        kana,       // JIS X 0201 kana, the value in `cell`
        stray,      // a byte of an EUC-like reading that starts nothing
        byte,       // a byte no reading takes (no candidate left)
    } kind;
    uint8_t len; // the positions the legacy outputs take
    uint8_t bad; // 0, or the positions of the invalid sequence into Unicode
    int row, cell;
};

namespace high_impl {

// The length of an invalid sequence that ends with byte t: the WHATWG
// decoders read an ASCII byte again.
constexpr uint8_t upto(unsigned n, int t) {
    return uint8_t(t < 0x80 ? n - 1 : n);
}

// An EUC-like reading with DEC; rules out EUC-JP or DEC as the bytes say.
ZUV_ALWAYS_INLINE high_char euc_dec(const uint8_t *p, flags &f) {
    const int b = p[0], t = p[1];
    if (in_range(b, 0xA1, 0xFE)) {
        if (t < 0x80) { // a DEC supplementary character
            f &= ~CODE_EUC;
            return {high_char::kanji2_dec, 2, uint8_t(in_range(t, 0x21, 0x7E) ? 0 : 1), b & 0x7F,
                    t};
        }
        return {high_char::kanji, 2, uint8_t(in_range(t, 0xA1, 0xFE) ? 0 : 2), b & 0x7F, t & 0x7F};
    }
    if (f & CODE_EUC) {
        if (b == 0x8E && in_range(t, 0xA1, 0xFE)) {
            f &= ~CODE_DEC;
            return {high_char::kana, 2, 0, 0, t & 0x7F};
        }
        if (b == 0x8F && in_range(t, 0xA1, 0xFE) && in_range(p[2], 0xA1, 0xFE)) {
            f &= ~CODE_DEC;
            return {high_char::kanji2_euc, 3, 0, t & 0x7F, p[2] & 0x7F};
        }
    }
    return {high_char::stray, 1, 1, 0, b};
}

// An EUC reading without DEC (EUC-JP's decoder into Unicode).
ZUV_ALWAYS_INLINE high_char euc(const uint8_t *p) {
    const int b = p[0], t = p[1];
    if (in_range(b, 0xA1, 0xFE))
        return {high_char::kanji, 2, uint8_t(in_range(t, 0xA1, 0xFE) ? 0 : upto(2, t)), b & 0x7F,
                t & 0x7F};
    if (b == 0x8E) {
        if (in_range(t, 0xA1, 0xFE))
            return {high_char::kana, 2, uint8_t(in_range(t, 0xA1, 0xDF) ? 0 : 2), 0, t & 0x7F};
        return {high_char::stray, 1, upto(2, t), 0, b};
    }
    if (b == 0x8F) {
        if (!in_range(t, 0xA1, 0xFE)) return {high_char::stray, 1, upto(2, t), 0, b};
        const int u = p[2];
        if (!in_range(u, 0xA1, 0xFE)) return {high_char::stray, 1, upto(3, u), 0, b};
        return {high_char::kanji2_euc, 3, 0, t & 0x7F, u & 0x7F};
    }
    return {high_char::stray, 1, 1, 0, b};
}

} // namespace high_impl

// The character of the byte 80-FF at p in state 0 (p[1], p[2] readable),
// narrowing the candidate bits of f as the bytes say.
ZUV_ALWAYS_INLINE high_char read_high(const uint8_t *p, flags &f) {
    const int b = p[0];
    if (f & EUC_LIKE) return (f & CODE_DEC) ? high_impl::euc_dec(p, f) : high_impl::euc(p);
    if (!(f & (CODE_SJIS | CODE_JIS8))) return {high_char::byte, 1, 1, 0, b};
    if (!(f & CODE_SJIS) || in_range(b, 0xA1, 0xDF))
        return {high_char::kana, 1, uint8_t(in_range(b, 0xA1, 0xDF) ? 0 : 1), 0, b & 0x7F};
    f &= ~CODE_JIS8;
    const int t = p[1];
    const jis_pair j = sjis_to_jis(b, t);
    const bool lead = in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC);
    const bool trail = in_range(t, 0x40, 0x7E) || in_range(t, 0x80, 0xFC);
    return {j.supplementary ? high_char::user : high_char::kanji, 2,
            uint8_t(!lead   ? 1
                    : trail ? 0
                            : high_impl::upto(2, t)),
            j.row, j.cell};
}

} // namespace zuv::ZUV_ARCH_NS
