// The zuv extension module: the C interface of zuv.h for Python.
//
// Every text argument is taken through the buffer protocol and read in place
// (bytes, bytearray, memoryview, mmap, ...).  Work on a text longer than
// GIL_FREE_MIN bytes runs with the GIL released, so threads convert in
// parallel.  Encoding names are the library's: ZUV_name_roles checks them
// (a name the functions with options refuse is a ValueError here, listing
// ZUV_name_at's), and the library is handed them unchanged, labels
// included, so that a label reads exactly its encoding.
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include "interface/utf16.h"
#include "zuv.h"

namespace py = pybind11;

namespace {

// Below this, releasing and taking back the GIL costs more than the work.
constexpr size_t GIL_FREE_MIN = 4096;

// Detection with the extended codes by default, as the zuv command has it:
// real text reads best so.  The package takes it from here (zuv.EXTENDED_DEFAULT).
constexpr bool EXTENDED_DEFAULT = true;

// ---------------------------------------------------------------- arguments

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool same_name(std::string_view name, std::string_view stem) {
    if (name.size() != stem.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (upper(name[i]) != stem[i]) return false;
    return true;
}

// The names the library takes for input or for output, as ZUV_name_at lists
// them, for messages.
std::string valid_names(bool output) {
    const unsigned want = output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT;
    std::string s, stems;
    unsigned roles = 0;
    for (size_t i = 0; const char *n = ZUV_name_at(i, &roles); ++i) {
        if (!(roles & want)) continue;
        (s.empty() ? s : s += ", ") += n;
        if (output && (roles & ZUV_NAME_PAIR)) (stems.empty() ? stems : stems += ", ") += n;
    }
    s += " (letter case ignored";
    if (!stems.empty()) s += "; " + stems + " may add a pair of sequence characters, as JISBB";
    return s + ")";
}

// repr() of a value, for messages: a name with a NUL or a lone surrogate
// shows whole.
std::string repr_of(PyObject *o) {
    PyObject *r = PyObject_Repr(o);
    if (!r) throw py::error_already_set();
    const py::object keep = py::reinterpret_steal<py::object>(r);
    Py_ssize_t n = 0;
    const char *s = PyUnicode_AsUTF8AndSize(r, &n); // ASCII-safe: repr escapes surrogates
    if (!s) throw py::error_already_set();
    return std::string(s, size_t(n));
}

// The UTF-8 of a str argument; false (no exception) when it has none, as a
// str with a lone surrogate, which is then no valid value.
bool utf8_arg(PyObject *o, std::string_view &v) {
    Py_ssize_t n = 0;
    const char *s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) {
        PyErr_Clear();
        return false;
    }
    v = {s, size_t(n)};
    return true;
}

// A name as the library takes it, NUL-terminated and alive as long as the
// str (or static).  A name with a NUL in it is none: the library would read
// only its beginning.
const char *name_arg(PyObject *o, bool output) {
    if (!PyUnicode_Check(o))
        throw py::type_error(std::string(output ? "to" : "frm") + " must be a str, not " +
                             Py_TYPE(o)->tp_name);
    std::string_view v;
    if (utf8_arg(o, v) && v.find('\0') == std::string_view::npos &&
        (ZUV_name_roles(v.data()) & (output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT)))
        return v.data(); // the str's own UTF-8, NUL-terminated
    throw py::value_error(std::string("unknown ") + (output ? "output" : "input") +
                          " encoding name: " + repr_of(o) + "; valid: " + valid_names(output));
}

// Whether the output `to` shifts into its kanji set, as the JIS forms do
// (their text must then end shifted back): the library's own answer, from
// how it writes one kanji.
bool shifting_output(const char *to) {
    char out[32];
    size_t len = 0;
    const zuv_options o = ZUV_OPTIONS_DEFAULT;
    if (ZUV_convert_opt(out, sizeof out, &len, to, "\xE4\xBA\x9C", 3, "UTF-8", &o, nullptr) < 0)
        return false;
    return std::memchr(out, 0x1B, len) || std::memchr(out, 0x0E, len);
}

// Every boolean option takes True, False, 0 or 1 (an int subclass too);
// anything else is a ValueError that names the option.
int flag_arg(PyObject *o, const char *what) {
    if (o == Py_True) return 1;
    if (o == Py_False) return 0;
    if (PyLong_Check(o)) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(o, &overflow);
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (!overflow && (v == 0 || v == 1)) return int(v);
    }
    throw py::value_error(std::string(what) + " must be True or False (or 1 or 0), not " +
                          repr_of(o));
}

// A str option's value; a str without UTF-8 (a lone surrogate) is empty,
// which no option takes.
std::string_view str_arg(PyObject *o, const char *what) {
    if (!PyUnicode_Check(o))
        throw py::type_error(std::string(what) + " must be a str, not " + Py_TYPE(o)->tp_name);
    std::string_view v;
    if (!utf8_arg(o, v)) return {};
    return v;
}

int profile_arg(PyObject *o) {
    const std::string_view v = str_arg(o, "profile");
    if (same_name(v, "WHATWG")) return ZUV_PROFILE_WHATWG;
    if (same_name(v, "JIS")) return ZUV_PROFILE_JIS;
    throw py::value_error("profile must be 'whatwg' or 'jis', not " + repr_of(o));
}

// What `errors` may say, and what it asks of the library.  "replace" is the
// library's own replacement: U+FFFD in UTF-8, the geta mark in the others.
enum class errors_use { convert, decode, encode };

int errors_arg(PyObject *o, errors_use use) {
    const std::string_view v = str_arg(o, "errors");
    if (v == "strict") return ZUV_UNMAPPED_ERROR;
    if (v == "replace") return ZUV_UNMAPPED_GETA;
    if (use != errors_use::decode) {
        if (v == "question") return ZUV_UNMAPPED_QUESTION;
        if (v == "ncr" || v == "xmlcharrefreplace") return ZUV_UNMAPPED_NCR;
        if (use == errors_use::convert && v == "geta") return ZUV_UNMAPPED_GETA;
    }
    const char *valid = use == errors_use::decode   ? "'strict', 'replace'"
                        : use == errors_use::encode ? "'strict', 'replace', 'question', 'ncr'"
                                                    : "'replace', 'strict', 'question', 'ncr', "
                                                      "'geta'";
    throw py::value_error("errors must be one of " + std::string(valid) + ", not " + repr_of(o));
}

