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
    // Read as `exact` but every byte above 0x7F invalid: ASCII.
    bool seven_bit = false;
};

// How an input or output name is taken: the own name handed to the engine
// and, for input, the exact form (0: the own name's rules).  A name may end
// in iconv's suffixes, //TRANSLIT and //IGNORE, which on an output name
// choose a replacement or dropping and on an input name nothing.  false for a
// name the table does not hold (null names are AUTO and EUC).
struct resolved_name {
    const char *own;
    char e1 = 0, e2 = 0; // an output name's pair characters, or NUL
    int exact = 0;
    bool seven_bit = false; // as input, ASCII: a byte above 0x7F is invalid
    // An output name's iconv suffix: the unmapped_mode it asks for, or -1.
    int unmapped = -1;
    int out = 0; // an output that only these functions write (FORM_SIZED): its code
    // A JIS label's own rules: no JIS X 0212 from Unicode (RFC 1468 and
    // the Windows code pages), half-width kana written full-width.
    bool no_x0212 = false, widen_kana = false;
};
bool resolve_input(const char *name, resolved_name &r);
bool resolve_output(const char *name, resolved_name &r);

// What the engine takes a name as, for every function, the legacy ones
// too: an own name's form (input_code: its CODE_ value, 0 for AUTO and any
// other name), the output code of an own name or of a name that begins with
// a JIS stem (with the two characters after the stem, or NUL), EUC for any
// other; and whether the name is one of those exactly (an own name, or a
// JIS output stem with a valid pair).
int input_code(const char *name);
struct output_choice {
    int code;
    char e1, e2; // the characters that choose the JIS sequences, or NUL
};
output_choice output_code(const char *name);
bool name_known(const char *name, bool output);

// The names of a result code: zuv's ("EUC") or the standard one ("EUC-JP");
// null for a value that is no result code.
const char *code_name(int code, bool standard);

} // namespace zuv
