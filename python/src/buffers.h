// Buffers of the extension and the GIL: texts read in place through the
// buffer protocol, outputs that grow, and the library's conversions and
// streams run into them with the GIL released for long texts.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>

#include "zuv.h"

namespace zuv_py {

namespace py = pybind11;

// Below this, releasing and taking back the GIL costs more than the work.
constexpr size_t GIL_FREE_MIN = 4096;

// Runs f with the GIL released when the text is long enough to be worth it.
template <class F>
void run(size_t n, F &&f) {
    if (n >= GIL_FREE_MIN) {
        py::gil_scoped_release nogil;
        f();
    } else {
        f();
    }
}

// A contiguous buffer, read in place; exporting it keeps a bytearray or an
// mmap from being resized or closed meanwhile.
class text {
  public:
    explicit text(py::handle o);
    text(const text &) = delete;
    text &operator=(const text &) = delete;
    ~text() { PyBuffer_Release(&b_); }

    // Never null, which the C functions need not accept.
    const char *data() const { return b_.len ? static_cast<const char *>(b_.buf) : ""; }
    size_t size() const { return size_t(b_.len); }

  private:
    Py_buffer b_;
};

// An output that grows: a small one on the stack, else on the heap.
class outbuf {
  public:
    outbuf() = default;
    outbuf(const outbuf &) = delete;
    outbuf &operator=(const outbuf &) = delete;
    char *data() { return p_; }
    char *end() { return p_ + len_; }
    size_t size() const { return len_; }
    size_t room() const { return cap_ - len_; }
    void grow(size_t n) { len_ += n; }
    void reserve(size_t room);
    void put(const char *s, size_t n);

  private:
    char small_[1024];
    std::unique_ptr<char[]> heap_;
    char *p_ = small_;
    size_t cap_ = sizeof small_, len_ = 0;
};

// A class whose calls work with the GIL released marks its object busy, so
// that another thread gets an error instead of a race.
struct busy_guard {
    bool &b;
    busy_guard(bool &flag, const char *what);
    ~busy_guard() { b = false; }
};

// Asks for huge pages under a large output before its first touch.
void advise_huge_pages(void *p, size_t n);

// Where the library's text ends in p[0, n): the first NUL or 0xFF, else n.
size_t text_end(const char *p, size_t n);

// ZUV_convert_ex of p[0, n) appended to b, the room made as it needs.
int convert_into(outbuf &b, const char *to, const char *p, size_t n, const char *frm,
                 const zuv_options &o, zuv_report_ex &r, size_t guess);

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

stream_ptr open_stream(const char *to, const char *frm, const zuv_options &o, unsigned flags);

// Feeds p[0, n) to s (or ends its text, when `end`), appending the output.
int stream_into(outbuf &b, zuv_stream *s, const char *p, size_t n, bool end);

// The stream's replacements so far, as a whole-text report tells them.
zuv_report_ex stream_report(const zuv_stream *s);

} // namespace zuv_py