zuv_options options_arg(py::handle extended, py::handle no_kana, py::handle substitute) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = flag_arg(extended.ptr(), "extended");
    o.no_kana = flag_arg(no_kana.ptr(), "no_kana");
    o.substitute = flag_arg(substitute.ptr(), "substitute");
    return o;
}

zuv_options options_arg(py::handle extended, py::handle no_kana, py::handle substitute,
                        py::handle profile, py::handle errors, py::handle detect_utf8,
                        errors_use use) {
    zuv_options o = options_arg(extended, no_kana, substitute);
    o.profile = profile_arg(profile.ptr());
    o.unmapped = errors_arg(errors.ptr(), use);
    o.detect_utf8 = flag_arg(detect_utf8.ptr(), "detect_utf8");
    return o;
}

// A contiguous buffer, read in place; exporting it keeps a bytearray or an
// mmap from being resized or closed meanwhile.
class text {
  public:
    explicit text(py::handle o) {
        if (PyObject_GetBuffer(o.ptr(), &b_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    text(const text &) = delete;
    text &operator=(const text &) = delete;
    ~text() { PyBuffer_Release(&b_); }

    // Never null, which the C functions need not accept.
    const char *data() const { return b_.len ? static_cast<const char *>(b_.buf) : ""; }
    size_t size() const { return size_t(b_.len); }

  private:
    Py_buffer b_;
};

// ---------------------------------------------------------------- errors

// zuv.ConversionError (a ValueError), made at import.
PyObject *conversion_error = nullptr;

[[noreturn]] void raise_conversion(const std::string &what, unsigned long long start,
                                   unsigned long long end) {
    const std::string msg = what + " at byte " + std::to_string(start);
    PyObject *e = PyObject_CallFunction(conversion_error, "s", msg.c_str());
    if (!e) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(e);
    keep.attr("start") = start;
    keep.attr("end") = end;
    PyErr_SetObject(conversion_error, e);
    throw py::error_already_set();
}

// Code points in the UTF-8 text p[0, n).
size_t utf8_chars(const char *p, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) k += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return k;
}

// The input name that goes on reading a text as `code` once it is known (a
// NUL byte starts a new text for the library), else `name` unchanged.  A
// name that reads one encoding exactly keeps it, and so does AUTO's EUC-JP:
// zuv's own name EUC reads as AUTO.
const char *input_for(int code, const char *name) {
    if (ZUV_name_roles(name) & ZUV_NAME_EXACT) return name;
    if (code == CODE_ASCII || code == CODE_EUC || code == CODE_UNKNOWN) return name;
    const char *own = ZUV_code_name(code, 0);
    return own ? own : name;
}

// ---------------------------------------------------------------- in memory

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
    void reserve(size_t room) {
        if (cap_ - len_ >= room) return;
        const size_t cap = len_ + room > 2 * cap_ ? len_ + room : 2 * cap_;
        std::unique_ptr<char[]> h(new char[cap]);
        std::memcpy(h.get(), p_, len_);
        heap_ = std::move(h);
        p_ = heap_.get();
        cap_ = cap;
    }
    void put(const char *s, size_t n) {
        reserve(n);
        std::memcpy(end(), s, n);
        len_ += n;
    }

  private:
    char small_[1024];
    std::unique_ptr<char[]> heap_;
    char *p_ = small_;
    size_t cap_ = sizeof small_, len_ = 0;
};

// A large output is asked to take huge pages before its first touch:
// otherwise a fresh buffer of hundreds of megabytes costs a page fault per
// 4 KiB, which takes longer than the conversion that fills it.  Advice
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

// Where the library's text ends in p[0, n): the first NUL or 0xFF, else n.
size_t text_end(const char *p, size_t n) {
    const void *z = std::memchr(p, 0, n);
    const size_t k = z ? size_t(static_cast<const char *>(z) - p) : n;
    const void *f = std::memchr(p, 0xFF, k);
    return f ? size_t(static_cast<const char *>(f) - p) : k;
}

// ZUV_convert_opt of p[0, n) appended to b, the room made as it needs.
int convert_into(outbuf &b, const char *to, const char *p, size_t n, const char *frm,
                 const zuv_options &o, zuv_report &r, size_t guess) {
    b.reserve(guess + 1);
    for (;;) {
        size_t len = 0;
        const int code = ZUV_convert_opt(b.end(), b.room(), &len, to, p, n, frm, &o, &r);
        if (code != ZUV_E_SPACE) {
            b.grow(len);
            return code;
        }
        b.reserve(len + 1);
    }
}

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

stream_ptr open_stream(const char *to, const char *frm, const zuv_options &o, unsigned flags) {
    stream_ptr s(ZUV_stream_open_opt(to, frm, &o, flags, 0));
    if (!s) throw std::bad_alloc();
    return s;
}

// Feeds p[0, n) to s (or ends its text, when `end`), appending the output.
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
        zuv_stream_info i{};
        ZUV_stream_info(s, &i);
        return i.stopped ? ZUV_E_UNMAPPED : rc;
    }
}

zuv_report stream_report(const zuv_stream *s) {
    zuv_stream_info i{};
    ZUV_stream_info(s, &i);
    return {i.replaced, i.first_replaced, i.stopped};
}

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

[[noreturn]] void raise_code(int code) {
    if (code == -1) throw std::bad_alloc();
    throw std::runtime_error("zuv: unexpected result " + std::to_string(code));
}

// The result code the text has when read with replacements: the reading
// in which a stopped conversion found its error.  Called with the GIL
// released or held, as the caller runs.
int reading_of(const char *to, const char *p, size_t n, const char *frm, zuv_options o) {
    o.unmapped = ZUV_UNMAPPED_GETA;
    zuv_report r{};
    outbuf b;
    return convert_into(b, to, p, n, frm, o, r, n + n / 2 + 32);
}

// The bytes from `at` that the conversion of p[0, n) from `frm` to `to`
// replaces together, `at` being its first replacement and `reading` the
// text's result code: asked of the library rather than of a copy of its
// decoders.  The text cut k bytes past `at` ends in that one replacement
// while the k bytes all belong to it; the first k whose output differs (a
// byte read again, or an error of its own) is one past it.  A name that
// detects is read as the reading's standard name where that names one
// encoding exactly: a cut line could be detected otherwise.  A cut that
// still reads otherwise before `at` leaves 1.  No sequence is longer than MAX.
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

// ZUV_convert_opt into a bytes object sized for ordinary text first; when
// the output does not fit, the library has given its length and a second
// pass uses that.  A bytes object always has room for the NUL the library
// adds.
struct converted {
    py::object text;
    int code;
};

