// The conversion, or the check, of one text.  The library's streaming
// engine is reached from pipeline.cpp alone.
#pragma once

#include <string>
#include <string_view>

#include "files.h"
#include "options.h"

// What a text came to.
struct report {
    int code = -1;      // the result code of the text, when it was read
    bool ended = false; // it was not converted to its end (a NUL, 0xFF or a stop)
    // Characters replaced (a check: the invalid sequences of its reading).
    unsigned long long replaced = 0, first_replaced = 0;
    unsigned long long unwritable = 0; // characters Shift_JIS output lost (FC FC)
};

// Converts the text `src` onto `out` as `o` says.  Messages on what failed
// are printed; the report is not.
status convert_text(source &src, sink &out, const options &o, report &r);
// Tells the encoding of the text `src`: the one a conversion with the
// options would take, or with quick_check the library's check.
status check_text(source &src, const options &o, report &r);
