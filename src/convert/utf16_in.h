// UTF-16 input, in either byte order or in the order of its byte order mark
// (little-endian without one, as iconv and Python's codecs read it on the
// machines they mostly run on), into every output: into UTF-8 and UTF-16 each
// scalar value as it is, into a legacy output each one as UTF-8 input's
// decoder writes it (utf8_in.h), so that both inputs give the same bytes.
// Each unpaired surrogate is one replacement, and so is what the end of
// the text cuts (a high surrogate, half a unit, or both).  A code unit or
// a surrogate pair may be cut by the end of a chunk: what is pending is
// kept in the decoder's int and written with the next chunk, or with the
// text's last call (TEXT_ENDS).
#pragma once

#include <cstddef>
#include <cstdint>

#include "../base/codes.h"
#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "unicode_form.h"
#include "utf16_runs.h"
#include "utf8_common.h"
#include "utf8_in.h"
#include "writers.h"

namespace zuv::ZUV_ARCH_NS {

namespace utf16_impl {

// The decoder's int: the byte order (0 until a byte order mark is looked
// for), a byte of a cut code unit, a high surrogate waiting for its pair.
constexpr int ORDER_LE = 1, ORDER_BE = 2, ORDER_MASK = 3, HAS_BYTE = 4, HAS_HIGH = 8;

// Writes a scalar value or a replacement into Unicode output; false once
// decoding is to stop.
template <unicode_form Form>
struct unicode_sink {
    static bool put(out_ctx &o, char32_t cp, size_t at, size_t len) {
        if constexpr (Form == unicode_form::ascii) {
            utf8_impl::put_scalar_at<Form>(o, cp, at, len);
            return !o.stopped;
        }
        if constexpr (Form == unicode_form::utf8) {
            if (cp < 0x80) {
                *o.cur++ = uint8_t(cp);
                return true;
            }
        }
        utf8_impl::put_code_point<Form>(o, cp);
        return true;
    }
    static bool bad(out_ctx &o, size_t at, size_t len) {
        if (zuv::detail::note_replaced(o, at, len)) utf8_impl::put_code_point<Form>(o, 0xFFFD);
        return !o.stopped;
    }
    template <bool Le>
    static const uint8_t *run(out_ctx &, const uint8_t *p, const uint8_t *) {
        return p;
    }
};

// The same into the legacy writers W, each value as UTF-8 input's decoder
// writes it: ASCII itself (but for the controls ISO-2022-JP keeps), any
// other through its put_scalar, with the units' offset and length.
template <class W, unicode::profile P>
struct legacy_sink {
    static bool put(out_ctx &o, char32_t cp, size_t at, size_t len) {
        constexpr bool jis_out = (W::code & CODE_JIS) != 0;
        if (cp < 0x80 && !(jis_out && (cp == ESC || cp == SO || cp == SI)))
            W::ascii(o, int(cp));
        else
            utf8_impl::put_scalar<W, P>(o, cp, at, len);
        return !o.stopped;
    }
    static bool bad(out_ctx &o, size_t at, size_t len) {
        utf8_impl::put_unmapped<W>(o, at, len, 0xFFFD, false);
        return !o.stopped;
    }
    // Shift_JIS and EUC-JP: the run of units the direct table writes.
    template <bool Le>
    static const uint8_t *run(out_ctx &o, const uint8_t *p, const uint8_t *end) {
        if constexpr (W::code == OUT_SJIS || W::code == OUT_EUC)
            return direct_run<Le>(o, p, end, direct_unit_table(P, utf8_impl::target_of<W>()));
        return p;
    }
};

} // namespace utf16_impl

// Decodes the UTF-16 of [buf, buf + len) into Sink.  In: CODE_UTF16LE,
// CODE_UTF16BE or CODE_UTF16 (by byte order mark, little-endian without).  Takes the whole chunk
// (what is cut is pending); f comes back with the order read, TEXT_ENDS
// cleared.  Offsets before the chunk (pending bytes) wrap below 0, as the
// caller's sum with the chunk's text offset expects.
template <class Sink, flags In>
flags decode_utf16(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift, size_t *used) {
    using namespace utf16_impl;
    if (used) *used = len;
    const bool ends = (f & TEXT_ENDS) != 0;
    f &= ~TEXT_ENDS;
    if (o.stopped) return f;
    int s = *shift;
    if (In == CODE_UTF16LE) s = (s & ~ORDER_MASK) | ORDER_LE;
    if (In == CODE_UTF16BE) s = (s & ~ORDER_MASK) | ORDER_BE;
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    // The pending high surrogate and the text offset of its first byte.
    bool high = (s & HAS_HIGH) != 0;
    unsigned high_bits = unsigned(s >> 16) & 0x3FF;
    size_t high_at = size_t(0) - 2 - ((s & HAS_BYTE) ? 1 : 0);
    bool ok = true;
    // One code unit of two bytes a, b, the first at offset `at`.
    const auto unit = [&](unsigned a, unsigned b, size_t at) {
        if (!(s & ORDER_MASK)) { // the first unit of a text by byte order mark
            s |= (a == 0xFE && b == 0xFF) ? ORDER_BE : ORDER_LE;
            if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) return;
        }
        const unsigned u = (s & ORDER_MASK) == ORDER_LE ? a | b << 8 : a << 8 | b;
        if (high) {
            high = false;
            if (u - 0xDC00u < 0x400u) {
                ok = Sink::put(o, 0x10000 + (char32_t(high_bits) << 10) + (u - 0xDC00), high_at, 4);
                return;
            }
            if (!(ok = Sink::bad(o, high_at, 2))) return;
        }
        if (u - 0xD800u >= 0x800u) {
            ok = Sink::put(o, u, at, 2);
        } else if (u < 0xDC00) {
            high = true;
            high_bits = u & 0x3FF;
            high_at = at;
        } else {
            ok = Sink::bad(o, at, 2);
        }
    };
    if ((s & HAS_BYTE) && p < end) {
        s &= ~HAS_BYTE;
        unit(unsigned(s >> 8) & 0xFF, *p++, size_t(0) - 1);
    }
    while (ok && end - p >= 2) {
        // Units below the surrogates with none pending, the most of a text.
        if (!high && (s & ORDER_MASK)) {
            const bool le = (s & ORDER_MASK) == ORDER_LE;
            while (end - p >= 2) {
                // A legacy output's run of table units, then one unit here.
                p = le ? Sink::template run<true>(o, p, end) : Sink::template run<false>(o, p, end);
                if (end - p < 2) break;
                const unsigned u = le ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
                if (u - 0xD800u < 0x800u) break;
                if (!(ok = Sink::put(o, u, size_t(p - buf), 2))) break;
                p += 2;
            }
            if (!ok || end - p < 2) break;
        }
        unit(p[0], p[1], size_t(p - buf));
        p += 2;
    }
    if (ok && p < end) s = (s & ~0xFF00) | HAS_BYTE | *p << 8;
    if (ok && ends && (high || (s & HAS_BYTE))) {
        // A high surrogate, half a unit or both cut by the end: one error,
        // as Python's codecs and the WHATWG decoder see it.
        const size_t half = (s & HAS_BYTE) ? 1 : 0;
        Sink::bad(o, high ? high_at : size_t(0) - 1, high ? 2 + half : 1);
        high = false;
        s &= ~HAS_BYTE;
    }
    s = (s & 0xFFFF & ~HAS_HIGH) | (high ? HAS_HIGH | int(high_bits << 16) : 0);
    *shift = s;
    if (In == CODE_UTF16 && (s & ORDER_MASK))
        f = (f & ~CODE_UTF16) | ((s & ORDER_MASK) == ORDER_LE ? CODE_UTF16LE : CODE_UTF16BE);
    return f;
}

