// The zuv extension module: the C interface of zuv.h for Python.
//
// Every text argument is taken through the buffer protocol and read in place
// (bytes, bytearray, memoryview, mmap, ...).  Work on a text longer than
// GIL_FREE_MIN bytes runs with the GIL released, so threads convert in
// parallel.  Encoding names are checked against the names the library knows
// (it takes any other name as "AUTO" or "EUC", silently) and then passed to
// it unchanged.
#include <pybind11/pybind11.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "zuv.h"

namespace py = pybind11;

namespace {

// Below this, releasing and taking back the GIL costs more than the work.
constexpr size_t GIL_FREE_MIN = 4096;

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

// The names the library reads.  A new encoding of the library is one more
// row here.
constexpr std::string_view input_names[] = {"AUTO", "EUC", "SJIS", "DEC", "JIS", "JIS8", "JISI"};
constexpr std::string_view output_names[] = {"EUC", "SJIS", "DEC"};
constexpr std::string_view jis_stems[] = {"JIS", "JIS8", "JISI"};

bool valid_input(std::string_view n) {
    for (auto s : input_names)
        if (same_name(n, s)) return true;
    return false;
}

// A JIS output may add the kanji-in and kanji-out choice: {B,@,+} then
// {B,J,H}, in upper case (the library takes other characters as no choice).
bool valid_output(std::string_view n) {
    for (auto s : output_names)
        if (same_name(n, s)) return true;
    for (auto s : jis_stems) {
        if (same_name(n, s)) return true;
        if (n.size() == s.size() + 2 && same_name(n.substr(0, s.size()), s)) {
            const char a = n[s.size()], b = n[s.size() + 1];
            if ((a == 'B' || a == '@' || a == '+') && (b == 'B' || b == 'J' || b == 'H'))
                return true;
        }
    }
    return false;
}

// A name as the library takes it: the str's UTF-8, NUL-terminated, alive as
// long as the str.
const char *name_arg(PyObject *o, bool output) {
    if (!PyUnicode_Check(o))
        throw py::type_error(std::string(output ? "to" : "frm") + " must be a str, not " +
                             Py_TYPE(o)->tp_name);
    Py_ssize_t n = 0;
    const char *s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) throw py::error_already_set();
    const std::string_view v(s, size_t(n));
    if (!(output ? valid_output(v) : valid_input(v)))
        throw py::value_error(std::string("unknown ") + (output ? "output" : "input") +
                              " encoding name: '" + std::string(v) + "'");
    return s;
}

int flag_arg(PyObject *o, const char *what) {
    if (o == Py_True) return 1;
    if (o == Py_False) return 0;
    if (PyLong_Check(o)) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(o, &overflow);
        if (!overflow && (v == 0 || v == 1)) return int(v);
        throw py::value_error(std::string(what) + " must be True or False");
    }
    throw py::type_error(std::string(what) + " must be a bool, not " + Py_TYPE(o)->tp_name);
}

struct options {
    int extended = 0, no_kana = 0, substitute = 0;
};

