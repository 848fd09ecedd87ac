// The one table of encoding names: zuv's own and the labels other software
// gives the same encodings, with what each reads and writes as.  The
// functions that take zuv_options, the stream, and through the exported
// lookups the tool, the C++ API and the Python package all read it.
#pragma once

#include <cstddef>

namespace zuv {

struct form_name {
    const char *name;
    const char *reads_as;  // the own input name it stands for; null: not an input name
    const char *writes_as; // the own output name; null: not an output name
    int exact;             // as input, exactly this CODE_ form, no detection; 0: as reads_as
    bool own;              // zuv's own name, not a label
    bool pair;             // a JIS output stem that may take two sequence characters
};

extern const form_name FORM_NAMES[];
extern const size_t FORM_NAME_COUNT;

// How an input or output name is taken: the own name handed to the engine
// and, for input, the exact form (0: the own name's rules).  false for a
// name the table does not hold (null names are AUTO and EUC).
struct resolved_name {
    const char *own;
    char e1 = 0, e2 = 0; // an output name's pair characters, or NUL
    int exact = 0;
};
bool resolve_input(const char *name, resolved_name &r);
bool resolve_output(const char *name, resolved_name &r);

// The names of a result code: zuv's ("EUC") or the standard one ("EUC-JP");
// null for a value that is no result code.
const char *code_name(int code, bool standard);

} // namespace zuv