namespace utf16_impl {
template <class Sink>
decode_fn for_order(int in_code) {
    if (in_code == int(CODE_UTF16LE)) return decode_utf16<Sink, CODE_UTF16LE>;
    if (in_code == int(CODE_UTF16BE)) return decode_utf16<Sink, CODE_UTF16BE>;
    return decode_utf16<Sink, CODE_UTF16>;
}

template <unicode::profile P>
decode_fn legacy_for(int out_code, int in_code) {
    return with_writers(out_code, [in_code](auto w) -> decode_fn {
        return for_order<legacy_sink<decltype(w), P>>(in_code);
    });
}
} // namespace utf16_impl

// The decoder of UTF-16 input in_code into out_code.
inline decode_fn utf16_input_decoder(int out_code, int in_code, unicode::profile p) {
    using namespace utf16_impl;
    switch (out_code) {
    case OUT_UTF8: return for_order<unicode_sink<unicode_form::utf8>>(in_code);
    case OUT_UTF16LE:
    case OUT_UTF16: return for_order<unicode_sink<unicode_form::utf16le>>(in_code);
    case OUT_UTF16BE: return for_order<unicode_sink<unicode_form::utf16be>>(in_code);
    case OUT_ASCII: return for_order<unicode_sink<unicode_form::ascii>>(in_code);
    default:
        return p == unicode::profile::jis ? legacy_for<unicode::profile::jis>(out_code, in_code)
                                          : legacy_for<unicode::profile::whatwg>(out_code, in_code);
    }
}

} // namespace zuv::ZUV_ARCH_NS