options options_arg(py::handle extended, py::handle no_kana, py::handle substitute) {
    return {flag_arg(extended.ptr(), "extended"), flag_arg(no_kana.ptr(), "no_kana"),
            flag_arg(substitute.ptr(), "substitute")};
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

// ---------------------------------------------------------------- in memory

// ZUV_convert into a bytes object sized for ordinary text first; when the
// output does not fit, the library has given its length and a second pass
// uses that.  A bytes object always has room for the NUL the library adds.
struct converted {
    py::object text;
    int code;
};

converted convert_impl(py::handle data, py::handle to, py::handle frm, const options &o) {
    const char *out_name = name_arg(to.ptr(), true);
    const char *in_name = name_arg(frm.ptr(), false);
    const text in(data);
    const size_t n = in.size();
    const size_t cap = size_t(PY_SSIZE_T_MAX) - 1;
    size_t size = n < cap / 2 ? n + n / 4 + 32 : cap;
    PyObject *out = PyBytes_FromStringAndSize(nullptr, Py_ssize_t(size));
    if (!out) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(out);
    size_t len = 0;
    int code = 0;
    for (int pass = 0;; ++pass) {
        char *dst = PyBytes_AS_STRING(out);
        run(n, [&] {
            code = ZUV_convert(dst, size + 1, &len, out_name, in.data(), n, in_name, o.extended,
                               o.no_kana, o.substitute);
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
    if (code < 0) raise_code(code);
    if (len != size) {
        keep.release();
        if (_PyBytes_Resize(&out, Py_ssize_t(len)) != 0) throw py::error_already_set();
        keep = py::reinterpret_steal<py::object>(out);
    }
    return {std::move(keep), code};
}

int detect_impl(py::handle data, py::handle extended) {
    const int ext = flag_arg(extended.ptr(), "extended");
    const text in(data);
    int code = 0;
    run(in.size(), [&] { code = ZUV_detect(in.data(), in.size(), ext); });
    return code;
}

// ---------------------------------------------------------------- streams

py::dict info_dict(const zuv_stream_info &i) {
    py::dict d;
    d["offset"] = i.offset;
    d["ended"] = bool(i.ended);
    d["end_at"] = i.end_at;
    d["decided"] = bool(i.decided);
    d["decided_at"] = i.decided_at;
    return d;
}

// An incremental conversion over the library's stream.  Its output buffer
// is allocated once; a call that is working with the GIL released marks the
// object busy, so that another thread gets an error instead of a race.
class converter {
  public:
    converter(py::handle to, py::handle frm, const options &o) {
        s_ = ZUV_stream_open(name_arg(to.ptr(), true), name_arg(frm.ptr(), false), o.extended,
                             o.no_kana, o.substitute, 0, 0);
        if (!s_) throw std::bad_alloc();
    }
    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;
    ~converter() { ZUV_stream_close(s_); }

    py::bytes feed(py::handle chunk) {
        if (done_) throw py::value_error("feed() after finish()");
        const text in(chunk);
        return step(in.data(), in.size(), false);
    }

    py::bytes finish() { return step(nullptr, 0, true); }

    py::object result() const { return done_ ? py::object(py::int_(code_)) : py::none(); }

    py::dict info() const {
        zuv_stream_info i{};
        ZUV_stream_info(s_, &i);
        return info_dict(i);
    }

  private:
    struct busy_guard {
        bool &b;
        ~busy_guard() { b = false; }
    };

    py::bytes step(const char *p, size_t n, bool end) {
        if (busy_) throw std::runtime_error("the Converter is in use by another thread");
        if (!buf_) buf_.reset(new char[ZUV_STREAM_MIN_ROOM]);
        busy_ = true;
        const busy_guard guard{busy_};
        std::string more; // the output when it takes more than one call
        size_t first = 0;
        int rc = 0;
        run(n, [&] {
            for (;;) {
                size_t used = 0, len = 0;
                rc = end ? ZUV_stream_finish(s_, buf_.get(), ZUV_STREAM_MIN_ROOM, &len)
                         : ZUV_stream_feed(s_, p, n, &used, buf_.get(), ZUV_STREAM_MIN_ROOM, &len);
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

    zuv_stream *s_ = nullptr;
    std::unique_ptr<char[]> buf_;
    bool busy_ = false, done_ = false;
    int code_ = 0;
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

bool read_at(int fd, char *buf, size_t n, unsigned long long pos, size_t *got, file_run &r) {
    for (;;) {
        const ssize_t k = pread(fd, buf, n, off_t(pos));
        if (k >= 0) {
            *got = size_t(k);
            return true;
        }
        if (errno != EINTR) {
            r.err = errno;
            return false;
        }
    }
}

bool write_all(int fd, const char *p, size_t n, file_run &r) {
    while (n) {
        const ssize_t k = write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            r.err = errno;
            r.on_output = true;
            return false;
        }
        p += k;
        n -= size_t(k);
        r.out += size_t(k);
    }
    return true;
}

// Feeds the file from `pos` on (pread: the descriptor's own position is not
// used) and writes the output; a stream opened with ZUV_STREAM_REREAD asks,
// by ZUV_REREAD, for the text again from info.offset: a line too long to
// hold is read twice instead.
void convert_file_run(zuv_stream *s, int src, int dst, size_t chunk, file_run &r) {
    const std::unique_ptr<char[]> in(new char[chunk]);
    const size_t room = chunk * 2 > ZUV_STREAM_MIN_ROOM ? chunk * 2 : ZUV_STREAM_MIN_ROOM;
    const std::unique_ptr<char[]> out(new char[room]);
    unsigned long long pos = 0;
    for (;;) {
        zuv_stream_info i{};
        ZUV_stream_info(s, &i);
        size_t got = 0;
        // Past a NUL or 0xFF the stream takes nothing more.
        const bool over = i.ended && i.offset >= i.end_at;
        if (!over && !read_at(src, in.get(), chunk, pos, &got, r)) return;
        if (got == 0) {
            int rc;
            do {
                size_t len = 0;
                rc = ZUV_stream_finish(s, out.get(), room, &len);
                if (!write_all(dst, out.get(), len, r)) return;
            } while (rc == ZUV_E_SPACE);
            if (rc == ZUV_REREAD) {
                ZUV_stream_info(s, &i);
                pos = i.offset;
                continue;
            }
            r.code = rc;
            ZUV_stream_info(s, &r.info);
            return;
        }
        const char *p = in.get();
        size_t n = got;
        pos += got;
        for (;;) {
            size_t used = 0, len = 0;
            const int rc = ZUV_stream_feed(s, p, n, &used, out.get(), room, &len);
            if (!write_all(dst, out.get(), len, r)) return;
            p += used;
            n -= used;
            if (rc == ZUV_E_SPACE) continue;
            if (rc == ZUV_REREAD) {
                ZUV_stream_info(s, &i);
                pos = i.offset;
            } else if (rc != ZUV_OK) {
                r.code = rc;
                r.err = EINVAL;
                return;
            }
            break;
        }
    }
}

void check_file_run(zuv_stream *s, int src, size_t chunk, file_run &r) {
    const std::unique_ptr<char[]> in(new char[chunk]);
    unsigned long long pos = 0;
    for (;;) {
        zuv_stream_info i{};
        ZUV_stream_info(s, &i);
        if (i.answered || i.ended) break;
        size_t got = 0;
        if (!read_at(src, in.get(), chunk, pos, &got, r)) return;
        if (got == 0) break;
        pos += got;
        size_t used = 0, len = 0;
        ZUV_stream_feed(s, in.get(), got, &used, nullptr, 0, &len);
    }
    size_t len = 0;
    r.code = ZUV_stream_finish(s, nullptr, 0, &len);
    ZUV_stream_info(s, &r.info);
}

struct stream_closer {
    void operator()(zuv_stream *s) const { ZUV_stream_close(s); }
};
using stream_ptr = std::unique_ptr<zuv_stream, stream_closer>;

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

py::tuple convert_fd(int src, int dst, py::handle to, py::handle frm, const options &o,
                     long long chunk, py::handle src_name, py::handle dst_name) {
    const size_t n = chunk_arg(chunk);
    stream_ptr s(ZUV_stream_open(name_arg(to.ptr(), true), name_arg(frm.ptr(), false), o.extended,
                                 o.no_kana, o.substitute, ZUV_STREAM_REREAD, 0));
    if (!s) throw std::bad_alloc();
    file_run r;
    {
        py::gil_scoped_release nogil;
        convert_file_run(s.get(), src, dst, n, r);
    }
    if (r.err) raise_os(r.err, r.on_output ? dst_name : src_name);
    if (r.code < 0) raise_code(r.code);
    return file_tuple(r);
}

py::tuple check_fd(int src, py::handle extended, long long chunk, py::handle name) {
    const int ext = flag_arg(extended.ptr(), "extended");
    const size_t n = chunk_arg(chunk);
    stream_ptr s(ZUV_stream_open(nullptr, nullptr, ext, 0, 0, ZUV_STREAM_CHECK, 0));
    if (!s) throw std::bad_alloc();
    file_run r;
    {
        py::gil_scoped_release nogil;
        check_file_run(s.get(), src, n, r);
    }
    if (r.err) raise_os(r.err, name);
    if (r.code < 0) raise_code(r.code);
    return py::make_tuple(r.code, r.info.offset, bool(r.info.ended), r.info.end_at);
}

// ---------------------------------------------------------------- names

struct code_row {
    int code;
    const char *zuv_name; // zuv's own name, as in zuv.hpp
    const char *standard; // the usual name of the encoding
};

// JIS8 (ISO-2022-JP escapes with 8-bit JIS X 0201 kana) has no registered
// name; "ISO-2022-JP-JIS8" says what it is.  DEC Kanji has none either.
constexpr code_row code_rows[] = {
    {CODE_ASCII, "ASCII", "ASCII"},       {CODE_JIS, "JIS", "ISO-2022-JP"},
    {CODE_EUC, "EUC", "EUC-JP"},          {CODE_DEC, "DEC", "DEC"},
    {CODE_SJIS, "SJIS", "SHIFT_JIS"},     {CODE_JIS8, "JIS8", "ISO-2022-JP-JIS8"},
    {CODE_UNKNOWN, "UNKNOWN", "UNKNOWN"},
};

const code_row *row_of(int code) {
    for (const auto &r : code_rows)
        if (r.code == code) return &r;
    return nullptr;
}

} // namespace

PYBIND11_MODULE(_zuv, m) {
    m.doc() = "zuv's C interface; the package zuv is its documented face.";

    for (const auto &r : code_rows) m.attr((std::string("CODE_") + r.zuv_name).c_str()) = r.code;
    m.attr("STREAM_MIN_ROOM") = ZUV_STREAM_MIN_ROOM;
    m.attr("GIL_FREE_MIN") = GIL_FREE_MIN;

    // The names are made once (and kept for the life of the process):
    // detect() returns them without allocating.
    static PyObject *standard[std::size(code_rows)];
    for (size_t i = 0; i < std::size(code_rows); ++i) {
        standard[i] = PyUnicode_InternFromString(code_rows[i].standard);
        if (!standard[i]) throw py::error_already_set();
    }

    m.def(
        "convert",
        [](py::handle data, py::handle to, py::handle frm, py::handle extended, py::handle no_kana,
           py::handle substitute) {
            return convert_impl(data, to, frm, options_arg(extended, no_kana, substitute)).text;
        },
        py::arg("data"), py::arg("to"), py::arg("frm") = "AUTO", py::kw_only(),
        py::arg("extended") = false, py::arg("no_kana") = false, py::arg("substitute") = false,
        "Converts data (any bytes-like object) from the encoding frm to `to`; the bytes.");
    m.def(
        "convert_result",
        [](py::handle data, py::handle to, py::handle frm, py::handle extended, py::handle no_kana,
           py::handle substitute) {
            converted r = convert_impl(data, to, frm, options_arg(extended, no_kana, substitute));
            return py::make_tuple(std::move(r.text), r.code);
        },
        py::arg("data"), py::arg("to"), py::arg("frm") = "AUTO", py::kw_only(),
        py::arg("extended") = false, py::arg("no_kana") = false, py::arg("substitute") = false,
        "As convert(); a tuple (bytes, result code).");
    m.def(
        "detect_code",
        [](py::handle data, py::handle extended) { return detect_impl(data, extended); },
        py::arg("data"), py::kw_only(), py::arg("extended") = false,
        "The CODE_ value of the encoding data is taken to be in.");
    m.def(
        "detect",
        [](py::handle data, py::handle extended) -> py::object {
            const int code = detect_impl(data, extended);
            for (size_t i = 0; i < std::size(code_rows); ++i)
                if (code_rows[i].code == code)
                    return py::reinterpret_borrow<py::object>(standard[i]);
            raise_code(code);
        },
        py::arg("data"), py::kw_only(), py::arg("extended") = false,
        "The standard name of the encoding data is taken to be in.");
    m.def(
        "code_name",
        [](int code) {
            const code_row *r = row_of(code);
            if (!r) throw py::value_error("not a result code: " + std::to_string(code));
            return std::string(r->zuv_name);
        },
        py::arg("code"), "zuv's short name of a result code: 'EUC', 'SJIS', ...");
    m.def(
        "standard_name",
        [](int code) {
            const code_row *r = row_of(code);
            if (!r) throw py::value_error("not a result code: " + std::to_string(code));
            return std::string(r->standard);
        },
        py::arg("code"), "The standard name of a result code, as detect() gives it.");

    py::class_<converter>(m, "Converter",
                          "An incremental conversion: feed() chunks, then finish().")
        .def(py::init([](py::handle to, py::handle frm, py::handle extended, py::handle no_kana,
                         py::handle substitute) {
                 return new converter(to, frm, options_arg(extended, no_kana, substitute));
             }),
             py::arg("to"), py::arg("frm") = "AUTO", py::kw_only(), py::arg("extended") = false,
             py::arg("no_kana") = false, py::arg("substitute") = false)
        .def("feed", &converter::feed, py::arg("chunk"),
             "Takes the next chunk; the output it completes.")
        .def("finish", &converter::finish, "Ends the text; the rest of the output.")
        .def_property_readonly("result", &converter::result,
                               "The result code once finish() is done, else None.")
        .def("info", &converter::info, "Where the stream stands, as a dict.");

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
           py::handle substitute, long long chunk, py::handle src_name, py::handle dst_name) {
            return convert_fd(src, dst, to, frm, options_arg(extended, no_kana, substitute), chunk,
                              src_name, dst_name);
        },
        "Streams file descriptor src into dst; (code, bytes in, bytes out, ended, end_at, "
        "decided, decided_at).");
    m.def("_check_fd", &check_fd,
          "Detects the text of file descriptor src; (code, bytes read, ended, end_at).");
}
