// UTF-8 input into UTF-8, UTF-16 or ASCII output.
#pragma once

#include <cstddef>
#include <cstring>

#include "../simd/arch.h"
#include "../unicode/unicode.h"
#include "to_unicode.h"
#include "unicode_form.h"
#include "utf8_common.h"

namespace zuv::ZUV_ARCH_NS {

// UTF-8 input to Unicode output: valid sequences as they are (in UTF-16 the
// same characters), each invalid one (its maximal subpart) U+FFFD, a byte
// order mark at the start of the text dropped.  *shift is 0 before the
// start of the text and 1 after it.
template <unicode_form Form = unicode_form::utf8>
flags utf8_to_unicode(out_ctx &o, const uint8_t *buf, size_t len, flags f, int *shift,
                      size_t *used) {
    if (o.stopped) {
        if (used) *used = len;
        return f;
    }
    const utf8_window w = utf8_window_of(buf, len, used, TO_UNICODE_LOOKAHEAD, shift);
    const uint8_t *p = w.p;
    const uint8_t *const end = buf + len;
    const uint8_t *const stop = w.stop;
    while (p < stop) {
        if (p[0] < 0x80) {
            uint8_t *cur = o.cur;
            p = utf8_impl::ascii_run<Form, false>(p, stop, cur);
            o.cur = cur;
            continue;
        }
        f |= CODE_8BIT; // the text is UTF-8 beyond ASCII
        const unicode::utf8_decoded d = unicode::decode_utf8(p, end);
        if (d.valid) {
            if constexpr (Form == unicode_form::ascii) {
                utf8_impl::put_scalar_at<Form>(o, d.cp, size_t(p - buf), d.bytes);
                if (o.stopped) break;
            } else if constexpr (is_utf16(Form)) {
                utf8_impl::put_code_point<Form>(o, d.cp);
            } else {
                std::memcpy(o.cur, p, d.bytes);
                o.cur += d.bytes;
            }
        } else if (zuv::detail::note_replaced(o, size_t(p - buf), d.bytes)) {
            utf8_impl::put_code_point<Form>(o, 0xFFFD);
        } else if (o.stopped) {
            break;
        }
        p += d.bytes;
    }
    if (used) *used = o.stopped ? len : size_t(p - buf);
    return f;
}

} // namespace zuv::ZUV_ARCH_NS
