#include "buffers.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#if defined(__linux__)
#include <sys/mman.h>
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

size_t text_end(const char *p, size_t n) {
    const void *z = std::memchr(p, 0, n);
    const size_t k = z ? size_t(static_cast<const char *>(z) - p) : n;
    const void *f = std::memchr(p, 0xFF, k);
    return f ? size_t(static_cast<const char *>(f) - p) : k;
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
