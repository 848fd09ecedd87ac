// The legacy rows: ZUV_filter for the pairs between EUC-JP, Shift_JIS, JIS
// and DEC Kanji, and ZUV_check, with iconv of the same pair and memcpy of
// the same input as references.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "compare.h"
#include "jobs.h"
#include "references.h"
#include "rows.h"

namespace zuv_bench {

namespace {

// What one conversion pair is, for zuv and for iconv.
struct pair_def {
    const char *label;       // EUC>SJIS
    const char *source;      // input file encoding for dense and ascii
    const char *kana_source; // ... and for kana
    const char *explicit_in; // zuv's input name other than AUTO, or null
    const char *out_name;    // zuv's output name
    const char *target;      // corpus encoding of the output, or null
    const char *iconv_from;  // null: no iconv reference
    const char *iconv_to;
    int expected_code; // ZUV_filter's result for this input
    bool kana_only;
    // iconv reads Shift_JIS 5C/7E as yen sign and overline and writes them
    // in JIS-Roman (ESC ( J); zuv keeps them ASCII.
    bool roman = false;
};

// JIS output is asked for as "JISBB" (ESC $ B / ESC ( B), which is what
// iconv's ISO-2022-JP writes.  The corpus's ISO-2022-JP files mix in
// ESC $ @ / ESC ( J documents, so they are not the expected JIS output.
const pair_def pairs[] = {
    {"EUC>SJIS", "EUC-JP", "EUC-JP", nullptr, "SJIS", "SHIFT_JIS", "EUC-JP", "SHIFT_JIS", CODE_EUC,
     false},
    {"SJIS>EUC", "SHIFT_JIS", "SHIFT_JIS", "SJIS", "EUC", "EUC-JP", "SHIFT_JIS", "EUC-JP",
     CODE_SJIS, false},
    {"EUC>JIS", "EUC-JP", "EUC-JP", nullptr, "JISBB", nullptr, "EUC-JP", "ISO-2022-JP", CODE_EUC,
     false},
    {"JIS>EUC", "ISO-2022-JP", "JIS7-SOSI", "JIS", "EUC", "EUC-JP", "ISO-2022-JP", "EUC-JP",
     CODE_JIS, false},
    {"SJIS>JIS", "SHIFT_JIS", "SHIFT_JIS", "SJIS", "JISBB", nullptr, "SHIFT_JIS", "ISO-2022-JP",
     CODE_SJIS, false, true},
    {"EUC>DEC", "EUC-JP", "EUC-JP", nullptr, "DEC", nullptr, nullptr, nullptr, CODE_EUC, true},
    {"JIS8>SJIS", "JIS8", "JIS8", "JIS8", "SJIS", "SHIFT_JIS", nullptr, nullptr, CODE_JIS8, true},
};
static_assert(std::size(pairs) == 7);
const char *const kinds[] = {"dense", "ascii", "kana"};
static_assert(std::size(kinds) == 3);

// ZUV_check's inputs (the dense and ascii files) and the code of each.
struct check_def {
    const char *encoding;
    int code;
};
const check_def checks[] = {
    {"EUC-JP", CODE_EUC}, {"SHIFT_JIS", CODE_SJIS}, {"ISO-2022-JP", CODE_JIS}};
static_assert(std::size(checks) == 3);
const char *const check_kinds[] = {"dense", "ascii"};
static_assert(std::size(check_kinds) == 2);

bool is_kana(const char *kind) {
    return std::strcmp(kind, "kana") == 0;
}

// The encoding of the pair's input of this kind, or null when the pair does
// not run on it.
const char *source_of(const pair_def &p, const char *kind) {
    if (!is_kana(kind)) return p.kana_only ? nullptr : p.source;
    return p.kana_source;
}

// iconv references that do other work than zuv: pair/kind.
std::set<std::string> bad_refs;

std::string zuv_output(const text &in, const char *out_name, const char *in_name, int *code) {
    char *out = reinterpret_cast<char *>(out_buf.p.get());
    *code = ZUV_filter(out, out_name, in.c_str(), in_name, 0, 0, 0);
    return std::string(out);
}

// Rewrites iconv's ISO-2022-JP output as if the JIS-Roman set were ASCII:
// each ESC ( J becomes ESC ( B (or goes, when the text is in ASCII already)
// and an ESC ( B that then changes nothing goes too.  iconv enters JIS-Roman
// only for the yen sign and overline, which it read from Shift_JIS 5C/7E, so
// this undoes exactly that reading.  Returns the number of ESC ( J rewritten.
size_t roman_as_ascii(std::string &s) {
    std::string r;
    r.reserve(s.size());
    size_t count = 0;
    bool ascii = true; // after the rewriting
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1B' && i + 2 < s.size()) {
            const char a = s[i + 1], b = s[i + 2];
            if (a == '(' && (b == 'J' || b == 'B')) {
                count += b == 'J';
                if (!ascii) r += "\x1B(B";
                ascii = true;
                i += 2;
                continue;
            }
            if (a == '$') ascii = false;
        }
        r += s[i];
    }
    s.swap(r);
    return count;
}

