#include "spans.h"

#include <cstring>
#include <string>

#include "buffers.h"

namespace zuv_py {

int reading_of(const char *to, const char *p, size_t n, const char *frm, zuv_options o) {
    o.unmapped = ZUV_UNMAPPED_GETA;
    zuv_report r{};
    outbuf b;
    return convert_into(b, to, p, n, frm, o, r, n + n / 2 + 32);
}

// Asked of the library rather than of a copy of its decoders: the text cut
// k bytes past `at` ends in that one replacement while the k bytes all
// belong to it; the first k whose output differs (a byte read again, or an
// error of its own) is one past it.  A name that detects is read as the
// reading's standard name where that names one encoding exactly: a cut line
// could be detected otherwise.  A cut that still reads otherwise before
// `at` leaves 1.  No sequence is longer than MAX.
size_t error_span(const char *to, const char *p, size_t n, size_t at, const char *frm, int reading,
                  zuv_options o) {
    constexpr size_t MAX = 4;
    if (!(ZUV_name_roles(frm) & ZUV_NAME_EXACT)) {
        const char *standard = ZUV_code_name(reading, 1);
        if (standard && (ZUV_name_roles(standard) & ZUV_NAME_EXACT)) frm = standard;
    }
    n = text_end(p, n);
    o.unmapped = ZUV_UNMAPPED_GETA;
    std::string first;
    size_t span = 1;
    for (size_t k = 1; k <= MAX && at + k <= n; ++k) {
        zuv_report r{};
        outbuf b;
        convert_into(b, to, p, at + k, frm, o, r, at + at / 2 + 32);
        if (r.replaced == 0 || r.first_replaced != at) break;
        if (k == 1) {
            first.assign(b.data(), b.size());
        } else {
            if (b.size() != first.size() || std::memcmp(b.data(), first.data(), b.size()) != 0)
                break;
            span = k;
        }
    }
    return span;
}

} // namespace zuv_py
