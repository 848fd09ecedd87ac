// Whole texts in memory: bytes to bytes (convert) and str to bytes (encode).
#include <cstring>
#include <string>

#include "arguments.h"
#include "buffers.h"
#include "errors.h"
#include "module.h"

namespace zuv_py {

namespace {

// Resizes the bytes object `out`, which `keep` owns.
void resize_bytes(PyObject *&out, py::object &keep, size_t size) {
    keep.release();
    if (_PyBytes_Resize(&out, Py_ssize_t(size)) != 0) throw py::error_already_set();
    keep = py::reinterpret_steal<py::object>(out);
}

// The error of a stopped conversion of p[0, n) at the bytes the report
// gives: a character the output cannot hold, or an invalid sequence of the
// reading the text takes with replacements.
[[noreturn]] void raise_stopped(const char *to, const char *p, size_t n, const char *frm,
                                zuv_options o, const zuv_report_ex &r) {
    const unsigned long long end = r.first_replaced + r.first_length;
    if (r.first_kind == ZUV_REPLACED_UNMAPPABLE)
        raise_conversion(std::string("a character that cannot be written in ") + to,
                         r.first_replaced, end);
    o.unmapped = ZUV_UNMAPPED_GETA;
    int reading = 0;
    run(n, [&] {
        zuv_report_ex ignored = ZUV_REPORT_EX_INIT;
        outbuf b;
        reading = convert_into(b, to, p, n, frm, o, ignored, n + n / 2 + 32);
    });
    const bool named = reading != CODE_ASCII && reading != CODE_UNKNOWN && reading >= 0;
    raise_conversion(std::string("invalid ") + (named ? ZUV_code_name(reading, 1) : "input") +
                         " sequence",
                     r.first_replaced, end);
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
    zuv_report_ex rep = ZUV_REPORT_EX_INIT;
    for (int pass = 0;; ++pass) {
        char *dst = PyBytes_AS_STRING(out);
        advise_huge_pages(dst, size);
        run(n, [&] {
            code = ZUV_convert_ex(dst, size + 1, &len, out_name, in.data(), n, in_name, &o, &rep);
        });
        if (code != ZUV_E_SPACE) break;
        // The length changes between passes only when another thread chose
        // other JIS sequences meanwhile; from the third pass on, the worst
        // case of 9 bytes per input byte.
        size = len < cap ? len : cap;
        if (pass >= 1 && n < cap / 9 && 9 * n > size) size = 9 * n;
        resize_bytes(out, keep, size);
    }
    if (code == ZUV_E_UNMAPPED) raise_stopped(out_name, in.data(), n, in_name, o, rep);
    if (code < 0) raise_code(code);
    if (len != size) resize_bytes(out, keep, len);
    return {std::move(keep), code};
}

// Code points in the UTF-8 text p[0, n).
size_t utf8_chars(const char *p, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) k += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
    return k;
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

// The first lone surrogate of s, and the run of them that follows, as a
// UnicodeEncodeError.
[[noreturn]] void raise_surrogates(py::handle s, py::handle encoding) {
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

utf8_text utf8_of(py::handle s, py::handle encoding, bool strict) {
    if (!PyUnicode_Check(s.ptr()))
        throw py::type_error(std::string("text must be a str, not ") + Py_TYPE(s.ptr())->tp_name);
    utf8_text t;
    Py_ssize_t n = 0;
    t.p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!t.p) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
        PyErr_Clear();
        if (strict) raise_surrogates(s, encoding);
        PyObject *b = PyUnicode_AsEncodedString(s.ptr(), "utf-8", "replace");
        if (!b) throw py::error_already_set();
        t.keep = py::reinterpret_steal<py::object>(b);
        t.p = PyBytes_AS_STRING(b);
        n = PyBytes_GET_SIZE(b);
    }
    t.n = size_t(n);
    return t;
}

// One piece of encode(), p[0, n) appended to b; JIS output through a stream
// that ends the piece in ASCII, as ISO-2022-JP text must.  The offset of
// the first replacement, or -1.
long long encode_piece(outbuf &b, const char *out_name, bool jis, const char *p, size_t n,
                       const zuv_options &o) {
    zuv_report_ex rep = ZUV_REPORT_EX_INIT;
    int code;
    if (jis) {
        stream_ptr st = open_stream(out_name, "UTF-8", o, ZUV_STREAM_END_ASCII);
        code = stream_into(b, st.get(), p, n, false);
        if (code != ZUV_E_UNMAPPED) code = stream_into(b, st.get(), nullptr, 0, true);
        rep = stream_report(st.get());
    } else {
        code = convert_into(b, out_name, p, n, "UTF-8", o, rep, n + 32);
    }
    if (code == ZUV_E_UNMAPPED) return (long long)rep.first_replaced;
    if (code < 0) raise_code(code);
    return -1;
}

// encode(): the str's UTF-8 to the encoding; named "UTF-8", its NULs are
// characters.
py::bytes encode_impl(py::handle s, py::handle encoding, const zuv_options &o) {
    const char *out_name = name_arg(encoding.ptr(), true);
    const utf8_text t = utf8_of(s, encoding, o.unmapped == ZUV_UNMAPPED_ERROR);
    const bool jis = shifting_output(out_name);
    outbuf b;
    long long bad_at = -1;
    run(t.n, [&] { bad_at = encode_piece(b, out_name, jis, t.p, t.n, o); });
    if (bad_at >= 0) {
        const size_t at = utf8_chars(t.p, size_t(bad_at));
        raise_encode(encoding, s, at, at + 1, "character without a form in the encoding");
    }
    return py::bytes(b.data(), b.size());
}

} // namespace

void define_conversions(py::module_ &m) {
    m.def(
        "convert",
        [](py::handle data, py::handle to, py::handle frm, ZUV_CONVERT_ARGS) {
            return convert_impl(data, to, frm, ZUV_CONVERT_OPTIONS).text;
        },
        py::arg("data"), py::arg("to"), py::arg("frm") = "AUTO", ZUV_CONVERT_KWARGS,
        "Converts data (any bytes-like object) from the encoding frm to `to`; the bytes.");
    m.def(
        "convert_result",
        [](py::handle data, py::handle to, py::handle frm, ZUV_CONVERT_ARGS) {
            converted r = convert_impl(data, to, frm, ZUV_CONVERT_OPTIONS);
            return py::make_tuple(std::move(r.text), r.code);
        },
        py::arg("data"), py::arg("to"), py::arg("frm") = "AUTO", ZUV_CONVERT_KWARGS,
        "As convert(); a tuple (bytes, result code).");
    m.def(
        "encode",
        [](py::handle text, py::handle encoding, py::handle profile, py::handle errors,
           py::handle strict_mapping) {
            return encode_impl(text, encoding, encode_options(profile, errors, strict_mapping));
        },
        py::arg("text"), py::arg("encoding"), py::kw_only(), py::arg("profile") = "whatwg",
        py::arg("errors") = "strict", py::arg("strict_mapping") = false,
        "The str text in the encoding, as bytes.");
}

} // namespace zuv_py