converted convert_impl(py::handle data, py::handle to, py::handle frm, const zuv_options &o) {
    const char *out_name = name_arg(to.ptr(), true);
    const char *in_name = name_arg(frm.ptr(), false);
    const text in(data);
    const size_t n = in.size();
    const size_t cap = size_t(PY_SSIZE_T_MAX) - 1;
    size_t size = n < cap / 2 ? n + n / 2 + 32 : cap;
    PyObject *out = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(size));
    if (!out) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(out);
    size_t len = 0;
    int code = 0;
    zuv_report rep{};
    for (int pass = 0;; ++pass) {
        char *dst = PyBytes_AS_STRING(out);
        advise_huge_pages(dst, size);
        run(n, [&] {
            code = ZUV_convert_opt(dst, size + 1, &len, out_name, in.data(), n, in_name, &o, &rep);
        });
        if (code != ZUV_E_SPACE) break;
        // The length changes between passes only when another thread chose
        // other JIS sequences meanwhile; from the third pass on, the worst
        // case of 9 bytes per input byte.
        size = len < cap ? len : cap;
        if (pass >= 1 && n < cap / 9 && 9 * n > size) size = 9 * n;
        keep.release();
        if (_PyBytes_Resize(&out, Py_ssize_t(size)) != 0) throw py::error_already_set();
        keep = py::reinterpret_steal<py::object>(out);
    }
    if (code == ZUV_E_UNMAPPED) {
        const size_t at = size_t(rep.first_replaced);
        int reading = 0;
        size_t span = 1;
        run(n, [&] {
            reading = reading_of(out_name, in.data(), n, in_name, o);
            span = error_span(out_name, in.data(), n, at, in_name, reading, o);
        });
        raise_conversion(reading == CODE_UTF8
                             ? "invalid UTF-8 or a character without a form in the output"
                             : "invalid input or a character without a form in the output",
                         at, at + span);
    }
    if (code < 0) raise_code(code);
    if (len != size) {
        keep.release();
        if (_PyBytes_Resize(&out, Py_ssize_t(len)) != 0) throw py::error_already_set();
        keep = py::reinterpret_steal<py::object>(out);
    }
    return {std::move(keep), code};
}

int detect_impl(py::handle data, const zuv_options &o) {
    const text in(data);
    int code = 0;
    run(in.size(), [&] { code = ZUV_detect_opt(in.data(), in.size(), &o); });
    return code;
}

// decode() of a text without NUL and 0xFF bytes: the units go straight into
// the str's own buffer, which then shrinks to them (or, for a text of
// characters below U+0100, becomes the narrower str CPython requires).
// Null when the text stops at an error or has characters past U+FFFF
// (surrogate pairs, from UTF-8): the general path then runs.
PyObject *decode_direct(const char *p, size_t n, const char *in_name, const zuv_options &o) {
    const size_t room = zuv::utf16_bound(n) / 2;
    PyObject *s = PyUnicode_New(Py_ssize_t(room), 0xFFFF);
    if (!s) throw py::error_already_set();
    auto *units = static_cast<uint16_t *>(PyUnicode_DATA(s));
    advise_huge_pages(units, 2 * room);
    zuv::utf16_result r{};
    unsigned any = 0, pairs = 0;
    run(n, [&] {
        r = zuv::convert_utf16(reinterpret_cast<uint8_t *>(units), p, n, in_name, &o);
        if (r.code == ZUV_E_UNMAPPED) return;
        const size_t count = r.bytes / 2;
        if (r.code == CODE_UTF8) {
            for (size_t i = 0; i < count; ++i) pairs |= unsigned(units[i] - 0xD800u) < 0x800u;
        }
        // The legacy forms give no surrogates; the widest unit, four at a time.
        uint64_t all = 0;
        size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            uint64_t w;
            std::memcpy(&w, units + i, 8);
            all |= w;
        }
        for (; i < count; ++i) all |= units[i];
        any = unsigned((all | all >> 16 | all >> 32 | all >> 48) & 0xFFFF);
    });
    const Py_ssize_t len = Py_ssize_t(r.bytes / 2);
    if (r.code == ZUV_E_UNMAPPED || pairs) {
        Py_DECREF(s);
        return nullptr;
    }
    if (any < 0x100) {
        PyObject *narrow = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, units, len);
        Py_DECREF(s);
        if (!narrow) throw py::error_already_set();
        return narrow;
    }
    if (PyUnicode_Resize(&s, len) != 0) throw py::error_already_set();
    return s;
}

// decode(): the text to UTF-16 (the library's internal output for such
// hosts), then a str.  The library ends a text at a NUL or 0xFF byte, which
// a str keeps: the text is converted piece by piece between them, each later
// piece in the reading the first ones settled on (a JIS piece starts in
// ASCII again).  A NUL is U+0000; 0xFF, invalid in every one of the
// encodings, is an error.
py::object decode_impl(py::handle data, py::handle encoding, const zuv_options &o) {
    const char *in_name = name_arg(encoding.ptr(), false);
    const text in(data);
    const char *p = in.data();
    const size_t n = in.size();
    if (text_end(p, n) == n)
        if (PyObject *s = decode_direct(p, n, in_name, o))
            return py::reinterpret_steal<py::object>(s);
    outbuf b;
    size_t pos = 0, bad_at = 0, bad_end = 0;
    bool bad = false, utf8 = false; // surrogate pairs come only from UTF-8
    const auto unit = [&b](uint16_t u) { b.put(reinterpret_cast<const char *>(&u), 2); };
    run(n, [&] {
        for (;;) {
            const size_t len = text_end(p + pos, n - pos);
            b.reserve(zuv::utf16_bound(len));
            const zuv::utf16_result r =
                zuv::convert_utf16(reinterpret_cast<uint8_t *>(b.end()), p + pos, len, in_name, &o);
            b.grow(r.bytes);
            if (r.code == ZUV_E_UNMAPPED) {
                const size_t at = size_t(r.report.first_replaced);
                bad = true;
                bad_at = pos + at;
                const int reading = reading_of("UTF-8", p + pos, len, in_name, o);
                bad_end = bad_at + error_span("UTF-8", p + pos, len, at, in_name, reading, o);
                return;
            }
            if (r.code == CODE_UTF8) utf8 = true;
            pos += len;
            if (pos == n) return;
            if (p[pos] == 0) {
                unit(0);
            } else if (o.unmapped == ZUV_UNMAPPED_ERROR) {
                bad = true;
                bad_at = pos;
                bad_end = pos + 1;
                return;
            } else {
                unit(0xFFFD);
            }
            ++pos;
            in_name = input_for(r.code, in_name);
        }
    });
    if (bad) {
        PyObject *e = PyUnicodeDecodeError_Create(
            PyUnicode_AsUTF8(encoding.ptr()), p, Py_ssize_t(n), Py_ssize_t(bad_at),
            Py_ssize_t(bad_end), "invalid or unmapped sequence");
        if (!e) throw py::error_already_set();
        PyErr_SetObject(PyExc_UnicodeDecodeError, e);
        Py_DECREF(e);
        throw py::error_already_set();
    }
    // The legacy forms map into the Basic Multilingual Plane: their units are
    // the characters.  UTF-8 input may have written surrogate pairs.
    PyObject *s;
    if (!utf8) {
        s = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, b.data(), Py_ssize_t(b.size() / 2));
    } else {
        int order = PY_LITTLE_ENDIAN ? -1 : 1;
        s = PyUnicode_DecodeUTF16(b.data(), Py_ssize_t(b.size()), "strict", &order);
    }
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

