/*
 * Turns Python arguments into plain C values before any conversion starts, and raises the Python
 * exception itself when one is wrong. The four functions that build a zuv_options start from
 * ZUV_OPTIONS_DEFAULT and overwrite only the fields their caller passes, through flag_arg,
 * profile_arg and errors_arg. Names and string views are not copied: they point into the UTF-8
 * that the Python str caches, so that str must outlive them. The argument checks need the GIL, but
 * whole_text_name and input_for also run inside the decoder's run(), where it may be released, so
 * they must not touch Python objects.
 */
#include "arguments.h"

#include <cstring>
#include <string_view>

namespace zuv_py {

namespace {

// ASCII letters only, whatever the locale; other bytes pass unchanged.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Only `name` is folded, so `stem` must be given in upper case: "Jis" matches "JIS", but nothing
// with a letter matches "jis".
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
    // The list ends at the first null name; `roles` is refilled for each entry.
    for (size_t i = 0; const char *n = ZUV_name_at(i, &roles); ++i) {
        if (!(roles & want)) continue;
        (s.empty() ? s : s += ", ") += n;
        // A pair name goes into both lists, since it is valid without the added characters too.
        if (output && (roles & ZUV_NAME_PAIR)) (stems.empty() ? stems : stems += ", ") += n;
    }
    s += " (letter case ignored";
    if (!stems.empty()) s += "; " + stems + " may add a pair of sequence characters, as JISBB";
    return s + ")";
}

// The UTF-8 of a str argument; false (no exception) when it has none, as a
// str with a lone surrogate, which is then no valid value.
bool utf8_arg(PyObject *o, std::string_view &v) {
    Py_ssize_t n = 0;
    const char *s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) {
        // The failed call leaves an exception set; it must go, as the callers carry on and raise
        // their own error.
        PyErr_Clear();
        return false;
    }
    v = {s, size_t(n)};
    return true;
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

// The empty view that str_arg gives for a lone surrogate fails both length checks and ends in the
// ValueError.
int profile_arg(PyObject *o) {
    const std::string_view v = str_arg(o, "profile");
    if (same_name(v, "WHATWG")) return ZUV_PROFILE_WHATWG;
    if (same_name(v, "JIS")) return ZUV_PROFILE_JIS;
    throw py::value_error("profile must be 'whatwg' or 'jis', not " + repr_of(o));
}

// Compared exactly, unlike the profile: "Strict" is refused.
int errors_arg(PyObject *o, errors_use use) {
    const std::string_view v = str_arg(o, "errors");
    if (v == "strict") return ZUV_UNMAPPED_ERROR;
    if (v == "replace") return ZUV_UNMAPPED_GETA;
    if (v == "ignore") return ZUV_UNMAPPED_DROP;
    if (use != errors_use::decode) {
        if (v == "question") return ZUV_UNMAPPED_QUESTION;
        if (v == "ncr" || v == "xmlcharrefreplace") return ZUV_UNMAPPED_NCR;
        // The same code as "replace", but a spelling that only convert takes; encode refuses it.
        if (use == errors_use::convert && v == "geta") return ZUV_UNMAPPED_GETA;
    }
    const char *valid = use == errors_use::decode ? "'strict', 'replace', 'ignore'"
                        : use == errors_use::encode
                            ? "'strict', 'replace', 'ignore', 'question', 'ncr'"
                            : "'replace', 'strict', 'ignore', 'question', 'ncr', 'geta'";
    throw py::value_error("errors must be one of " + std::string(valid) + ", not " + repr_of(o));
}

} // namespace

std::string repr_of(PyObject *o) {
    PyObject *r = PyObject_Repr(o);
    if (!r) throw py::error_already_set();
    // Owns the new reference, so it is released on the throw below as well.
    const py::object keep = py::reinterpret_steal<py::object>(r);
    Py_ssize_t n = 0;
    const char *s = PyUnicode_AsUTF8AndSize(r, &n); // ASCII-safe: repr escapes surrogates
    if (!s) throw py::error_already_set();
    return std::string(s, size_t(n));
}

// A name with a NUL in it is none: the library would read only its
// beginning.
const char *name_arg(PyObject *o, bool output) {
    if (!PyUnicode_Check(o))
        throw py::type_error(std::string(output ? "to" : "frm") + " must be a str, not " +
                             Py_TYPE(o)->tp_name);
    std::string_view v;
    // The NUL test must come before ZUV_name_roles, which gets a bare pointer and no length:
    // "UTF-8\0x" would otherwise pass as "UTF-8".
    if (utf8_arg(o, v) && v.find('\0') == std::string_view::npos &&
        (ZUV_name_roles(v.data()) & (output ? ZUV_NAME_OUTPUT : ZUV_NAME_INPUT)))
        return v.data(); // the str's own UTF-8, NUL-terminated
    throw py::value_error(std::string("unknown ") + (output ? "output" : "input") +
                          " encoding name: " + repr_of(o) + "; valid: " + valid_names(output));
}

