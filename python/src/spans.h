// Where an error of a stopped conversion ends: the bytes the library
// replaces together from its first replacement, asked of the library itself.
#pragma once

#include <cstddef>

#include "zuv.h"

namespace zuv_py {

// The result code the text has when read with replacements: the reading
// in which a stopped conversion found its error.  Called with the GIL
// released or held, as the caller runs.
int reading_of(const char *to, const char *p, size_t n, const char *frm, zuv_options o);

// The bytes from `at` that the conversion of p[0, n) from `frm` to `to`
// replaces together, `at` being its first replacement and `reading` the
// text's result code.
size_t error_span(const char *to, const char *p, size_t n, size_t at, const char *frm, int reading,
                  zuv_options o);

} // namespace zuv_py