// zuv's output against iconv's, which must be equal on dense and ascii text;
// on kana text iconv either stops (no half-width kana in its ISO-2022-JP) or
// does other work, and is then no reference.  Appends to the line's note.
bool compare_iconv(const pair_def &p, const char *kind, const text &in, const std::string &zuv,
                   std::string &note) {
    const std::string what = std::string(p.label) + " " + kind;
    const bool kana = is_kana(kind);
    iconv_ref ic;
    if (!ic.open(p.iconv_from, p.iconv_to)) {
        note = std::string(", no iconv ") + p.iconv_from + " -> " + p.iconv_to;
        return kana;
    }
    size_t at = 0;
    const long n = ic.run(in, &at);
    if (n < 0) {
        char b[160];
        std::snprintf(b, sizeof b, ", iconv %s -> %s stops at byte %zu: %s", p.iconv_from,
                      p.iconv_to, at, std::strerror(errno));
        note = b;
        if (!kana) std::printf("ICONV FAILED %s%s\n", what.c_str(), note.c_str());
        return kana;
    }
    std::string ref = out_string(size_t(n));
    if (p.roman && zuv != ref) {
        const size_t before = ref.size();
        const size_t k = roman_as_ascii(ref);
        char b[200];
        std::snprintf(b, sizeof b,
                      "; iconv wrote %zu runs of 5C/7E as JIS-Roman (ESC ( J), %zu bytes more", k,
                      before - ref.size());
        note = b;
    }
    if (kana && zuv != ref) {
        // Not the same work: no iconv figure for this input.
        same(what + " vs iconv", zuv, "zuv", ref, "iconv");
        note = ", iconv output differs: no reference" + note;
        bad_refs.insert(std::string(p.label) + "/" + kind);
        return true;
    }
    const bool eq = same(what + " vs iconv", zuv, "zuv", ref, "iconv");
    note = (eq ? ", equal to iconv" : ", iconv differs") + note;
    return eq;
}

// One pair on one kind of text: AUTO and the explicit input name agree and
// give the expected code, and the output is the corpus file of the target
// encoding and iconv's output.
bool check_pair(const options &o, const pair_def &p, const char *kind, const char *source) {
    const text &in = load(o, kind, source);
    const std::string what = std::string(p.label) + " " + kind;
    int code = 0;
    const std::string autos = zuv_output(in, p.out_name, "AUTO", &code);
    bool ok = true;
    if (code != p.expected_code) {
        std::printf("WRONG CODE %s AUTO: 0x%03X, expected 0x%03X\n", what.c_str(), unsigned(code),
                    unsigned(p.expected_code));
        ok = false;
    }
    if (p.explicit_in) {
        int c2 = 0;
        const std::string expl = zuv_output(in, p.out_name, p.explicit_in, &c2);
        ok &= same(what + " AUTO vs " + p.explicit_in, autos, "AUTO", expl, p.explicit_in);
    }
    if (p.target) {
        const text &ref = load(o, kind, p.target);
        ok &= same(what + " vs corpus " + p.target, autos, "zuv", std::string(ref.c_str(), ref.n),
                   "corpus");
    }
    std::string note;
    if (p.iconv_from) ok &= compare_iconv(p, kind, in, autos, note);
    std::printf("  %-16s %-6s %9zu -> %9zu bytes  %s%s\n", p.label, kind, in.n, autos.size(),
                ok ? "ok" : "FAILED", note.c_str());
    return ok;
}

// The zuv jobs of one pair and kind (AUTO and the explicit input name), with
// their memcpy and iconv references.
void add_pair_jobs(const options &o, const pair_def &p, const char *kind, const char *source) {
    const text &in = load(o, kind, source);
    const text *t = &in;
    const std::string mc = memcpy_job(in);
    std::string ic;
    if (p.iconv_from && !bad_refs.count(std::string(p.label) + "/" + kind)) {
        auto ref = std::make_unique<iconv_ref>();
        if (ref->open(p.iconv_from, p.iconv_to) && ref->run(in) >= 0) {
            ic = std::string("iconv/") + p.label + "/" + kind;
            add_reference_job(ic, "iconv", std::move(ref), t, mc);
        }
    }
    for (const char *in_name : {"AUTO", p.explicit_in}) {
        if (!in_name) continue;
        const char *out_name = p.out_name;
        add_job({std::string("zuv/") + p.label + "/" + in_name + "/" + kind, "zuv", t, ic, mc,
                 [t, out_name, in_name] {
                     // ZUV_filter alone: the output's length, which the
                     // checks take, is no part of its work.
                     char *out = reinterpret_cast<char *>(out_buf.p.get());
                     benchmark::DoNotOptimize(
                         ZUV_filter(out, out_name, t->c_str(), in_name, 0, 0, 0));
                     benchmark::ClobberMemory();
                 }});
    }
}

} // namespace

// Compares what is timed with what it is compared to.  The dense pairs must
// agree with iconv byte for byte; every failure is fatal.
int check_legacy(const options &o) {
    std::printf("Output checks (%s inputs):\n", o.short_mode ? "1 MB" : (o.size + " MB").c_str());
    int failures = 0;
    for (const pair_def &p : pairs) {
        for (const char *kind : kinds)
            if (const char *source = source_of(p, kind))
                failures += !check_pair(o, p, kind, source);
    }
    for (const char *kind : check_kinds) {
        for (const check_def &c : checks) {
            const text &in = load(o, kind, c.encoding);
            const int got = ZUV_check(in.c_str(), 0);
            std::printf("  check %-10s %-6s 0x%03X  %s\n", c.encoding, kind, unsigned(got),
                        got == c.code ? "ok" : "FAILED");
            failures += got != c.code;
        }
    }
    return failures;
}

void make_legacy_jobs(const options &o) {
    for (const char *kind : kinds) {
        for (const pair_def &p : pairs)
            if (const char *source = source_of(p, kind)) add_pair_jobs(o, p, kind, source);
        if (is_kana(kind)) continue;
        for (const check_def &c : checks) {
            const text &in = load(o, kind, c.encoding);
            const text *t = &in;
            add_job({"check/" + in.label(), "check", t, "", memcpy_job(in),
                     [t] { benchmark::DoNotOptimize(ZUV_check(t->c_str(), 0)); }});
        }
    }
}

} // namespace zuv_bench
