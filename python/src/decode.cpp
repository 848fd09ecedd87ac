// decode(): a whole text to a str, through the library's UTF-16 output in
// the machine's byte order, which CPython's str takes without a UTF-8 pass.
#include <cstdint>
#include <cstring>

#include "arguments.h"
#include "buffers.h"
#include "errors.h"
#include "module.h"

namespace zuv_py {

namespace {

// The readings that may write surrogate pairs.
bool unicode_code(int code) {
    return code == CODE_UTF8 || code == CODE_UTF16LE || code == CODE_UTF16BE;
}

// Code units the UTF-16 of a text of n bytes can need.
size_t utf16_room(size_t n) {
    return ZUV_UTF16_BOUND(n) / 2;
}

struct utf16_result {
    int code;
    size_t units;
    zuv_report_ex report;
};

// The text p[0, n) as UTF-16 into `out`, which has utf16_room(n) units.
utf16_result utf16_into(uint16_t *out, const char *p, size_t n, const char *in_name,
                        const zuv_options &o) {
    utf16_result r{0, 0, ZUV_REPORT_EX_INIT};
    size_t len = 0;
    r.code = ZUV_convert_utf16(out, 2 * utf16_room(n), &len, p, n, in_name, &o, &r.report);
    r.units = len / 2;
    return r;
}

// Whether units[0, count) hold a surrogate; the widest unit, into `widest`.
bool scan_units(const uint16_t *units, size_t count, unsigned &widest) {
    unsigned pairs = 0;
    for (size_t i = 0; i < count; ++i) pairs |= unsigned(units[i] - 0xD800u) < 0x800u;
    // Four at a time.
    uint64_t all = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint64_t w;
        std::memcpy(&w, units + i, 8);
        all |= w;
    }
    for (; i < count; ++i) all |= units[i];
    widest = unsigned((all | all >> 16 | all >> 32 | all >> 48) & 0xFFFF);
    return pairs != 0;
}

// Whether a unit of units[0, count) is U+0100 or above: all that the str
// of a legacy text needs to know (its units have no surrogates), which the
// first Japanese character of a text tells.  32 units at a time.
bool any_wide(const uint16_t *units, size_t count) {
    constexpr uint64_t high = 0xFF00FF00FF00FF00u;
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        uint64_t all = 0;
        for (size_t j = 0; j < 32; j += 4) {
            uint64_t w;
            std::memcpy(&w, units + i + j, 8);
            all |= w;
        }
        if (all & high) return true;
    }
    for (; i < count; ++i)
        if (units[i] >= 0x100) return true;
    return false;
}

// decode() of a text without NUL and 0xFF bytes: the units go straight into
// the str's own buffer, which then shrinks to them (or, for a text of
// characters below U+0100, becomes the narrower str CPython requires).
// Null when the text stops at an error or has characters past U+FFFF
// (surrogate pairs, from UTF-8): the general path then runs.
PyObject *decode_direct(const char *p, size_t n, const char *in_name, const zuv_options &o) {
    const size_t room = utf16_room(n);
    PyObject *s = PyUnicode_New(Py_ssize_t(room), 0xFFFF);
    if (!s) throw py::error_already_set();
    auto *units = static_cast<uint16_t *>(PyUnicode_DATA(s));
    advise_huge_pages(units, 2 * room);
    utf16_result r{};
    unsigned widest = 0;
    bool pairs = false;
    run(n, [&] {
        r = utf16_into(units, p, n, in_name, o);
        if (r.code == ZUV_E_UNMAPPED) return;
        if (unicode_code(r.code))
            pairs = scan_units(units, r.units, widest);
        else // the legacy forms give no surrogates
            widest = any_wide(units, r.units) ? 0xFFFF : 0;
    });
    if (r.code == ZUV_E_UNMAPPED || pairs) {
        Py_DECREF(s);
        return nullptr;
    }
    if (widest < 0x100) {
        PyObject *narrow =
            PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, units, Py_ssize_t(r.units));
        Py_DECREF(s);
        if (!narrow) throw py::error_already_set();
        return narrow;
    }
    if (PyUnicode_Resize(&s, Py_ssize_t(r.units)) != 0) throw py::error_already_set();
    return s;
}

