// The registry of forms: one row for each form zuv reads or writes, and for
// each result code, with its code, its names, how it is decoded and
// written, and what it holds.  The writer choice (convert/writers.h), the
// names of codes and of own forms (interface/names.cpp) and the docs'
// tables (tests/test_forms.cpp) are checked against it or read from it; a
// new form is one row here and its own writers or decoder.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "codes.h"

namespace zuv {

// Output codes: 0x10 EUC, 0x20 DEC, 0x40 SJIS, 0x02 JIS (SO/SI kana),
// 0x06 JIS with ESC ( I kana, 0x82 JIS with 8-bit kana; outside the legacy
// bits UTF-8 and the UTF-16 forms (their input codes too: UTF-16 a byte
// order mark, then little-endian, as iconv and Python write it on the
// machines they mostly run on, whatever this machine's order: base/codes.h).  Hosts
// whose strings are UTF-16 or UCS-2 ask for the form in the machine's byte
// order (conversion_options::utf16).
constexpr int OUT_EUC = CODE_EUC, OUT_DEC = CODE_DEC, OUT_SJIS = CODE_SJIS, OUT_JIS = CODE_JIS,
              OUT_JISI = CODE_JIS | CODE_JISI, OUT_JIS8 = CODE_JIS | CODE_JIS8;
constexpr int OUT_UTF8 = int(CODE_UTF8), OUT_UTF16LE = int(CODE_UTF16LE),
              OUT_UTF16BE = int(CODE_UTF16BE), OUT_UTF16 = int(CODE_UTF16);
constexpr int OUT_UTF16_HOST = std::endian::native == std::endian::big ? OUT_UTF16BE : OUT_UTF16LE;
// ASCII as output: written from code points, as the Unicode forms are,
// every one above U+007F unmappable.  (CODE_ASCII is 0, no output code.)
constexpr int OUT_ASCII = 0x2000;
static_assert((OUT_ASCII & (CANDIDATES | CODE_UTF8 | CODE_UTF16 | TEXT_ENDS | 0x0F)) == 0);

// The writer family of a legacy output (writers.h), or unicode for the
// outputs the Unicode decoder writes itself.
enum class writer_family : uint8_t { none, euc, dec, sjis, jis_so, jis_esc, jis_8bit, unicode };
// The decoder that reads a form as input: the legacy one (decode_text) or
// the Unicode ones (unicode_decoders.h); none for a result that is no input.
enum class form_decoder : uint8_t { none, legacy, unicode };

// What a form is and holds.
enum form_property : uint16_t {
    FORM_INPUT = 1 << 0,   // its own name reads it (EUC's reads as AUTO)
    FORM_OUTPUT = 1 << 1,  // its own name, if any, writes it
    FORM_RESULT = 1 << 2,  // a result code of detection and conversion
    FORM_ESCAPES = 1 << 3, // escape sequences and shifts (ISO-2022)
    FORM_8BIT = 1 << 4,    // bytes above 0x7F
    FORM_KANA = 1 << 5,    // half-width kana as such (DEC writes them full-width)
    FORM_UNICODE = 1 << 6, // a Unicode form, not a legacy one
    FORM_PAIR = 1 << 7,    // an output name may add two sequence characters
    // NUL and 0xFF are characters in it, never the end of the text: it is
    // read or written only where a length is given, and named by labels,
    // not by own names (the functions with terminators take only those).
    // ASCII's output is one too: only its label writes it.
    FORM_SIZED = 1 << 8,
};

struct form_info {
    const char *name;     // zuv's own name ("SJIS"); null: none
    const char *standard; // the name other software gives a result ("SHIFT_JIS"); null: none
    int code;             // the CODE_ value as input and result; -1: none
    int out;              // the output code; -1: not an output
    writer_family writer;
    form_decoder decoder;
    unsigned props;
};

constexpr unsigned FORM_LEGACY_IO = FORM_INPUT | FORM_OUTPUT | FORM_RESULT;

// In the order of the own names of the names table (names.cpp).
constexpr form_info FORMS[] = {
    {"EUC", "EUC-JP", int(CODE_EUC), OUT_EUC, writer_family::euc, form_decoder::legacy,
     FORM_OUTPUT | FORM_RESULT | FORM_8BIT | FORM_KANA},
    {"SJIS", "SHIFT_JIS", int(CODE_SJIS), OUT_SJIS, writer_family::sjis, form_decoder::legacy,
     FORM_LEGACY_IO | FORM_8BIT | FORM_KANA},
    {"DEC", "DEC", int(CODE_DEC), OUT_DEC, writer_family::dec, form_decoder::legacy,
     FORM_LEGACY_IO | FORM_8BIT},
    {"JIS", "ISO-2022-JP", int(CODE_JIS), OUT_JIS, writer_family::jis_so, form_decoder::legacy,
     FORM_LEGACY_IO | FORM_ESCAPES | FORM_KANA | FORM_PAIR},
    // JIS with 8-bit kana has no registered name; this one says what it is.
    {"JIS8", "ISO-2022-JP-JIS8", int(CODE_JIS8), OUT_JIS8, writer_family::jis_8bit,
     form_decoder::legacy, FORM_LEGACY_IO | FORM_ESCAPES | FORM_8BIT | FORM_KANA | FORM_PAIR},
    // Read as JIS; never a result.
    {"JISI", nullptr, int(CODE_JISI), OUT_JISI, writer_family::jis_esc, form_decoder::legacy,
     FORM_INPUT | FORM_OUTPUT | FORM_ESCAPES | FORM_KANA | FORM_PAIR},
    {"UTF-8", "UTF-8", int(CODE_UTF8), OUT_UTF8, writer_family::unicode, form_decoder::unicode,
     FORM_LEGACY_IO | FORM_8BIT | FORM_KANA | FORM_UNICODE},
    {"UTF-16LE", "UTF-16LE", int(CODE_UTF16LE), OUT_UTF16LE, writer_family::unicode,
     form_decoder::unicode, FORM_LEGACY_IO | FORM_8BIT | FORM_KANA | FORM_UNICODE | FORM_SIZED},
    {"UTF-16BE", "UTF-16BE", int(CODE_UTF16BE), OUT_UTF16BE, writer_family::unicode,
     form_decoder::unicode, FORM_LEGACY_IO | FORM_8BIT | FORM_KANA | FORM_UNICODE | FORM_SIZED},
    // Read in the order of its byte order mark, little-endian without one;
    // never a result.
    {"UTF-16", nullptr, int(CODE_UTF16), OUT_UTF16, writer_family::unicode, form_decoder::unicode,
     FORM_INPUT | FORM_OUTPUT | FORM_8BIT | FORM_KANA | FORM_UNICODE | FORM_SIZED},
    // As input a label reads ASCII as EUC-JP's 7-bit half (names.cpp); as
    // output every code point above U+007F is unmappable.
    {"ASCII", "ASCII", int(CODE_ASCII), OUT_ASCII, writer_family::unicode, form_decoder::none,
     FORM_RESULT | FORM_OUTPUT | FORM_UNICODE | FORM_SIZED},
    {"UNKNOWN", "UNKNOWN", int(CODE_UNKNOWN), -1, writer_family::none, form_decoder::none,
     FORM_RESULT},
};
static_assert(std::size(FORMS) == 12);

constexpr bool form_has(const form_info &f, unsigned props) {
    return (f.props & props) == props;
}

// The row of a CODE_ value, of a result code, or of an output code; null
// where there is none.
constexpr const form_info *form_of_code(int code) {
    for (const form_info &f : FORMS)
        if (f.code >= 0 && f.code == code) return &f;
    return nullptr;
}
// Whether the form of a CODE_ value has all of props.
constexpr bool code_has(int code, unsigned props) {
    const form_info *f = form_of_code(code);
    return f && form_has(*f, props);
}
constexpr const form_info *form_of_result(int code) {
    for (const form_info &f : FORMS)
        if (form_has(f, FORM_RESULT) && f.code == code) return &f;
    return nullptr;
}
constexpr const form_info *form_of_output(int out) {
    for (const form_info &f : FORMS)
        if (form_has(f, FORM_OUTPUT) && f.out == out) return &f;
    return nullptr;
}

constexpr bool output_has(int out, unsigned props) {
    const form_info *f = form_of_output(out);
    return f && form_has(*f, props);
}

// Each row is consistent: an output has a writer and a name unless it is
// Unicode, an input a decoder, a result a standard name; codes are unique.
constexpr bool forms_consistent() {
    for (size_t i = 0; i < std::size(FORMS); ++i) {
        const form_info &f = FORMS[i];
        if (form_has(f, FORM_OUTPUT) != (f.out >= 0)) return false;
        if (form_has(f, FORM_OUTPUT) && f.writer == writer_family::none) return false;
        if (form_has(f, FORM_OUTPUT) && !f.name && !form_has(f, FORM_UNICODE)) return false;
        if (form_has(f, FORM_INPUT) && (f.decoder == form_decoder::none || !f.name)) return false;
        if (form_has(f, FORM_RESULT) && (!f.standard || !f.name)) return false;
        if ((f.writer == writer_family::unicode) != form_has(f, FORM_UNICODE)) return false;
        if (form_has(f, FORM_PAIR) && !form_has(f, FORM_ESCAPES | FORM_OUTPUT)) return false;
        if (form_has(f, FORM_SIZED) && !form_has(f, FORM_UNICODE)) return false;
        for (size_t j = 0; j < i; ++j) {
            if (f.out >= 0 && FORMS[j].out == f.out) return false;
            if (f.code >= 0 && FORMS[j].code == f.code) return false;
        }
    }
    return true;
}
static_assert(forms_consistent());

} // namespace zuv
