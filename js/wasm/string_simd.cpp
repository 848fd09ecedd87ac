// memchr and strchrnul of the SIMD128 module, sixteen bytes a compare,
// where the C library's read a word at a time: the library searches with
// memchr (line ends, the escape bytes of an exact reading, its scans) and
// decode() finds the end of each piece with strchrnul.  Defined here, they
// stand in for the C library's at link time.
//
// Every load is of a block of sixteen bytes in an aligned group (of 16 or
// 64 bytes) that holds a byte of the string: such a group lies within the
// module's memory, whose size is a multiple of 64 KiB, so reading bytes
// outside the string cannot trap.  (WebAssembly has no protection within
// its memory.)
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

namespace {

using std::size_t;
using std::uintptr_t;

// The bytes of the aligned block at b equal to c (true lanes), or with
// Nul also those that are 0.
template <bool Nul>
inline v128_t hits(const unsigned char *b, v128_t c) {
    const v128_t v = wasm_v128_load(b);
    const v128_t e = wasm_i8x16_eq(v, c);
    return Nul ? wasm_v128_or(e, wasm_i8x16_eq(v, wasm_i64x2_const(0, 0))) : e;
}
template <bool Nul>
inline unsigned bits(const unsigned char *b, v128_t c) {
    return wasm_i8x16_bitmask(hits<Nul>(b, c));
}
// Whether any of the four aligned blocks from b has a hit.
template <bool Nul>
inline bool any4(const unsigned char *b, v128_t c) {
    return wasm_v128_any_true(
        wasm_v128_or(wasm_v128_or(hits<Nul>(b, c), hits<Nul>(b + 16, c)),
                     wasm_v128_or(hits<Nul>(b + 32, c), hits<Nul>(b + 48, c))));
}

} // namespace

extern "C" void *memchr(const void *s, int c, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(s);
    if (n == 0) return nullptr;
    const v128_t needle = wasm_i8x16_splat(static_cast<signed char>(c));
    const size_t skew = uintptr_t(p) & 15;
    const unsigned m0 = bits<false>(p - skew, needle) >> skew;
    if (m0)
        return size_t(__builtin_ctz(m0)) < n ? const_cast<unsigned char *>(p + __builtin_ctz(m0))
                                             : nullptr;
    // From the next aligned block, `at` bytes after p; four blocks a test
    // while they hold no hit.
    const unsigned char *b = p - skew + 16;
    for (size_t at = 16 - skew; at < n; at += 16, b += 16) {
        while (n - at > 64 && !any4<false>(b, needle)) {
            at += 64;
            b += 64;
        }
        if (const unsigned m = bits<false>(b, needle)) {
            const size_t i = at + size_t(__builtin_ctz(m));
            return i < n ? const_cast<unsigned char *>(p + i) : nullptr;
        }
    }
    return nullptr;
}

extern "C" char *strchrnul(const char *s, int c) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    const v128_t needle = wasm_i8x16_splat(static_cast<signed char>(c));
    const size_t skew = uintptr_t(p) & 15;
    const unsigned m0 = bits<true>(p - skew, needle) >> skew;
    if (m0) return const_cast<char *>(s + __builtin_ctz(m0));
    const auto at = [](const unsigned char *q) {
        return const_cast<char *>(reinterpret_cast<const char *>(q));
    };
    // A block at a time to a boundary of 64 bytes, then four blocks a test:
    // the end may be in the first of them, and the group, aligned, stays
    // within the memory all the same.
    const unsigned char *b = p - skew + 16;
    for (; uintptr_t(b) & 63; b += 16)
        if (const unsigned m = bits<true>(b, needle)) return at(b + __builtin_ctz(m));
    for (;; b += 64) {
        if (!any4<true>(b, needle)) continue;
        for (const unsigned char *q = b;; q += 16)
            if (const unsigned m = bits<true>(q, needle)) return at(q + __builtin_ctz(m));
    }
}
