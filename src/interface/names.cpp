#include "names.h"

#include <cstring>
#include <iterator>

#include "../base/codes.h"
#include "zuv.h"

namespace zuv {

// zuv's own names keep their rules wherever they are used: EUC reads as
// AUTO, and SJIS, DEC, JIS8 detect until a line decides.  The labels (the
// WHATWG Encoding Standard's for Shift_JIS, EUC-JP, ISO-2022-JP and UTF-8,
// and the Windows names of CP932) name one encoding exactly.  A label that
// is also an own name in another case ("sjis") is the own name.
const form_name FORM_NAMES[] = {
    {"AUTO", "AUTO", nullptr, 0, true, false},
    {"EUC", "AUTO", "EUC", 0, true, false},
    {"SJIS", "SJIS", "SJIS", 0, true, false},
    {"DEC", "DEC", "DEC", 0, true, false},
    {"JIS", "JIS", "JIS", 0, true, true},
    {"JIS8", "JIS8", "JIS8", 0, true, true},
    {"JISI", "JISI", "JISI", 0, true, true},
    {"UTF-8", "UTF-8", "UTF-8", int(CODE_UTF8), true, false},
    {"UTF8", "UTF-8", "UTF-8", int(CODE_UTF8), true, false},
    {"Shift_JIS", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"SHIFT-JIS", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"csShiftJIS", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"MS_Kanji", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"x-sjis", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"CP932", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"MS932", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"Windows-31J", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"EUC-JP", "EUC", "EUC", int(CODE_EUC), false, false},
    {"eucJP", "EUC", "EUC", int(CODE_EUC), false, false},
    {"x-euc-jp", "EUC", "EUC", int(CODE_EUC), false, false},
    {"csEUCPkdFmtJapanese", "EUC", "EUC", int(CODE_EUC), false, false},
    {"ISO-2022-JP", "JIS", "JISBB", int(CODE_JIS), false, false},
    {"csISO2022JP", "JIS", "JISBB", int(CODE_JIS), false, false},
    {"unicode-1-1-utf-8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    {"unicode11utf8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    {"unicode20utf8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    {"x-unicode20utf8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
};
const size_t FORM_NAME_COUNT = std::size(FORM_NAMES);
static_assert(std::size(FORM_NAMES) == 27);

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The row whose name is the first n characters of `name`, in either case.
const form_name *find(const char *name, size_t n) {
    for (const form_name &f : FORM_NAMES) {
        size_t i = 0;
        while (i < n && f.name[i] && upper(f.name[i]) == upper(name[i])) ++i;
        if (i == n && !f.name[i]) return &f;
    }
    return nullptr;
}

} // namespace

bool resolve_input(const char *name, resolved_name &r) {
    if (!name) {
        r = {"AUTO"};
        return true;
    }
    const form_name *f = find(name, std::strlen(name));
    if (!f || !f->reads_as) return false;
    r = {f->reads_as};
    r.exact = f->exact;
    return true;
}

bool resolve_output(const char *name, resolved_name &r) {
    if (!name) {
        r = {"EUC"};
        return true;
    }
    const size_t n = std::strlen(name);
    if (const form_name *f = find(name, n)) {
        if (!f->writes_as) return false;
        r = {f->writes_as};
        return true;
    }
    // A JIS stem and its pair: {B,@,+} then {B,J,H}, in upper case.
    if (n < 3) return false;
    const form_name *f = find(name, n - 2);
    if (!f || !f->pair || !std::strchr("B@+", name[n - 2]) || !std::strchr("BJH", name[n - 1]))
        return false;
    r = {name, name[n - 2], name[n - 1]}; // the engine reads the pair off the name
    return true;
}

const char *code_name(int code, bool standard) {
    switch (code) {
    case CODE_ASCII: return "ASCII";
    case CODE_JIS: return standard ? "ISO-2022-JP" : "JIS";
    case CODE_EUC: return standard ? "EUC-JP" : "EUC";
    case CODE_DEC: return "DEC";
    case CODE_SJIS: return standard ? "SHIFT_JIS" : "SJIS";
    // JIS with 8-bit kana has no registered name; this one says what it is.
    case CODE_JIS8: return standard ? "ISO-2022-JP-JIS8" : "JIS8";
    case CODE_UNKNOWN: return "UNKNOWN";
    case CODE_UTF8: return "UTF-8";
    default: return nullptr;
    }
}

} // namespace zuv

using namespace zuv;

extern "C" {

ZUV_API const char *ZUV_CALL ZUV_name_at(size_t i, unsigned *roles) {
    if (i >= FORM_NAME_COUNT) return nullptr;
    const form_name &f = FORM_NAMES[i];
    if (roles)
        *roles = (f.reads_as ? ZUV_NAME_INPUT : 0u) | (f.writes_as ? ZUV_NAME_OUTPUT : 0u) |
                 (f.exact ? ZUV_NAME_EXACT : 0u) | (f.own ? ZUV_NAME_OWN : 0u) |
                 (f.pair ? ZUV_NAME_PAIR : 0u);
    return f.name;
}

ZUV_API unsigned ZUV_CALL ZUV_name_roles(const char *name) {
    if (!name) return 0;
    resolved_name r;
    unsigned roles = 0;
    if (resolve_input(name, r)) roles |= ZUV_NAME_INPUT | (r.exact ? ZUV_NAME_EXACT : 0u);
    if (resolve_output(name, r)) roles |= ZUV_NAME_OUTPUT;
    if (const form_name *f = find(name, std::strlen(name))) {
        if (f->own) roles |= ZUV_NAME_OWN;
        if (f->pair) roles |= ZUV_NAME_PAIR;
    } else if (roles) {
        roles |= ZUV_NAME_OWN; // a JIS stem with its pair
    }
    return roles;
}

ZUV_API const char *ZUV_CALL ZUV_code_name(int code, int standard) {
    return code_name(code, standard != 0);
}

} // extern "C"