[[noreturn]] void raise_encode(py::handle encoding, py::handle s, size_t start, size_t end,
                               const char *why) {
    PyObject *e = PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnns", encoding.ptr(), s.ptr(),
                                        Py_ssize_t(start), Py_ssize_t(end), why);
    if (!e) throw py::error_already_set();
    PyErr_SetObject(PyExc_UnicodeEncodeError, e);
    Py_DECREF(e);
    throw py::error_already_set();
}

// The UTF-8 of a str: its own (cached) one; with errors other than strict,
// a lone surrogate becomes '?' instead of raising.  Strict, a lone
// surrogate is a UnicodeEncodeError of `encoding`, the target, as a
// character without a form is.
struct utf8_text {
    const char *p = nullptr;
    size_t n = 0;
    py::object keep;
};

utf8_text utf8_of(py::handle s, py::handle encoding, bool strict) {
    if (!PyUnicode_Check(s.ptr()))
        throw py::type_error(std::string("text must be a str, not ") + Py_TYPE(s.ptr())->tp_name);
    utf8_text t;
    Py_ssize_t n = 0;
    t.p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!t.p) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
        PyErr_Clear();
        if (strict) {
            // The first lone surrogate, and the run of them that follows.
            const Py_ssize_t len = PyUnicode_GET_LENGTH(s.ptr());
            const int kind = PyUnicode_KIND(s.ptr());
            const void *d = PyUnicode_DATA(s.ptr());
            const auto surrogate = [&](Py_ssize_t i) {
                return (PyUnicode_READ(kind, d, i) & 0xFFFFF800u) == 0xD800u;
            };
            Py_ssize_t i = 0;
            while (i < len && !surrogate(i)) ++i;
            Py_ssize_t j = i;
            while (j < len && surrogate(j)) ++j;
            raise_encode(encoding, s, size_t(i), size_t(j), "surrogates not allowed");
        }
        PyObject *b = PyUnicode_AsEncodedString(s.ptr(), "utf-8", "replace");
        if (!b) throw py::error_already_set();
        t.keep = py::reinterpret_steal<py::object>(b);
        t.p = PyBytes_AS_STRING(b);
        n = PyBytes_GET_SIZE(b);
    }
    t.n = size_t(n);
    return t;
}

// encode(): the str's UTF-8 to the encoding, piece by piece between NULs
// (kept).  JIS output goes through a stream that ends each piece in ASCII,
// as ISO-2022-JP text must.
py::bytes encode_impl(py::handle s, py::handle encoding, const zuv_options &o) {
    const char *out_name = name_arg(encoding.ptr(), true);
    const utf8_text t = utf8_of(s, encoding, o.unmapped == ZUV_UNMAPPED_ERROR);
    const bool jis = shifting_output(out_name);
    outbuf b;
    size_t pos = 0;
    long long bad_at = -1;
    run(t.n, [&] {
        for (;;) {
            const void *z = std::memchr(t.p + pos, 0, t.n - pos);
            const size_t len = z ? size_t(static_cast<const char *>(z) - (t.p + pos)) : t.n - pos;
            zuv_report rep{};
            int code;
            if (jis) {
                stream_ptr st = open_stream(out_name, "UTF-8", o, ZUV_STREAM_END_ASCII);
                code = stream_into(b, st.get(), t.p + pos, len, false);
                if (code != ZUV_E_UNMAPPED) code = stream_into(b, st.get(), nullptr, 0, true);
                rep = stream_report(st.get());
            } else {
                code = convert_into(b, out_name, t.p + pos, len, "UTF-8", o, rep, len + 32);
            }
            if (code == ZUV_E_UNMAPPED) {
                bad_at = (long long)(pos + rep.first_replaced);
                return;
            }
            if (code < 0) raise_code(code);
            pos += len;
            if (pos == t.n) return;
            b.put("", 1);
            ++pos;
        }
    });
    if (bad_at >= 0) {
        const size_t at = utf8_chars(t.p, size_t(bad_at));
        raise_encode(encoding, s, at, at + 1, "character without a form in the encoding");
    }
    return py::bytes(b.data(), b.size());
}

// ---------------------------------------------------------------- streams

py::dict info_dict(const zuv_stream_info &i) {
    py::dict d;
    d["offset"] = i.offset;
    d["ended"] = bool(i.ended);
    d["end_at"] = i.end_at;
    d["decided"] = bool(i.decided);
    d["decided_at"] = i.decided_at;
    d["replaced"] = i.replaced;
    d["first_replaced"] = i.first_replaced;
    d["stopped"] = bool(i.stopped);
    return d;
}

struct busy_guard {
    bool &b;
    explicit busy_guard(bool &flag, const char *what) : b(flag) {
        if (b)
            throw std::runtime_error(std::string("the ") + what + " is in use by another thread");
        b = true;
    }
    ~busy_guard() { b = false; }
};

// An incremental conversion over the library's stream.  Its output buffer
// is allocated once; a call that is working with the GIL released marks the
// object busy, so that another thread gets an error instead of a race.
class converter {
  public:
    converter(py::handle to, py::handle frm, const zuv_options &o) {
        s_ = open_stream(name_arg(to.ptr(), true), name_arg(frm.ptr(), false), o, 0);
    }

    py::bytes feed(py::handle chunk) {
        if (done_) throw py::value_error("feed() after finish()");
        const text in(chunk);
        return step(in.data(), in.size(), false);
    }

    py::bytes finish() { return step(nullptr, 0, true); }

