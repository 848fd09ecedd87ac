#include "names.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "../base/codes.h"
#include "../base/forms.h"
#include "../convert/utf8_common.h"
#include "zuv.h"

namespace zuv {

// zuv's own names keep their rules wherever they are used: EUC reads as
// AUTO, and SJIS, DEC, JIS8 detect until a line decides.  The labels (the
// WHATWG Encoding Standard's for Shift_JIS, EUC-JP, ISO-2022-JP and UTF-8,
// and the Windows names of CP932) name one encoding exactly.  A label that
// is also an own name in another case ("sjis") is the own name.
constexpr form_name NAME_ROWS[] = {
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
    // ISO-2022-JP (RFC 1468) writes kana full-width: LABEL_RULES.
    {"ISO-2022-JP", "JIS", "JISIBB", int(CODE_JIS), false, false},
    {"csISO2022JP", "JIS", "JISIBB", int(CODE_JIS), false, false},
    {"unicode-1-1-utf-8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    {"unicode11utf8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    {"unicode20utf8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    {"x-unicode20utf8", "UTF-8", "UTF-8", int(CODE_UTF8), false, false},
    // The names iconv takes for the same encodings.  Where iconv's tables
    // differ from the profiles, src/unicode/README.md lists the cells.
    {"UJIS", "EUC", "EUC", int(CODE_EUC), false, false},
    {"EUC-JP-MS", "EUC", "EUC", int(CODE_EUC), false, false},
    {"EUCJP-MS", "EUC", "EUC", int(CODE_EUC), false, false},
    {"eucJP-win", "EUC", "EUC", int(CODE_EUC), false, false},
    {"eucJP-open", "EUC", "EUC", int(CODE_EUC), false, false},
    {"CP51932", "EUC", "EUC", int(CODE_EUC), false, false},
    {"SJIS-WIN", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"SJIS-open", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"IBM-943", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"IBM943", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"CP943C", "SJIS", "SJIS", int(CODE_SJIS), false, false},
    {"ISO2022JP", "JIS", "JISIBB", int(CODE_JIS), false, false},
    {"ISO-2022-JP-1", "JIS", "JISIBB", int(CODE_JIS), false, false},
    // The Windows code pages of ISO-2022-JP, by their kana: full-width
    // (CP50220), after ESC ( I (CP50221), with SO and SI (CP50222).
    {"CP50220", "JIS", "JISIBB", int(CODE_JIS), false, false},
    {"CP50221", "JIS", "JISIBB", int(CODE_JIS), false, false},
    {"CP50222", "JIS", "JISBB", int(CODE_JIS), false, false},
    // ASCII, as reports name 7-bit text: read as EUC-JP's ASCII half, a
    // byte above 0x7F invalid; written from code points, each one above
    // U+007F unmappable.  ANSI_X3.4-1968 is what the C locale calls it.
    {"ASCII", "EUC", "ASCII", int(CODE_EUC), false, false, true},
    {"US-ASCII", "EUC", "ASCII", int(CODE_EUC), false, false, true},
    {"ANSI_X3.4-1968", "EUC", "ASCII", int(CODE_EUC), false, false, true},
    // The name reports give JIS with 8-bit kana.
    {"ISO-2022-JP-JIS8", "JIS8", "JIS8BB", int(CODE_JIS8), false, false},
    // Labels only: the functions with terminators cannot read them.
    {"UTF-16", "UTF-16", "UTF-16", int(CODE_UTF16), false, false},
    {"UTF-16LE", "UTF-16LE", "UTF-16LE", int(CODE_UTF16LE), false, false},
    {"UTF-16BE", "UTF-16BE", "UTF-16BE", int(CODE_UTF16BE), false, false},
    {"UTF16", "UTF-16", "UTF-16", int(CODE_UTF16), false, false},
    {"UTF16LE", "UTF-16LE", "UTF-16LE", int(CODE_UTF16LE), false, false},
    {"UTF16BE", "UTF-16BE", "UTF-16BE", int(CODE_UTF16BE), false, false},
};
static_assert(std::size(NAME_ROWS) == 53);

// The JIS labels that write otherwise than the own form they write as:
// ISO-2022-JP itself (RFC 1468) and the Windows code pages have no JIS X
// 0212, which zuv's JIS forms and ISO-2022-JP-1 take from Unicode
// (utf8_in.h); RFC 1468, ISO-2022-JP-1 and CP50220 have no half-width
// kana and write them full-width.
struct label_rule {
    const char *name;
    bool no_x0212, widen_kana;
};
constexpr label_rule LABEL_RULES[] = {
    {"ISO-2022-JP", true, true},    {"csISO2022JP", true, true}, {"ISO2022JP", true, true},
    {"ISO-2022-JP-1", false, true}, {"CP50220", true, true},     {"CP50221", true, false},
    {"CP50222", true, false},
};
static_assert(std::size(LABEL_RULES) == 7);

namespace {

constexpr bool same(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The registry's row of an own name as the names table writes it; null for
// AUTO, which is no form.
constexpr const form_info *form_named(const char *name) {
    for (const form_info &f : FORMS)
        if (f.name && same(f.name, name)) return &f;
    return nullptr;
}

// An output name of the names table: an own name, or a JIS stem and its
// pair ("JISBB").
constexpr const form_info *output_named(const char *name) {
    if (const form_info *f = form_named(name)) return f;
    for (const form_info &f : FORMS) {
        if (!form_has(f, FORM_PAIR)) continue;
        size_t i = 0;
        while (f.name[i] && f.name[i] == name[i]) ++i;
        if (!f.name[i] && name[i] && name[i + 1] && !name[i + 2]) return &f;
    }
    return nullptr;
}

// The names table and the registry agree: each own name stands for the
// registry's forms (AUTO for none), a label for the form it names exactly;
// the JIS stems are the registry's; every named form has its own name.
constexpr bool names_match_forms() {
    for (const form_name &n : NAME_ROWS) {
        const form_info *in = n.reads_as ? form_named(n.reads_as) : nullptr;
        const form_info *out = n.writes_as ? output_named(n.writes_as) : nullptr;
        if (n.reads_as && !in && !same(n.reads_as, "AUTO")) return false;
        if (in && !form_has(*in, FORM_INPUT) && !n.exact) return false;
        if (n.writes_as && (!out || !form_has(*out, FORM_OUTPUT))) return false;
        if (n.exact && (!in || in->code != n.exact)) return false;
        if (n.pair != (n.own && out && form_has(*out, FORM_PAIR))) return false;
        if (n.own && ((in && form_has(*in, FORM_SIZED)) || (out && form_has(*out, FORM_SIZED))))
            return false;
    }
    for (const form_info &f : FORMS) {
        if (!f.name || !(f.props & (FORM_INPUT | FORM_OUTPUT))) continue;
        bool named = false;
        for (const form_name &n : NAME_ROWS)
            named = named || (n.own != form_has(f, FORM_SIZED) && same(n.name, f.name));
        if (!named) return false;
    }
    return true;
}
static_assert(names_match_forms());
// The outputs the Unicode decoder writes are the registry's Unicode forms.
constexpr bool unicode_outputs_match() {
    for (const form_info &f : FORMS)
        if (form_has(f, FORM_OUTPUT) && unicode_output(f.out) != form_has(f, FORM_UNICODE))
            return false;
    return true;
}
static_assert(unicode_outputs_match());

// The own names come first: the legacy functions look only at them.
constexpr size_t OWN_ROWS = 9;
constexpr bool own_rows_first() {
    for (size_t i = 0; i < std::size(NAME_ROWS); ++i)
        if (NAME_ROWS[i].own != (i < OWN_ROWS)) return false;
    return true;
}
static_assert(own_rows_first());

// Each row's forms in the registry, looked up once, at compile time.
struct row_forms {
    const form_info *reads[std::size(NAME_ROWS)], *writes[std::size(NAME_ROWS)];
};
constexpr row_forms make_row_forms() {
    row_forms r{};
    for (size_t i = 0; i < std::size(NAME_ROWS); ++i) {
        const form_name &n = NAME_ROWS[i];
        r.reads[i] = n.reads_as ? form_named(n.reads_as) : nullptr;
        r.writes[i] = n.writes_as ? output_named(n.writes_as) : nullptr;
    }
    return r;
}
constexpr row_forms ROW_FORMS = make_row_forms();

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The row among the first `rows` whose name is the first n characters of
// `name`, in either case.
const form_name *find(const char *name, size_t n, size_t rows = std::size(NAME_ROWS)) {
    for (size_t r = 0; r < rows; ++r) {
        const char *f = NAME_ROWS[r].name;
        size_t i = 0;
        while (i < n && f[i] && upper(f[i]) == upper(name[i])) ++i;
        if (i == n && !f[i]) return &NAME_ROWS[r];
    }
    return nullptr;
}

// iconv's suffixes after a name: "//TRANSLIT" (replace what the output
// cannot hold) and "//IGNORE" (leave it out), in either case, any number of
// them in any order, TRANSLIT winning; "//" alone asks for nothing.  Where
// they start (the length of the name itself), the mode they ask for
// (UNMAPPED_GETA, UNMAPPED_DROP or -1), and false for any other suffix.
struct name_suffix {
    size_t stem;
    int unmapped = -1;
    bool ok = true;
};
bool suffix_is(const char *s, const char *word, size_t n) {
    size_t i = 0;
    while (i < n && word[i] && upper(s[i]) == word[i]) ++i;
    return i == n && !word[i];
}
name_suffix split_suffix(const char *name) {
    const char *slash = std::strstr(name, "//");
    name_suffix r{slash ? size_t(slash - name) : std::strlen(name)};
    bool translit = false, ignore = false;
    for (const char *s = slash; s && *s;) {
        s += 2;
        const char *next = std::strstr(s, "//");
        const size_t n = next ? size_t(next - s) : std::strlen(s);
        translit = translit || suffix_is(s, "TRANSLIT", n);
        ignore = ignore || suffix_is(s, "IGNORE", n);
        if (n && !suffix_is(s, "TRANSLIT", n) && !suffix_is(s, "IGNORE", n)) r.ok = false;
        s = next;
    }
    r.unmapped = translit ? UNMAPPED_GETA : ignore ? UNMAPPED_DROP : -1;
    return r;
}

// The index of the own name `name` (the legacy functions take only those),
// or -1.
std::ptrdiff_t find_own(const char *name) {
    const form_name *f = find(name, std::strlen(name), OWN_ROWS);
    return f ? f - NAME_ROWS : -1;
}

// Whether the n characters of `name` are a JIS output stem and its pair:
// {B,@,+} then {B,J,H}, in upper case.
bool stem_with_pair(const char *name, size_t n) {
    if (n < 3) return false;
    const form_name *f = find(name, n - 2);
    return f && f->pair && std::strchr("B@+", name[n - 2]) && std::strchr("BJH", name[n - 1]);
}

// The JIS output stem that starts the name, the longest (JIS8 before JIS).
const form_info *jis_stem(const char *name, size_t &n) {
    const form_info *stem = nullptr;
    n = 0;
    for (const form_info &f : FORMS) {
        if (!form_has(f, FORM_PAIR)) continue;
        size_t i = 0;
        while (f.name[i] && upper(name[i]) == f.name[i]) ++i;
        if (!f.name[i] && i > n) stem = &f, n = i;
    }
    return stem;
}

} // namespace

int input_code(const char *name) {
    const std::ptrdiff_t r = name ? find_own(name) : -1;
    const form_info *f = r >= 0 ? ROW_FORMS.reads[r] : nullptr;
    return f && form_has(*f, FORM_INPUT) ? f->code : 0; // AUTO and anything else
}

bool name_known(const char *name, bool output) {
    if (!name) return false;
    const std::ptrdiff_t r = find_own(name);
    if (r >= 0) return output ? NAME_ROWS[r].writes_as : NAME_ROWS[r].reads_as;
    return output && stem_with_pair(name, std::strlen(name));
}

output_choice output_code(const char *name) {
    if (!name) return {OUT_EUC, 0, 0};
    size_t n;
    if (const form_info *stem = jis_stem(name, n))
        return {stem->out, name[n], name[n] ? name[n + 1] : '\0'};
    const std::ptrdiff_t r = find_own(name);
    const form_info *f = r >= 0 ? ROW_FORMS.writes[r] : nullptr;
    return {f ? f->out : OUT_EUC, 0, 0};
}

bool resolve_input(const char *name, resolved_name &r) {
    if (!name) {
        r = {"AUTO"};
        return true;
    }
    // As iconv, suffixes on an input name are taken and change nothing.
    const name_suffix s = split_suffix(name);
    const form_name *f = s.ok ? find(name, s.stem) : nullptr;
    if (!f || !f->reads_as) return false;
    r = {f->reads_as};
    r.exact = f->exact;
    r.seven_bit = f->seven_bit;
    return true;
}

bool resolve_output(const char *name, resolved_name &r) {
    if (!name) {
        r = {"EUC"};
        return true;
    }
    const name_suffix s = split_suffix(name);
    if (!s.ok) return false;
    const size_t n = s.stem;
    if (const form_name *f = find(name, n)) {
        if (!f->writes_as) return false;
        r = {f->writes_as};
        r.unmapped = s.unmapped;
        const form_info *out = ROW_FORMS.writes[f - NAME_ROWS];
        if (out && form_has(*out, FORM_SIZED)) r.out = out->out;
        for (const label_rule &l : LABEL_RULES)
            if (same(f->name, l.name)) r.no_x0212 = l.no_x0212, r.widen_kana = l.widen_kana;
        return true;
    }
    if (!stem_with_pair(name, n)) return false;
    r = {name, name[n - 2], name[n - 1]}; // the engine reads the pair off the name
    r.unmapped = s.unmapped;
    return true;
}

const char *code_name(int code, bool standard) {
    const form_info *f = form_of_result(code);
    return f ? (standard ? f->standard : f->name) : nullptr;
}

} // namespace zuv

using namespace zuv;

extern "C" {

ZUV_API const char *ZUV_CALL ZUV_name_at(size_t i, unsigned *roles) {
    if (i >= std::size(NAME_ROWS)) return nullptr;
    const form_name &f = NAME_ROWS[i];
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
    if (const form_name *f = find(name, split_suffix(name).stem)) {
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
