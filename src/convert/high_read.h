// The reading of a byte 80-FF in state 0, the one place the EUC-like,
// Shift_JIS and JIS8 readings are told apart, for both kinds of output: the
// legacy decoder (decode.h) puts the character out through its writers, the
// Unicode one (to_unicode.h) maps it, or writes U+FFFD for the invalid
// sequence the WHATWG decoders see there.
//
// The two differ only on invalid input, which the legacy outputs carry
// through by arithmetic (a malformed pair comes back as it came) and the
// Unicode ones replace.  read_high hands each character to the output's
// sink from the branch that reads it, with both views: the positions the
// legacy outputs take, and `bad`, 0 or the length of the invalid sequence
// into Unicode.  Each sink inlines and drops the view it does not read.
// (A character returned as a value and dispatched on its kind took the
// same instructions but cost 5-7 % on kana text: docs/performance.md.)
//
// A sink has, each returning the positions taken:
//   kanji(row, cell, len, bad)       JIS X 0208
//   kanji2_euc(row, cell, bad)       EUC-JP's supplementary plane after 8F
//   kanji2_dec(row, cell, bad)       DEC Kanji's (a trail below 80)
//   sjis(jis_pair, bad)              a Shift_JIS pair (user-defined leads too)
//   kana(value, len, bad)            JIS X 0201 kana
//   stray(byte, bad)                 a byte of an EUC-like reading that starts nothing
//   byte(byte)                       a byte no reading takes (no candidate left)
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "../simd/arch.h"
#include "sjis.h"

namespace zuv::ZUV_ARCH_NS {

namespace high_impl {

// The length of an invalid sequence that ends with byte t: the WHATWG
// decoders read an ASCII byte again.
constexpr unsigned upto(unsigned n, int t) {
    return t < 0x80 ? n - 1 : n;
}

// The length EUC-JP's decoder gives the invalid sequence at a stray byte:
// 8E and 8F take the trails they looked at.
inline unsigned stray_length(const uint8_t *p) {
    const int b = p[0], t = p[1];
    if (b != 0x8E && b != 0x8F) return 1;
    if (b == 0x8E || !in_range(t, 0xA1, 0xFE)) return upto(2, t);
    return upto(3, p[2]);
}

// An EUC-like reading; rules out EUC-JP or DEC as the bytes say.  Into
// Unicode, with DEC as the legacy outputs read it, without as EUC-JP's
// decoder reads it.
template <class To>
ZUV_ALWAYS_INLINE size_t euc_like(const uint8_t *p, flags &f, To &to) {
    const int b = p[0], t = p[1];
    const bool dec = f & CODE_DEC;
    if (in_range(b, 0xA1, 0xFE)) {
        if (t < 0x80 && dec) { // a DEC supplementary character
            f &= ~CODE_EUC;
            return to.kanji2_dec(b & 0x7F, t, in_range(t, 0x21, 0x7E) ? 0 : 1);
        }
        return to.kanji(b & 0x7F, t & 0x7F, 2, in_range(t, 0xA1, 0xFE) ? 0 : dec ? 2 : upto(2, t));
    }
    if (f & CODE_EUC) {
        if (b == 0x8E && in_range(t, 0xA1, 0xFE)) {
            f &= ~CODE_DEC;
            return to.kana(t & 0x7F, 2, dec || in_range(t, 0xA1, 0xDF) ? 0 : 2);
        }
        if (b == 0x8F && in_range(t, 0xA1, 0xFE) && in_range(p[2], 0xA1, 0xFE)) {
            f &= ~CODE_DEC;
            return to.kanji2_euc(t & 0x7F, p[2] & 0x7F, 0);
        }
    }
    return to.stray(b, dec ? 1 : stray_length(p));
}

} // namespace high_impl

// Reads the byte 80-FF at p in state 0 (p[1], p[2] readable), narrowing
// the candidate bits of f as the bytes say, and hands its character to
// `to`; returns what `to` returns.
template <class To>
ZUV_ALWAYS_INLINE size_t read_high(const uint8_t *p, flags &f, To &to) {
    const int b = p[0];
    if (f & EUC_LIKE) return high_impl::euc_like(p, f, to);
    if (f & (CODE_SJIS | CODE_JIS8)) {
        if ((f & CODE_SJIS) && !in_range(b, 0xA1, 0xDF)) {
            f &= ~CODE_JIS8;
            const int t = p[1];
            const bool lead = in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC);
            const bool trail = in_range(t, 0x40, 0x7E) || in_range(t, 0x80, 0xFC);
            return to.sjis(sjis_to_jis(b, t), !lead ? 1 : trail ? 0 : high_impl::upto(2, t));
        }
        return to.kana(b & 0x7F, 1, in_range(b, 0xA1, 0xDF) ? 0 : 1);
    }
    return to.byte(b);
}

} // namespace zuv::ZUV_ARCH_NS
