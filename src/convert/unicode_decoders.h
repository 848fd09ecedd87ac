// The decoders of a conversion with Unicode on either side: legacy input
// into UTF-8 or UTF-16 (decode_to_unicode, over the machine of
// to_unicode.h), UTF-8 into UTF-8 or UTF-16 (utf8_to_unicode.h), UTF-8 into
// a legacy output (utf8_in.h), and the choice among them.  (UTF-16 input
// has decoders of its own, outside the kernel sets: utf16_in.h.)
#pragma once

#include <cstddef>
#include <cstring>

#include "../simd/arch.h"
#include "to_unicode.h"
#include "unicode_form.h"
#include "utf8_in.h"
#include "utf8_to_unicode.h"
#if ZUV_SIMD
#include "whole_store.h"
#endif

namespace zuv::ZUV_ARCH_NS {

// Decodes [buf, buf + len) to UTF-8 or UTF-16 at o.cur, at most 3 bytes
// per input byte; the chunk contract is decode_text's.  With UNMAPPED_ERROR in
// o.unmapped, stops at the first invalid sequence (o.stopped, and with
// `used` all of the chunk counts as taken); with UNMAPPED_DROP, leaves each
// out.
template <unicode::profile P, unicode_form Form = unicode_form::utf8>
flags decode_to_unicode(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift,
                        size_t *used) {
    if (o.stopped) {
        if (used) *used = len;
        return f;
    }
    utf8_impl::to_unicode<P, Form> d{{o, f, *shift, buf, 0, buf + len}};
#if ZUV_SIMD
    // Every character puts out a byte or more but those whole_store_limit
    // counts as silent, unless an error is to be dropped or to stop
    // decoding, which leaves the stores past the end where nothing writes
    // over them (but for a caller that takes them as its scratch: they stay
    // within the bound, as far as the output that goes on would reach).
    const bool stop_keeps = o.unmapped == UNMAPPED_ERROR && o.scratch_past_end;
    if (len > 2 * TO_UNICODE_LOOKAHEAD + 8 && (o.unmapped < UNMAPPED_ERROR || stop_keeps))
        d.whole_until = whole_store_limit(buf, buf + len - (used ? TO_UNICODE_LOOKAHEAD + 8 : 0));
#endif
    const uint8_t *p = buf;
    const uint8_t *const end = buf + len;
    if (len > TO_UNICODE_LOOKAHEAD) {
        const uint8_t *const safe = end - TO_UNICODE_LOOKAHEAD;
        while (p < safe && !o.stopped) {
            if (*p < 0x80 && d.set() == shift_state::single) {
                uint8_t *cur = o.cur;
                const uint8_t *q = utf8_impl::ascii_run<Form, true>(p, safe, cur);
                o.cur = cur;
                if (q != p) {
                    d.enter(shift_state::single); // a character came after the escape
                    p = q;
                    if (p >= safe) break;
                }
            } else if (*p < 0x80 && d.set() == shift_state::roman) {
                // After ESC ( J: ASCII but the yen sign and the overline.
                uint8_t *cur = o.cur;
                const uint8_t *q = utf8_impl::ascii_run<Form, true, true>(p, safe, cur);
                o.cur = cur;
                if (q != p) {
                    d.enter(shift_state::roman);
                    p = q;
                    if (p >= safe) break;
                }
            }
            // The runs take nothing in the other states, nor in 7-bit text
            // without an EUC, Shift_JIS or JIS reading; into ASCII, whose
            // characters above U+007F are each counted, nothing.
            if constexpr (Form != unicode_form::ascii) {
                const shift_state sh = d.set();
                if (sh == shift_state::x0208 || (sh == shift_state::roman && (d.f & CODE_JIS)) ||
                    (sh == shift_state::single && (d.f & (CODE_EUC | CODE_SJIS | CODE_JIS)))) {
                    const uint8_t *q = d.plain_run(p, safe);
                    if (q != p) {
                        p = q;
                        continue;
                    }
                }
            }
            p += d.step(p);
        }
    }
    if (used) {
        *used = o.stopped ? len : size_t(p - buf);
    } else if (p < end && !o.stopped) {
        // The last positions run on a copy padded with line feeds.
        uint8_t tail[2 * TO_UNICODE_LOOKAHEAD + 1];
        std::memset(tail, LF, sizeof tail);
        const size_t rest = size_t(end - p);
        std::memcpy(tail, p, rest);
        d.start = tail;
        d.origin = size_t(p - buf);
        const uint8_t *q = tail;
        d.end = tail + rest;
        while (q < tail + rest && !o.stopped) q += d.step(q);
    }
    *shift = d.state;
    return d.f;
}

// The decoder into Unicode output in form F: from the legacy forms in a
// profile, or from UTF-8 input.  (ASCII's are built once, outside the
// kernel sets: interface/ascii_decoders.cpp.)
template <unicode_form F>
decode_fn unicode_output_decoder(unicode::profile p, bool utf8_input) {
    if (utf8_input) return utf8_to_unicode<F>;
    return p == unicode::profile::jis ? decode_to_unicode<unicode::profile::jis, F>
                                      : decode_to_unicode<unicode::profile::whatwg, F>;
}

// in_code: CODE_UTF8, or any other for legacy input; profile: 0 whatwg,
// 1 jis.
inline decode_fn unicode_decoder(int out_code, int in_code, int profile) {
    const unicode::profile p = profile ? unicode::profile::jis : unicode::profile::whatwg;
    const bool utf8_input = in_code == int(CODE_UTF8);
    if (out_code == OUT_UTF8) return unicode_output_decoder<unicode_form::utf8>(p, utf8_input);
    // UTF-16 with a byte order mark is written little-endian after it.
    if (out_code == OUT_UTF16LE || out_code == OUT_UTF16)
        return unicode_output_decoder<unicode_form::utf16le>(p, utf8_input);
    if (out_code == OUT_UTF16BE)
        return unicode_output_decoder<unicode_form::utf16be>(p, utf8_input);
    return utf8_input_decoder(out_code, p);
}

} // namespace zuv::ZUV_ARCH_NS
