#include "buffers.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuv_py {

text::text(py::handle o) {
    if (PyObject_GetBuffer(o.ptr(), &b_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
}

void outbuf::reserve(size_t room) {
    if (cap_ - len_ >= room) return;
    const size_t cap = len_ + room > 2 * cap_ ? len_ + room : 2 * cap_;
    std::unique_ptr<char[]> h(new char[cap]);
    std::memcpy(h.get(), p_, len_);
    heap_ = std::move(h);
    p_ = heap_.get();
    cap_ = cap;
}

void outbuf::put(const char *s, size_t n) {
    reserve(n);
    std::memcpy(end(), s, n);
    len_ += n;
}

busy_guard::busy_guard(bool &flag, const char *what) : b(flag) {
    if (b) throw std::runtime_error(std::string("the ") + what + " is in use by another thread");
    b = true;
}

// Before its first touch: otherwise a fresh buffer of hundreds of megabytes
// costs a page fault per 4 KiB, which takes longer than the conversion that fills it.  Advice
// only; where the kernel declines, nothing changes.
void advise_huge_pages(void *p, size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    if (n < 4 * huge) return;
    const uintptr_t from = (uintptr_t(p) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (uintptr_t(p) + n) & ~(huge - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

// One pass for both bytes, which are those whose value plus one has no bit
// but the lowest (two passes of memchr read a text from memory twice, and
// the first read to its end past an early 0xFF).
size_t text_end(const char *p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1), rest = _mm_set1_epi8(char(0xFE));
    const __m128i zero = _mm_setzero_si128();
    const auto ends = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
        return _mm_cmpeq_epi8(_mm_and_si128(_mm_add_epi8(v, one), rest), zero);
    };
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(ends(i), ends(i + 16)),
                                         _mm_or_si128(ends(i + 32), ends(i + 48)));
        if (_mm_movemask_epi8(any)) break;
    }
#endif
    for (; i < n; ++i)
        if (uint8_t(p[i] + 1) <= 1) return i;
    return n;
}

int convert_into(outbuf &b, const char *to, const char *p, size_t n, const char *frm,
                 const zuv_options &o, zuv_report_ex &r, size_t guess) {
    b.reserve(guess + 1);
    for (;;) {
        size_t len = 0;
        const int code = ZUV_convert_ex(b.end(), b.room(), &len, to, p, n, frm, &o, &r);
        if (code != ZUV_E_SPACE) {
            b.grow(len);
            return code;
        }
        b.reserve(len + 1);
    }
}

stream_ptr open_stream(const char *to, const char *frm, const zuv_options &o, unsigned flags) {
    stream_ptr s(ZUV_stream_open_opt(to, frm, &o, flags, 0));
    if (!s) throw std::bad_alloc();
    return s;
}

int stream_into(outbuf &b, zuv_stream *s, const char *p, size_t n, bool end) {
    for (;;) {
        b.reserve(end ? ZUV_STREAM_MIN_ROOM : ZUV_stream_room(s, n));
        size_t used = 0, len = 0;
        const int rc = end ? ZUV_stream_finish(s, b.end(), b.room(), &len)
                           : ZUV_stream_feed(s, p, n, &used, b.end(), b.room(), &len);
        b.grow(len);
        p += used;
        n -= used;
        if (rc == ZUV_E_SPACE) continue;
        // ZUV_stream_finish can return the result code when its last line
        // stopped; the stream's info tells.
        return stream_report(s).stopped ? ZUV_E_UNMAPPED : rc;
    }
}

zuv_report_ex stream_report(const zuv_stream *s) {
    zuv_report_ex r = ZUV_REPORT_EX_INIT;
    ZUV_stream_report(s, &r);
    return r;
}

} // namespace zuv_py
