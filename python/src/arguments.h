// The arguments of the extension's functions, checked and turned into what
// the library takes: encoding names, boolean options, profile and errors.
// Encoding names are the library's: ZUV_name_roles checks them (a name the
// functions with options refuse is a ValueError here, listing ZUV_name_at's),
// and the library is handed them unchanged, labels included, so that a label
// reads exactly its encoding.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "zuv.h"

namespace zuv_py {

namespace py = pybind11;

// Detection with the extended codes by default, as the zuv command has it:
// real text reads best so.  The package takes it from here (zuv.EXTENDED_DEFAULT).
constexpr bool EXTENDED_DEFAULT = true;

// repr() of a value, for messages: a name with a NUL or a lone surrogate
// shows whole.
std::string repr_of(PyObject *o);

// A name as the library takes it, NUL-terminated and alive as long as the
// str (or static).
const char *name_arg(PyObject *o, bool output);

// Whether the output `to` shifts into its kanji set, as the JIS forms do
// (their text must then end shifted back).
bool shifting_output(const char *to);

// Every boolean option takes True, False, 0 or 1 (an int subclass too);
// anything else is a ValueError that names the option.
int flag_arg(PyObject *o, const char *what);

// What `errors` may say, and what it asks of the library.  "replace" is the
// library's own replacement: U+FFFD in UTF-8, the geta mark in the others.
enum class errors_use { convert, decode, encode };

// The options of convert() and the Converter.
zuv_options convert_options(py::handle extended, py::handle no_kana, py::handle substitute,
                            py::handle profile, py::handle errors, py::handle detect_utf8,
                            py::handle strict_mapping);
// The options of decode() and the codecs' decoder.
zuv_options decode_options(py::handle profile, py::handle errors, py::handle extended);
// The options of encode() and the codecs' encoder.
zuv_options encode_options(py::handle profile, py::handle errors, py::handle strict_mapping);
// The options of detection.
zuv_options detect_options(py::handle extended, py::handle detect_utf8);

// The input name that goes on reading a text as `code` once it is known (a
// NUL byte starts a new text for the library), else `name` unchanged.
const char *input_for(int code, const char *name);

// The input name under which the library reads the text at p (n bytes, or
// its first bytes) to its end, NUL and 0xFF included: an exactly named
// one as it is, "UTF-16" for AUTO with UTF-8 detection on a text that
// starts with a UTF-16 byte order mark; null when the library ends the
// text at its first NUL or 0xFF.
const char *whole_text_name(const char *name, const char *p, size_t n, const zuv_options &o);

// The arguments, keywords and options that convert() shares with the
// Converter and the file conversion.
#define ZUV_CONVERT_ARGS                                                                           \
    py::handle extended, py::handle no_kana, py::handle substitute, py::handle profile,            \
        py::handle errors, py::handle detect_utf8, py::handle strict_mapping
#define ZUV_CONVERT_OPTIONS                                                                        \
    convert_options(extended, no_kana, substitute, profile, errors, detect_utf8, strict_mapping)
#define ZUV_CONVERT_KWARGS                                                                         \
    py::kw_only(), py::arg("extended") = EXTENDED_DEFAULT, py::arg("no_kana") = false,             \
                   py::arg("substitute") = false, py::arg("profile") = "whatwg",                   \
                   py::arg("errors") = "replace", py::arg("detect_utf8") = true,                   \
                   py::arg("strict_mapping") = false

} // namespace zuv_py
