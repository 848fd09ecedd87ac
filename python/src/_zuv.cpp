// The zuv extension module: the C interface of zuv.h for Python.
//
// Every text argument is taken through the buffer protocol and read in place
// (bytes, bytearray, memoryview, mmap, ...).  Work on a text longer than
// GIL_FREE_MIN bytes runs with the GIL released, so threads convert in
// parallel.  The files of the module, by concern: buffers (texts, outputs,
// the GIL), arguments, errors, convert (bytes and str to bytes), decode
// (bytes to str), codecs (the incremental forms) and files (by descriptor);
// this one holds the names and the detection, and puts the module together.
// Errors are reported where the library's report puts them.
#include <iterator>
#include <string>

#include "arguments.h"
#include "buffers.h"
#include "errors.h"
#include "module.h"

namespace zuv_py {

namespace {

// The result codes, which the library names (ZUV_code_name).
constexpr struct {
    const char *attr;
    int code;
} result_codes[] = {
    {"CODE_ASCII", CODE_ASCII},     {"CODE_JIS", CODE_JIS},   {"CODE_EUC", CODE_EUC},
    {"CODE_DEC", CODE_DEC},         {"CODE_SJIS", CODE_SJIS}, {"CODE_JIS8", CODE_JIS8},
    {"CODE_UNKNOWN", CODE_UNKNOWN}, {"CODE_UTF8", CODE_UTF8}, {"CODE_UTF16LE", CODE_UTF16LE},
    {"CODE_UTF16BE", CODE_UTF16BE},
};

// zuv's name of a result code, or with `standard` the one other software
// uses; a ValueError for any other value.
const char *code_name_of(int code, bool standard) {
    const char *name = ZUV_code_name(code, standard);
    if (!name) throw py::value_error("not a result code: " + std::to_string(code));
    return name;
}

int detect_impl(py::handle data, const zuv_options &o) {
    const text in(data);
    int code = 0;
    run(in.size(), [&] { code = ZUV_detect_opt(in.data(), in.size(), &o); });
    return code;
}

void define_detection(py::module_ &m) {
    // The names are made once (and kept for the life of the process):
    // detect() returns them without allocating.
    static PyObject *standard[std::size(result_codes)];
    for (size_t i = 0; i < std::size(result_codes); ++i) {
        standard[i] = PyUnicode_InternFromString(code_name_of(result_codes[i].code, true));
        if (!standard[i]) throw py::error_already_set();
    }
    m.def(
        "detect_code",
        [](py::handle data, py::handle extended, py::handle detect_utf8) {
            return detect_impl(data, detect_options(extended, detect_utf8));
        },
        py::arg("data"), py::kw_only(), py::arg("extended") = EXTENDED_DEFAULT,
        py::arg("detect_utf8") = true, "The CODE_ value of the encoding data is taken to be in.");
    m.def(
        "detect",
        [](py::handle data, py::handle extended, py::handle detect_utf8) -> py::object {
            const int code = detect_impl(data, detect_options(extended, detect_utf8));
            for (size_t i = 0; i < std::size(result_codes); ++i)
                if (result_codes[i].code == code)
                    return py::reinterpret_borrow<py::object>(standard[i]);
            raise_code(code);
        },
        py::arg("data"), py::kw_only(), py::arg("extended") = EXTENDED_DEFAULT,
        py::arg("detect_utf8") = true, "The standard name of the encoding data is taken to be in.");
}

void define_names(py::module_ &m) {
    m.def(
        "code_name", [](int code) { return std::string(code_name_of(code, false)); },
        py::arg("code"), "zuv's name of a result code: 'EUC', 'SJIS', ..., 'UTF-8'.");
    m.def(
        "standard_name", [](int code) { return std::string(code_name_of(code, true)); },
        py::arg("code"), "The standard name of a result code, as detect() gives it.");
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
}

} // namespace

} // namespace zuv_py

PYBIND11_MODULE(_zuv, m) {
    using namespace zuv_py;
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
    m.attr("ConversionError") = make_conversion_error();

    define_conversions(m);
    define_decode(m);
    define_detection(m);
    define_names(m);
    define_codecs(m);
    define_files(m);
}
