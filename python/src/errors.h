// The exceptions the extension raises: zuv.ConversionError, Python's
// UnicodeDecodeError and UnicodeEncodeError, OSError, and what is left of
// the library's result codes.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "zuv.h"

namespace zuv_py {

namespace py = pybind11;

// What a stopped conversion says of the bytes it stopped at, by the kind
// its report gives (ZUV_REPLACED_).
inline const char *stopped_at(int first_kind) {
    return first_kind == ZUV_REPLACED_UNMAPPABLE ? "a character the output cannot hold"
                                                 : "invalid input sequence";
}

// Makes zuv.ConversionError (a ValueError), once, at import.
py::handle make_conversion_error();

// zuv.ConversionError at the input bytes [start, end).
[[noreturn]] void raise_conversion(const std::string &what, unsigned long long start,
                                   unsigned long long end);

// A result code no caller expects: a MemoryError for -1, else a RuntimeError.
[[noreturn]] void raise_code(int code);

// OSError of errno value `err`, on the file `name`.
[[noreturn]] void raise_os(int err, py::handle name);

// UnicodeDecodeError of `encoding` at the bytes [start, end) of p[0, n),
// made (attributes may be added) and then raised.
py::object decode_error(py::handle encoding, const char *p, size_t n, size_t start, size_t end);
[[noreturn]] void raise_decode(const py::object &e);

// UnicodeEncodeError of `encoding` at the characters [start, end) of s.
[[noreturn]] void raise_encode(py::handle encoding, py::handle s, size_t start, size_t end,
                               const char *why);

} // namespace zuv_py
