// The parts of the module, each defined by the file of its concern.
#pragma once

#include <pybind11/pybind11.h>

namespace zuv_py {

namespace py = pybind11;

void define_conversions(py::module_ &m); // convert.cpp: convert, convert_result, encode
void define_decode(py::module_ &m);      // decode.cpp: decode
void define_codecs(py::module_ &m);      // codecs.cpp: Converter, _Decoder
void define_files(py::module_ &m);       // files.cpp: _convert_fd, _check_fd

} // namespace zuv_py
