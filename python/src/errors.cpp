/*
 * Turns failures into Python exceptions: the raisers that build a Python error set it as the
 * thread's current one and then throw py::error_already_set, which picks it up and carries it
 * through C++ frames. The exception class made at import is shared state, so make_conversion_error
 * must run before raise_conversion.
 */
#include "errors.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace zuv_py {

namespace {

// Holds the reference from creation and is never released; callers get a borrowed handle.
PyObject *conversion_error = nullptr;

} // namespace

py::handle make_conversion_error() {
    conversion_error = PyErr_NewExceptionWithDoc(
        "zuv.ConversionError",
        "errors='strict' met invalid input or a character without a form in the output; "
        "start and end: its byte offsets in the input.",
        PyExc_ValueError, nullptr);
    if (!conversion_error) throw py::error_already_set();
    return conversion_error;
}

void raise_conversion(const std::string &what, unsigned long long start, unsigned long long end) {
    // "invalid input sequence" with 5 and 7 gives "invalid input sequence at byte 5", start 5, end
    // 7.
    const std::string msg = what + " at byte " + std::to_string(start);
    PyObject *e = PyObject_CallFunction(conversion_error, "s", msg.c_str());
    if (!e) throw py::error_already_set();
    py::object keep = py::reinterpret_steal<py::object>(e);
    keep.attr("start") = start;
    keep.attr("end") = end;
    // Takes its own reference, so `keep` may drop its one while the stack unwinds.
    PyErr_SetObject(conversion_error, e);
    throw py::error_already_set();
}

void raise_code(int code) {
    // Plain C++ exceptions, with no Python call here; pybind11 translates them at the binding
    // boundary.
    if (code == -1) throw std::bad_alloc();
    throw std::runtime_error("zuv: unexpected result " + std::to_string(code));
}

void raise_os(int err, py::handle name) {
    // The next call reads errno, which may have changed since the failure was saved in `err`.
    errno = err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name.ptr());
    throw py::error_already_set();
}

py::object decode_error(py::handle encoding, const char *p, size_t n, size_t start, size_t end) {
    PyObject *e = PyUnicodeDecodeError_Create(PyUnicode_AsUTF8(encoding.ptr()), p, Py_ssize_t(n),
                                              Py_ssize_t(start), Py_ssize_t(end),
                                              "invalid or unmapped sequence");
    if (!e) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(e);
}

void raise_decode(const py::object &e) {
    PyErr_SetObject(PyExc_UnicodeDecodeError, e.ptr());
    throw py::error_already_set();
}

void raise_encode(py::handle encoding, py::handle s, size_t start, size_t end, const char *why) {
    // "n" reads a Py_ssize_t from the variable arguments, hence the casts.
    PyObject *e = PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnns", encoding.ptr(), s.ptr(),
                                        Py_ssize_t(start), Py_ssize_t(end), why);
    if (!e) throw py::error_already_set();
    PyErr_SetObject(PyExc_UnicodeEncodeError, e);
    Py_DECREF(e);
    throw py::error_already_set();
}

} // namespace zuv_py