// The library's own answer, from how it writes one kanji.
bool shifting_output(const char *to) {
    // Room for one character with its shift sequences; a conversion that fails counts as not
    // shifting.
    char out[32];
    size_t len = 0;
    const zuv_options o = ZUV_OPTIONS_DEFAULT;
    if (ZUV_convert_opt(out, sizeof out, &len, to, "\xE4\xBA\x9C", 3, "UTF-8", &o, nullptr) < 0)
        return false;
    // Looks for ESC or SO, and only in the `len` bytes written, as the rest of `out` is
    // uninitialised.
    return std::memchr(out, 0x1B, len) || std::memchr(out, 0x0E, len);
}

int flag_arg(PyObject *o, const char *what) {
    if (o == Py_True) return 1;
    if (o == Py_False) return 0;
    if (PyLong_Check(o)) {
        int overflow = 0;
        const long v = PyLong_AsLongAndOverflow(o, &overflow);
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        // A huge int such as 2**100 gives -1 with `overflow` set and no exception, so it reaches
        // the ValueError below, as a plain -1 or 2 does.
        if (!overflow && (v == 0 || v == 1)) return int(v);
    }
    throw py::value_error(std::string(what) + " must be True or False (or 1 or 0), not " +
                          repr_of(o));
}

zuv_options convert_options(py::handle extended, py::handle no_kana, py::handle substitute,
                            py::handle profile, py::handle errors, py::handle detect_utf8,
                            py::handle strict_mapping) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = flag_arg(extended.ptr(), "extended");
    o.no_kana = flag_arg(no_kana.ptr(), "no_kana");
    o.substitute = flag_arg(substitute.ptr(), "substitute");
    o.profile = profile_arg(profile.ptr());
    o.unmapped = errors_arg(errors.ptr(), errors_use::convert);
    o.detect_utf8 = flag_arg(detect_utf8.ptr(), "detect_utf8");
    // Must follow the assignment of o.profile, which would wipe the added bit.
    if (flag_arg(strict_mapping.ptr(), "strict_mapping")) o.profile |= ZUV_PROFILE_STRICT;
    return o;
}

// The fields without a parameter here, such as detect_utf8, keep the library's defaults.
zuv_options decode_options(py::handle profile, py::handle errors, py::handle extended) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = flag_arg(extended.ptr(), "extended");
    o.profile = profile_arg(profile.ptr());
    o.unmapped = errors_arg(errors.ptr(), errors_use::decode);
    return o;
}

zuv_options encode_options(py::handle profile, py::handle errors, py::handle strict_mapping) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.profile = profile_arg(profile.ptr());
    if (flag_arg(strict_mapping.ptr(), "strict_mapping")) o.profile |= ZUV_PROFILE_STRICT;
    o.unmapped = errors_arg(errors.ptr(), errors_use::encode);
    return o;
}

zuv_options detect_options(py::handle extended, py::handle detect_utf8) {
    zuv_options o = ZUV_OPTIONS_DEFAULT;
    o.extended = flag_arg(extended.ptr(), "extended");
    o.detect_utf8 = flag_arg(detect_utf8.ptr(), "detect_utf8");
    return o;
}

const char *whole_text_name(const char *name, const char *p, size_t n, const zuv_options &o) {
    if (ZUV_name_roles(name) & ZUV_NAME_EXACT) return name;
    // Folds the case of `name` against an upper-case `own`. Both must end together: "euc" matches
    // "EUC", while "EUC-JP" stops at the "-" and does not.
    const auto is = [name](const char *own) {
        size_t i = 0;
        while (name[i] && own[i] && (name[i] == own[i] || name[i] == own[i] + 'a' - 'A')) ++i;
        return !name[i] && !own[i];
    };
    // AUTO, and EUC, which reads as AUTO, take a byte order mark.
    const bool mark =
        n >= 2 && ((p[0] == '\xFF' && p[1] == '\xFE') || (p[0] == '\xFE' && p[1] == '\xFF'));
    // With fewer than two bytes `mark` is false and p is not read.
    return mark && o.detect_utf8 && (is("AUTO") || is("EUC")) ? "UTF-16" : nullptr;
}

// A name that reads one encoding exactly keeps it, and so does AUTO's
// EUC-JP: zuv's own name EUC reads as AUTO.
const char *input_for(int code, const char *name) {
    if (ZUV_name_roles(name) & ZUV_NAME_EXACT) return name;
    // These codes settle nothing that the name should be narrowed to, so the next piece is read
    // under the same name.
    if (code == CODE_ASCII || code == CODE_EUC || code == CODE_UNKNOWN) return name;
    // Any other code pins the following pieces to the encoding found in this one; a code without a
    // name leaves `name` as it was.
    const char *own = ZUV_code_name(code, 0);
    return own ? own : name;
}

} // namespace zuv_py