// Where decode() of a text failed: bytes [at, end).
struct bad_bytes {
    bool found = false;
    size_t at = 0, end = 0;
};

// The text p[0, n) as UTF-16 units appended to b, piece by piece between
// NUL and 0xFF bytes, each later piece in the reading the first ones
// settled on (a JIS piece starts in ASCII again).  A NUL is U+0000; 0xFF,
// invalid in every one of the encodings, is an error.  Whether UTF-8 gave
// any piece (surrogate pairs come only from UTF-8).
bool decode_pieces(outbuf &b, const char *p, size_t n, const char *in_name, const zuv_options &o,
                   bad_bytes &bad) {
    bool utf8 = false;
    const auto unit = [&b](uint16_t u) { b.put(reinterpret_cast<const char *>(&u), 2); };
    const bool whole = whole_text_name(in_name, p, n, o) != nullptr; // one piece
    for (size_t pos = 0;;) {
        const size_t len = whole ? n : text_end(p + pos, n - pos);
        b.reserve(2 * utf16_room(len));
        const utf16_result r =
            utf16_into(reinterpret_cast<uint16_t *>(b.end()), p + pos, len, in_name, o);
        b.grow(2 * r.units);
        if (r.code == ZUV_E_UNMAPPED) {
            const size_t at = pos + size_t(r.report.first_replaced);
            bad = {true, at, at + size_t(r.report.first_length)};
            return utf8;
        }
        if (unicode_code(r.code)) utf8 = true;
        pos += len;
        if (pos == n) return utf8;
        if (p[pos] == 0) {
            unit(0);
        } else if (o.unmapped == ZUV_UNMAPPED_ERROR) {
            bad = {true, pos, pos + 1};
            return utf8;
        } else if (o.unmapped != ZUV_UNMAPPED_DROP) {
            unit(0xFFFD);
        }
        ++pos;
        in_name = input_for(r.code, in_name);
    }
}

// decode(): the library ends a text at a NUL or 0xFF byte, which a str
// keeps: a text with them goes piece by piece, unless its name reads it
// whole (whole_text_name).
py::object decode_impl(py::handle data, py::handle encoding, const zuv_options &o) {
    const char *in_name = name_arg(encoding.ptr(), false);
    const text in(data);
    const char *p = in.data();
    const size_t n = in.size();
    if (whole_text_name(in_name, p, n, o) || text_end(p, n) == n)
        if (PyObject *s = decode_direct(p, n, in_name, o))
            return py::reinterpret_steal<py::object>(s);
    outbuf b;
    bad_bytes bad;
    bool utf8 = false;
    run(n, [&] { utf8 = decode_pieces(b, p, n, in_name, o, bad); });
    if (bad.found) raise_decode(decode_error(encoding, p, n, bad.at, bad.end));
    // The legacy forms map into the Basic Multilingual Plane: their units are
    // the characters.  UTF-8 and UTF-16 input may have written surrogate
    // pairs.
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

} // namespace

void define_decode(py::module_ &m) {
    m.def(
        "decode",
        [](py::handle data, py::handle encoding, py::handle profile, py::handle errors,
           py::handle extended) {
            return decode_impl(data, encoding, decode_options(profile, errors, extended));
        },
        py::arg("data"), py::arg("encoding") = "AUTO", py::kw_only(), py::arg("profile") = "whatwg",
        py::arg("errors") = "strict", py::arg("extended") = EXTENDED_DEFAULT,
        "The text of data (any bytes-like object) in the encoding, as a str.");
}

} // namespace zuv_py