    py::object result() const { return done_ ? py::object(py::int_(code_)) : py::none(); }

    py::dict info() const {
        zuv_stream_info i{};
        ZUV_stream_info(s_.get(), &i);
        return info_dict(i);
    }

  private:
    py::bytes step(const char *p, size_t n, bool end) {
        const busy_guard guard(busy_, "Converter");
        if (!buf_) buf_.reset(new char[ZUV_STREAM_MIN_ROOM]);
        std::string more; // the output when it takes more than one call
        size_t first = 0;
        int rc = 0;
        run(n, [&] {
            for (;;) {
                size_t used = 0, len = 0;
                rc = end ? ZUV_stream_finish(s_.get(), buf_.get(), ZUV_STREAM_MIN_ROOM, &len)
                         : ZUV_stream_feed(s_.get(), p, n, &used, buf_.get(), ZUV_STREAM_MIN_ROOM,
                                           &len);
                p += used;
                n -= used;
                if (rc != ZUV_E_SPACE && more.empty()) {
                    first = len;
                    return;
                }
                more.append(buf_.get(), len);
                if (rc != ZUV_E_SPACE) return;
            }
        });
        if (rc >= 0 && stream_report(s_.get()).stopped) rc = ZUV_E_UNMAPPED;
        if (rc == ZUV_E_UNMAPPED) {
            const zuv_report r = stream_report(s_.get());
            raise_conversion("invalid input or a character without a form in the output",
                             r.first_replaced, r.first_replaced + 1);
        }
        if (end) {
            if (rc < 0) raise_code(rc);
            done_ = true;
            code_ = rc;
        } else if (rc != ZUV_OK) {
            raise_code(rc);
        }
        if (more.empty()) return py::bytes(buf_.get(), first);
        return py::bytes(more);
    }

    stream_ptr s_;
    std::unique_ptr<char[]> buf_;
    bool busy_ = false, done_ = false;
    int code_ = 0;
};

