// The conversion, or the check, of one text.  The library's streaming
// engine is reached from pipeline.cpp alone.
#pragma once

#include <string_view>

#include "files.h"
#include "options.h"

// What a text came to.
struct report {
    std::string_view encoding; // the encoding it was taken to be in
    bool ended = false;        // a NUL or 0xFF ended it before its end
};

// Converts the text `src` onto `out` as `o` says.  Messages on what failed
// are printed; the report is not.
status convert_text(source &src, sink &out, const options &o, report &r);
// Tells the encoding of the text `src`.
status check_text(source &src, bool extended, report &r);