// The length of the UTF-8 text p[0, n) without an incomplete last character.
size_t utf8_whole(const char *p, size_t n) {
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(p[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        const size_t need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return back >= need ? n : n - back;
    }
    return n;
}

// The codecs' incremental decoder: any encoding to a str, chunk by chunk,
// the same text however it is split: decode() of the whole text, but for
// the stream's UTF-8 detection (UTF-8 once 8 KiB of lines are valid).  Pieces between
// NUL and 0xFF bytes go to streams of their own, as decode() converts them.
//
// A strict decoder also keeps a copy of the bytes it holds, those whose
// characters it has not given out yet: an error found later (at the end of
// a line, or of the text) is reported, as Python's own decoders do, on the
// held bytes followed by the chunk of the call.  The stream gives out whole
// lines (held lines too come out whole, and a line always gives a line
// feed), so the held bytes start after as many line feeds as the output
// had; only of a line too long to gather, which comes out a window at a
// time, the copy keeps the last KEEP_LONG bytes, more than the stream holds
// of it.
class text_decoder {
  public:
    text_decoder(py::handle encoding, const zuv_options &o)
        : encoding_(py::reinterpret_borrow<py::object>(encoding)),
          first_name_(name_arg(encoding.ptr(), false)), name_(first_name_), o_(o) {}

    py::object decode(py::handle chunk, bool final) {
        const busy_guard guard(busy_, "decoder");
        const text in(chunk);
        const char *p = in.data();
        const size_t n = in.size();
        const bool strict = o_.unmapped == ZUV_UNMAPPED_ERROR;
        const unsigned long long fed_before = fed_;
        outbuf b;
        b.put(tail_.data(), tail_.size());
        int rc = ZUV_OK;
        size_t pos = 0, piece = 0, piece_out = 0; // where the last piece began, in p and in b
        bool bad_ff = false;
        run(n, [&] {
            for (;;) {
                if (!s_) s_ = open_stream("UTF-8", name_, o_, 0);
                const size_t len = text_end(p + pos, n - pos);
                piece = pos;
                piece_out = b.size();
                rc = stream_into(b, s_.get(), p + pos, len, false);
                if (rc != ZUV_OK) return;
                fed_ += len;
                pos += len;
                if (pos == n) break;
                // A piece ends: the text so far, then U+0000 or the error.
                rc = stream_into(b, s_.get(), nullptr, 0, true);
                if (rc < 0) return;
                if (p[pos] != 0 && o_.unmapped == ZUV_UNMAPPED_ERROR) {
                    bad_ff = true;
                    return;
                }
                b.put(p[pos] ? "\xEF\xBF\xBD" : "", p[pos] ? 3 : 1);
                name_ = input_for(rc, name_);
                s_.reset();
                ++pos;
                base_ = fed_ += 1;
            }
            if (final) rc = stream_into(b, s_.get(), nullptr, 0, true);
        });
        if (bad_ff) raise_decode(b, p, n, fed_before + pos, 1);
        if (rc == ZUV_E_UNMAPPED)
            raise_decode(b, p, n, base_ + stream_report(s_.get()).first_replaced, 0);
        if (rc < 0) raise_code(rc);
        if (final) {
            reset();
        } else if (strict) {
            keep_held(p + piece, n - piece, piece > 0, b.data() + piece_out, b.size() - piece_out);
        }
        const size_t whole = final ? b.size() : utf8_whole(b.data(), b.size());
        PyObject *s = PyUnicode_DecodeUTF8(b.data(), Py_ssize_t(whole), "strict");
        if (!s) throw py::error_already_set();
        py::object out = py::reinterpret_steal<py::object>(s);
        if (!final) tail_.assign(b.data() + whole, b.size() - whole);
        return out;
    }

    void reset() {
        s_.reset();
        name_ = first_name_;
        tail_.clear();
        held_.clear();
        fed_ = base_ = held_at_ = 0;
        line_out_ = false;
    }

    bool fresh() const { return !s_ && fed_ == 0 && tail_.empty(); }

  private:
    // Twice what the stream holds at most of a line it gives out a window at
    // a time: its 64 KiB window and 8 KiB of held lines.
    static constexpr size_t KEEP_LONG = 2 * (64 * 1024 + 8192);

    // After a call whose last piece had the bytes p[0, n) of this chunk and
    // gave the output out[0, m): the bytes held from now on.  `restart`: the
    // piece began in this call, and what was held before is all given out.
    void keep_held(const char *p, size_t n, bool restart, const char *out, size_t m) {
        if (restart) {
            held_.clear();
            held_at_ = fed_ - n;
            line_out_ = false;
        }
        size_t lines = 0;
        const char *last_lf = nullptr;
        for (const char *q = out;
             (q = static_cast<const char *>(std::memchr(q, '\n', size_t(out + m - q))));
             ++q, ++lines)
            last_lf = q;
        line_out_ = last_lf ? last_lf + 1 < out + m : line_out_ || m > 0;
        // Past the lines given out.
        size_t drop = 0;
        for (; lines && drop < held_.size(); --lines) {
            const void *lf = std::memchr(held_.data() + drop, '\n', held_.size() - drop);
            if (!lf) break;
            drop = size_t(static_cast<const char *>(lf) - held_.data()) + 1;
        }
        size_t skip = 0;
        if (lines) {
            drop = held_.size();
            for (; lines; --lines) {
                const void *lf = std::memchr(p + skip, '\n', n - skip);
                if (!lf) { // more lines out than in: hold nothing
                    skip = n;
                    break;
                }
                skip = size_t(static_cast<const char *>(lf) - p) + 1;
            }
        }
        held_.erase(0, drop);
        held_.append(p + skip, n - skip);
        if (line_out_ && held_.size() > KEEP_LONG) held_.erase(0, held_.size() - KEEP_LONG);
        held_at_ = fed_ - held_.size();
    }

    // Raises the UnicodeDecodeError of the bytes at text offset `at` (span
    // bytes, or the bytes the reading rejects together when 0) on the held
    // bytes and the chunk p[0, n).  Its attribute _zuv_decoded is the text
    // before the error that no call has returned (the output `out`), which
    // the package's stream reader gives out before it raises.
    [[noreturn]] void raise_decode(outbuf &out, const char *p, size_t n, unsigned long long at,
                                   size_t span) {
        std::string object = held_;
        object.append(p, n);
        const size_t start = at > held_at_ ? size_t(at - held_at_) : 0;
        if (start >= object.size()) {
            span = 0;
        } else if (span == 0) {
            // Read from the piece's start when it is at hand, else from the
            // held bytes' (a line's start).
            size_t from = base_ > held_at_ ? size_t(base_ - held_at_) : 0;
            if (from > start) from = 0;
            const char *q = object.data() + from;
            const size_t m = object.size() - from;
            span = error_span("UTF-8", q, m, start - from, name_,
                              reading_of("UTF-8", q, m, name_, o_), o_);
        }
        const size_t first = start < object.size() ? start : object.size();
        reset();
        PyObject *e = PyUnicodeDecodeError_Create(
            PyUnicode_AsUTF8(encoding_.ptr()), object.data(), Py_ssize_t(object.size()),
            Py_ssize_t(first), Py_ssize_t(first + span), "invalid or unmapped sequence");
        if (!e) throw py::error_already_set();
        const py::object keep = py::reinterpret_steal<py::object>(e);
        const size_t whole = utf8_whole(out.data(), out.size());
        PyObject *before = PyUnicode_DecodeUTF8(out.data(), Py_ssize_t(whole), "replace");
        if (!before || PyObject_SetAttrString(e, "_zuv_decoded", before) != 0) {
            Py_XDECREF(before);
            throw py::error_already_set();
        }
        Py_DECREF(before);
        PyErr_SetObject(PyExc_UnicodeDecodeError, e);
        throw py::error_already_set();
    }

    py::object encoding_;
    const char *first_name_, *name_;
    zuv_options o_;
    stream_ptr s_;
    std::string tail_;                      // an incomplete UTF-8 character of the output
    std::string held_;                      // strict: the bytes held, from text offset held_at_
    unsigned long long fed_ = 0, base_ = 0; // input taken, and where the stream's text began
    unsigned long long held_at_ = 0;
    bool line_out_ = false; // the held line has given out characters already
    bool busy_ = false;
};

// ---------------------------------------------------------------- files

// What a file run did; err is an errno value, 0 when all went well.
struct file_run {
    int code = 0;
    unsigned long long out = 0;
    zuv_stream_info info{};
    int err = 0;
    bool on_output = false; // the error was the output's
};

// A file read by the library's pump: at an offset when it can seek (a line
// too long to hold is then read twice), else in turn; the output is written
// to `dst` (-1: dropped, for the answer only).
struct file_io {
    int src, dst;
    bool seekable;
    file_run &r;
    std::unique_ptr<char[]> out;
    size_t room;

    static long long ZUV_CALL read(void *ctx, unsigned long long offset, char *buf, size_t n) {
        auto &io = *static_cast<file_io *>(ctx);
        for (;;) {
            const ssize_t k =
                io.seekable ? pread(io.src, buf, n, off_t(offset)) : ::read(io.src, buf, n);
            if (k >= 0) return k;
            if (errno != EINTR) {
                io.r.err = errno;
                return -1;
            }
        }
    }

    static char *ZUV_CALL write(void *ctx, char *data, size_t n, size_t *room) {
        auto &io = *static_cast<file_io *>(ctx);
        for (const char *p = data; io.dst >= 0 && n;) {
            const ssize_t k = ::write(io.dst, p, n);
            if (k < 0) {
                if (errno == EINTR) continue;
                io.r.err = errno;
                io.r.on_output = true;
                return nullptr;
            }
            p += k;
            n -= size_t(k);
            io.r.out += size_t(k);
        }
        *room = io.room;
        return io.out.get();
    }
};

bool seekable(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Runs the text of `src` through `s`, writing its output to `dst` (or
// dropping it when `dst` is -1).
void file_run_pump(zuv_stream *s, int src, int dst, size_t chunk, file_run &r) {
    const std::unique_ptr<char[]> in(new char[chunk]);
    file_io io{src, dst, seekable(src), r, nullptr, 0};
    zuv_pump p{};
    p.ctx = &io;
    p.read = file_io::read;
    io.room = dst >= 0 && chunk * 2 > ZUV_STREAM_MIN_ROOM ? chunk * 2 : ZUV_STREAM_MIN_ROOM;
    io.out.reset(new char[io.room]);
    p.write = file_io::write;
    p.in = in.get();
    p.in_size = chunk;
    r.code = ZUV_stream_pump(s, &p);
    ZUV_stream_info(s, &r.info);
    // ZUV_E_IO: r.err says what failed.
}

size_t chunk_arg(long long chunk) {
    if (chunk < 1 || chunk > (1LL << 30)) throw py::value_error("chunk must be 1 to 2**30 bytes");
    return size_t(chunk);
}

[[noreturn]] void raise_os(int err, py::handle name) {
    errno = err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

py::tuple file_tuple(const file_run &r) {
    const unsigned long long in = r.info.ended ? r.info.end_at : r.info.offset;
    return py::make_tuple(r.code, in, r.out, bool(r.info.ended), r.info.end_at,
                          bool(r.info.decided), r.info.decided_at);
}

py::tuple convert_fd(int src, int dst, py::handle to, py::handle frm, const zuv_options &o,
                     long long chunk, py::handle src_name, py::handle dst_name) {
    const size_t n = chunk_arg(chunk);
    stream_ptr s = open_stream(name_arg(to.ptr(), true), name_arg(frm.ptr(), false), o,
                               seekable(src) ? ZUV_STREAM_REREAD : 0);
    file_run r;
    {
        py::gil_scoped_release nogil;
        file_run_pump(s.get(), src, dst, n, r);
    }
    if (r.err) raise_os(r.err, r.on_output ? dst_name : src_name);
    if (r.code == ZUV_E_UNMAPPED)
        raise_conversion("invalid input or a character without a form in the output",
                         r.info.first_replaced, r.info.first_replaced + 1);
    if (r.code < 0) raise_code(r.code);
    return file_tuple(r);
}

// The encoding a conversion takes the text of `src` to be in, as detect()
// finds it on the whole text: the text converted into UTF-8 (a file read
// twice where a line is too long to hold, as convert_fd reads it) and the
// output dropped.  A ZUV_STREAM_CHECK stream would give ZUV_check's answer,
// which the conversion does not follow.  The whole text is read: no
// conversion stream tells that its answer is final before the end.
py::tuple check_fd(int src, py::handle extended, py::handle detect_utf8, long long chunk,
                   py::handle name) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = flag_arg(extended.ptr(), "extended");
    o.detect_utf8 = flag_arg(detect_utf8.ptr(), "detect_utf8");
    const size_t n = chunk_arg(chunk);
    stream_ptr s = open_stream("UTF-8", "AUTO", o, seekable(src) ? ZUV_STREAM_REREAD : 0);
    file_run r;
    {
        py::gil_scoped_release nogil;
        file_run_pump(s.get(), src, -1, n, r);
    }
    if (r.err) raise_os(r.err, name);
    if (r.code < 0) raise_code(r.code);
    const unsigned long long in = r.info.ended ? r.info.end_at : r.info.offset;
    return py::make_tuple(r.code, in, bool(r.info.ended), r.info.end_at);
}

// ---------------------------------------------------------------- names

// The result codes, which the library names (ZUV_code_name).
constexpr struct {
    const char *attr;
    int code;
} result_codes[] = {
    {"CODE_ASCII", CODE_ASCII},     {"CODE_JIS", CODE_JIS},   {"CODE_EUC", CODE_EUC},
    {"CODE_DEC", CODE_DEC},         {"CODE_SJIS", CODE_SJIS}, {"CODE_JIS8", CODE_JIS8},
    {"CODE_UNKNOWN", CODE_UNKNOWN}, {"CODE_UTF8", CODE_UTF8},
};

// zuv's name of a result code, or with `standard` the one other software
// uses; a ValueError for any other value.
const char *code_name_of(int code, bool standard) {
    const char *name = ZUV_code_name(code, standard);
    if (!name) throw py::value_error("not a result code: " + std::to_string(code));
    return name;
}

} // namespace

PYBIND11_MODULE(_zuv, m) {
    m.doc() = "zuv's C interface; the package zuv is its documented face.";

    for (const auto &r : result_codes) m.attr(r.attr) = r.code;
    m.attr("NAME_INPUT") = ZUV_NAME_INPUT;
    m.attr("NAME_OUTPUT") = ZUV_NAME_OUTPUT;
    m.attr("NAME_EXACT") = ZUV_NAME_EXACT;
    m.attr("NAME_OWN") = ZUV_NAME_OWN;
    m.attr("NAME_PAIR") = ZUV_NAME_PAIR;
    m.attr("EXTENDED_DEFAULT") = EXTENDED_DEFAULT;
    m.attr("STREAM_MIN_ROOM") = ZUV_STREAM_MIN_ROOM;
    m.attr("GIL_FREE_MIN") = GIL_FREE_MIN;

    // The names are made once (and kept for the life of the process):
    // detect() returns them without allocating.
    static PyObject *standard[std::size(result_codes)];
    for (size_t i = 0; i < std::size(result_codes); ++i) {
        standard[i] = PyUnicode_InternFromString(code_name_of(result_codes[i].code, true));
        if (!standard[i]) throw py::error_already_set();
    }

    conversion_error = PyErr_NewExceptionWithDoc(
        "zuv.ConversionError",
        "errors='strict' met invalid input or a character without a form in the output; "
        "start and end: its byte offsets in the input.",
        PyExc_ValueError, nullptr);
    if (!conversion_error) throw py::error_already_set();
    m.attr("ConversionError") = py::handle(conversion_error);

#define ZUV_CONVERT_ARGS                                                                           \
    py::handle data, py::handle to, py::handle frm, py::handle extended, py::handle no_kana,       \
        py::handle substitute, py::handle profile, py::handle errors, py::handle detect_utf8
#define ZUV_CONVERT_OPTIONS                                                                        \
    options_arg(extended, no_kana, substitute, profile, errors, detect_utf8, errors_use::convert)
#define ZUV_CONVERT_KWARGS                                                                         \
    py::kw_only(), py::arg("extended") = EXTENDED_DEFAULT, py::arg("no_kana") = false,             \
                   py::arg("substitute") = false, py::arg("profile") = "whatwg",                   \
                   py::arg("errors") = "replace", py::arg("detect_utf8") = true

    m.def(
        "convert",
        [](ZUV_CONVERT_ARGS) { return convert_impl(data, to, frm, ZUV_CONVERT_OPTIONS).text; },
        py::arg("data"), py::arg("to"), py::arg("frm") = "AUTO", ZUV_CONVERT_KWARGS,
        "Converts data (any bytes-like object) from the encoding frm to `to`; the bytes.");
    m.def(
        "convert_result",
        [](ZUV_CONVERT_ARGS) {
            converted r = convert_impl(data, to, frm, ZUV_CONVERT_OPTIONS);
            return py::make_tuple(std::move(r.text), r.code);
        },
        py::arg("data"), py::arg("to"), py::arg("frm") = "AUTO", ZUV_CONVERT_KWARGS,
        "As convert(); a tuple (bytes, result code).");
    m.def(
        "decode",
        [](py::handle data, py::handle encoding, py::handle profile, py::handle errors,
           py::handle extended) {
            zuv_options o = ZUV_OPTIONS_DEFAULT;
            o.extended = flag_arg(extended.ptr(), "extended");
            o.profile = profile_arg(profile.ptr());
            o.unmapped = errors_arg(errors.ptr(), errors_use::decode);
            return decode_impl(data, encoding, o);
        },
        py::arg("data"), py::arg("encoding") = "AUTO", py::kw_only(), py::arg("profile") = "whatwg",
        py::arg("errors") = "strict", py::arg("extended") = EXTENDED_DEFAULT,
        "The text of data (any bytes-like object) in the encoding, as a str.");
    m.def(
        "encode",
        [](py::handle text, py::handle encoding, py::handle profile, py::handle errors) {
            zuv_options o = ZUV_OPTIONS_DEFAULT;
            o.profile = profile_arg(profile.ptr());
            o.unmapped = errors_arg(errors.ptr(), errors_use::encode);
            return encode_impl(text, encoding, o);
        },
        py::arg("text"), py::arg("encoding"), py::kw_only(), py::arg("profile") = "whatwg",
        py::arg("errors") = "strict", "The str text in the encoding, as bytes.");

    const auto detect_options = [](py::handle extended, py::handle detect_utf8) {
        zuv_options o = ZUV_OPTIONS_DEFAULT;
        o.extended = flag_arg(extended.ptr(), "extended");
        o.detect_utf8 = flag_arg(detect_utf8.ptr(), "detect_utf8");
        return o;
    };
    m.def(
        "detect_code",
        [detect_options](py::handle data, py::handle extended, py::handle detect_utf8) {
            return detect_impl(data, detect_options(extended, detect_utf8));
        },
        py::arg("data"), py::kw_only(), py::arg("extended") = EXTENDED_DEFAULT,
        py::arg("detect_utf8") = true, "The CODE_ value of the encoding data is taken to be in.");
    m.def(
        "detect",
        [detect_options](py::handle data, py::handle extended,
                         py::handle detect_utf8) -> py::object {
            const int code = detect_impl(data, detect_options(extended, detect_utf8));
            for (size_t i = 0; i < std::size(result_codes); ++i)
                if (result_codes[i].code == code)
                    return py::reinterpret_borrow<py::object>(standard[i]);
            raise_code(code);
        },
        py::arg("data"), py::kw_only(), py::arg("extended") = EXTENDED_DEFAULT,
        py::arg("detect_utf8") = true, "The standard name of the encoding data is taken to be in.");
    m.def(
        "code_name", [](int code) { return std::string(code_name_of(code, false)); },
        py::arg("code"), "zuv's name of a result code: 'EUC', 'SJIS', ..., 'UTF-8'.");
    m.def(
        "standard_name", [](int code) { return std::string(code_name_of(code, true)); },
        py::arg("code"), "The standard name of a result code, as detect() gives it.");

    py::class_<converter>(m, "Converter",
                          "An incremental conversion: feed() chunks, then finish().")
        .def(py::init([](py::handle to, py::handle frm, py::handle extended, py::handle no_kana,
                         py::handle substitute, py::handle profile, py::handle errors,
                         py::handle detect_utf8) {
                 return new converter(to, frm, ZUV_CONVERT_OPTIONS);
             }),
             py::arg("to"), py::arg("frm") = "AUTO", ZUV_CONVERT_KWARGS)
        .def("feed", &converter::feed, py::arg("chunk"),
             "Takes the next chunk; the output it completes.")
        .def("finish", &converter::finish, "Ends the text; the rest of the output.")
        .def_property_readonly("result", &converter::result,
                               "The result code once finish() is done, else None.")
        .def("info", &converter::info, "Where the stream stands, as a dict.");

    py::class_<text_decoder>(m, "_Decoder")
        .def(py::init([](py::handle encoding, py::handle profile, py::handle errors,
                         py::handle extended) {
                 zuv_options o = ZUV_OPTIONS_DEFAULT;
                 o.extended = flag_arg(extended.ptr(), "extended");
                 o.profile = profile_arg(profile.ptr());
                 o.unmapped = errors_arg(errors.ptr(), errors_use::decode);
                 return new text_decoder(encoding, o);
             }),
             py::arg("encoding"), py::arg("profile"), py::arg("errors"), py::arg("extended"))
        .def("decode", &text_decoder::decode, py::arg("data"), py::arg("final"))
        .def("reset", &text_decoder::reset)
        .def_property_readonly("fresh", &text_decoder::fresh);

    m.def(
        "_names",
        [] {
            py::list l;
            unsigned roles = 0;
            for (size_t i = 0; const char *n = ZUV_name_at(i, &roles); ++i)
                l.append(py::make_tuple(n, roles));
            return l;
        },
        "The library's table of names: (name, NAME_ roles) for each, JIS pairs aside.");
    m.def(
        "_name_roles", [](const std::string &name) { return ZUV_name_roles(name.c_str()); },
        py::arg("name"), "What a name is to the library: NAME_ bits, 0 for none it takes.");
    m.def(
        "_check_names",
        [](py::handle to, py::handle frm) {
            name_arg(to.ptr(), true);
            name_arg(frm.ptr(), false);
        },
        "ValueError (TypeError) unless to and frm are names the library knows.");
    m.def(
        "_convert_fd",
        [](int src, int dst, py::handle to, py::handle frm, py::handle extended, py::handle no_kana,
           py::handle substitute, long long chunk, py::handle src_name, py::handle dst_name,
           py::handle profile, py::handle errors, py::handle detect_utf8) {
            return convert_fd(src, dst, to, frm, ZUV_CONVERT_OPTIONS, chunk, src_name, dst_name);
        },
        py::arg("src"), py::arg("dst"), py::arg("to"), py::arg("frm"), py::arg("extended"),
        py::arg("no_kana"), py::arg("substitute"), py::arg("chunk"), py::arg("src_name"),
        py::arg("dst_name"), py::arg("profile") = "whatwg", py::arg("errors") = "replace",
        py::arg("detect_utf8") = true,
        "Streams file descriptor src into dst; (code, bytes in, bytes out, ended, end_at, "
        "decided, decided_at).");
    m.def("_check_fd", &check_fd, py::arg("src"), py::arg("extended"), py::arg("detect_utf8"),
          py::arg("chunk"), py::arg("name"),
          "The encoding a conversion takes the text of file descriptor src to be in; (code, "
          "bytes of text, ended, end_at).");
}
