// The UTF-8 rows: ZUV_convert_opt between UTF-8 and Shift_JIS, EUC-JP and
// JIS, with iconv, ICU and encoding_rs of the same direction and memcpy of
// the same input as references.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "compare.h"
#include "jobs.h"
#include "references.h"
#include "rows.h"

namespace zuv_bench {

namespace {

// One UTF-8 direction, for zuv and its references.  The legacy inputs are
// the corpus files; the UTF-8 input is zuv's reading of the Shift_JIS file.
struct utf8_pair_def {
    const char *label;       // SJIS>UTF-8
    const char *source;      // input file encoding
    const char *explicit_in; // zuv's input name other than AUTO (UTF-8 input: the only one)
    const char *out_name;    // zuv's output name
    int expected_code;       // ZUV_convert_opt's result
    form out_form;
    const char *iconv_from, *iconv_to;
    const char *icu_from, *icu_to;
    const char *rs_mode, *rs_name; // encoding_rs_ref decode|encode and the WHATWG label
};

const utf8_pair_def utf8_pairs[] = {
    {"SJIS>UTF-8", "SHIFT_JIS", "SJIS", "UTF-8", CODE_SJIS, form::utf8, "CP932", "UTF-8",
     "windows-31j", "UTF-8", "decode", "shift_jis"},
    {"EUC>UTF-8", "EUC-JP", nullptr, "UTF-8", CODE_EUC, form::utf8, "EUC-JP", "UTF-8", "EUC-JP",
     "UTF-8", "decode", "euc-jp"},
    {"JIS>UTF-8", "ISO-2022-JP", "JIS", "UTF-8", CODE_JIS, form::utf8, "ISO-2022-JP", "UTF-8",
     "ISO-2022-JP", "UTF-8", "decode", "iso-2022-jp"},
    {"UTF-8>SJIS", "UTF-8", "UTF-8", "SJIS", CODE_UTF8, form::sjis, "UTF-8", "CP932", "UTF-8",
     "windows-31j", "encode", "shift_jis"},
    {"UTF-8>EUC", "UTF-8", "UTF-8", "EUC", CODE_UTF8, form::euc, "UTF-8", "EUC-JP", "UTF-8",
     "EUC-JP", "encode", "euc-jp"},
    {"UTF-8>JIS", "UTF-8", "UTF-8", "JISBB", CODE_UTF8, form::jis, "UTF-8", "ISO-2022-JP", "UTF-8",
     "ISO-2022-JP", "encode", "iso-2022-jp"},
};
static_assert(std::size(utf8_pairs) == 6);
const char *const utf8_kinds[] = {"dense", "ascii"};
static_assert(std::size(utf8_kinds) == 2);

// Reference jobs that could not convert a file: group/pair/kind.
std::set<std::string> failed_refs;

bool reads_utf8(const utf8_pair_def &p) {
    return std::strcmp(p.source, "UTF-8") == 0;
}

// iconv for the pair, going on past what it cannot convert; null when it
// has no such conversion.
std::unique_ptr<iconv_ref> open_iconv(const utf8_pair_def &p) {
    auto ref = std::make_unique<iconv_ref>();
    ref->lenient = true;
    ref->utf8_in = reads_utf8(p);
    if (!ref->open(p.iconv_from, p.iconv_to)) return nullptr;
    return ref;
}

// zuv's output with the explicit input name (AUTO where there is none),
// which AUTO must equal, both with the expected code.
bool check_zuv(const utf8_pair_def &p, const char *kind, const text &in, std::string &zuv) {
    const std::string what = std::string(p.label) + " " + kind;
    int code = 0;
    zuv = out_string(run_zuv_opt(in, p.out_name, p.explicit_in ? p.explicit_in : "AUTO", &code));
    bool ok = code == p.expected_code;
    if (!ok)
        std::printf("WRONG CODE %s: 0x%03X, expected 0x%03X\n", what.c_str(), unsigned(code),
                    unsigned(p.expected_code));
    if (!reads_utf8(p) && p.explicit_in) {
        int c2 = 0;
        const std::string autos = out_string(run_zuv_opt(in, p.out_name, "AUTO", &c2));
        ok &= same(what + " " + p.explicit_in + " vs AUTO", zuv, p.explicit_in, autos, "AUTO");
        ok &= c2 == p.expected_code;
    }
    std::printf("  %-12s %-6s %9zu -> %9zu bytes  %s\n", p.label, kind, in.n, zuv.size(),
                ok ? "ok" : "FAILED");
    return ok;
}

// Reports how each reference's output differs from zuv's, and notes the
// references that failed; true when encoding_rs's differs.
bool compare_references(const utf8_pair_def &p, const char *kind, const text &in,
                        const std::string &zuv) {
    const std::string tail = std::string(p.label) + "/" + kind;
    bool rs_differs = false;
    if (!encoding_rs_binary().empty()) {
        std::string ref;
        if (!encoding_rs_convert(p.rs_mode, p.rs_name, in, ref)) {
            std::printf("    encoding_rs: failed\n");
            failed_refs.insert("encoding_rs/" + tail);
        } else {
            const std::string d = cell_differences(zuv, ref, p.out_form);
            rs_differs = d != "equal";
            std::printf("    encoding_rs: %s\n", d.c_str());
        }
    }
    const std::unique_ptr<iconv_ref> ic = open_iconv(p);
    size_t at = 0;
    const long m = ic ? ic->run(in, &at) : -1;
    if (m < 0) {
        std::printf("    iconv %s -> %s: failed at byte %zu\n", p.iconv_from, p.iconv_to, at);
        failed_refs.insert("iconv/" + tail);
    } else {
        const std::string replaced =
            ic->replaced
                ? std::to_string(ic->replaced) + " characters it could not convert written as '?'; "
                : "";
        std::printf("    iconv: %s%s\n", replaced.c_str(),
                    cell_differences(zuv, out_string(size_t(m)), p.out_form).c_str());
    }
#ifdef ZUV_BENCH_ICU
    icu_ref icu;
    const long k = icu.open(p.icu_from, p.icu_to) ? icu.run(in) : -1;
    if (k < 0) {
        std::printf("    ICU %s -> %s: failed\n", p.icu_from, p.icu_to);
        failed_refs.insert("icu/" + tail);
    } else {
        std::printf("    ICU: %s\n",
                    cell_differences(zuv, out_string(size_t(k)), p.out_form).c_str());
    }
#endif
    return rs_differs;
}

// The reference jobs of one pair and kind that converted their file in the
// checks; their names.
std::vector<std::string> add_reference_jobs(const options &o, const utf8_pair_def &p,
                                            const char *kind, const text *t,
                                            const std::string &mc) {
    const std::string tail = std::string(p.label) + "/" + kind;
    std::vector<std::string> refs;
    if (!failed_refs.count("iconv/" + tail)) {
        if (auto ref = open_iconv(p)) {
            refs.push_back("iconv/" + tail);
            add_reference_job(refs.back(), "iconv", std::move(ref), t, mc);
        }
    }
#ifdef ZUV_BENCH_ICU
    if (!failed_refs.count("icu/" + tail)) {
        auto ref = std::make_unique<icu_ref>();
        if (ref->open(p.icu_from, p.icu_to)) {
            refs.push_back("icu/" + tail);
            add_reference_job(refs.back(), "icu", std::move(ref), t, mc);
        }
    }
#endif
    if (!encoding_rs_binary().empty() && !failed_refs.count("encoding_rs/" + tail)) {
        const int rs_ms = o.short_mode ? 20 : 500; // as Google Benchmark's minimum times
        refs.push_back("encoding_rs/" + tail);
        job j{refs.back(), "encoding_rs", t, "", mc, {}};
        const char *mode = p.rs_mode, *name = p.rs_name;
        j.external = [mode, name, t, rs_ms] { return encoding_rs_time(mode, name, *t, rs_ms); };
        j.once = [f = j.external] { f(); };
        add_job(std::move(j));
    }
    return refs;
}

} // namespace

// zuv's UTF-8 conversions against every reference there is: AUTO and the
// explicit name must agree (and give the expected code), which is fatal
// otherwise; the references' different readings of some cells are
// reported, not fatal, and counted (encoding_rs, whose decoders and
// encoders the whatwg profile follows, separately).
int check_utf8(const options &o) {
    std::printf("UTF-8 checks (profile whatwg, unmapped as &#N;; encoding_rs %s, ICU %s):\n",
                encoding_rs_binary().empty() ? "not built" : "built",
#ifdef ZUV_BENCH_ICU
                "linked"
#else
                "not linked"
#endif
    );
    int failures = 0, rs_differences = 0;
    for (const utf8_pair_def &p : utf8_pairs) {
        for (const char *kind : utf8_kinds) {
            const text &in = load(o, kind, p.source);
            std::string zuv;
            failures += !check_zuv(p, kind, in, zuv);
            rs_differences += compare_references(p, kind, in, zuv);
        }
    }
    std::printf("  %d of the UTF-8 outputs differ from encoding_rs's\n", rs_differences);
    return failures;
}

void make_utf8_jobs(const options &o) {
    for (const char *kind : utf8_kinds) {
        for (const utf8_pair_def &p : utf8_pairs) {
            const text &in = load(o, kind, p.source);
            const text *t = &in;
            const std::string mc = memcpy_job(in);
            const std::vector<std::string> refs = add_reference_jobs(o, p, kind, t, mc);
            for (const char *in_name : {reads_utf8(p) ? nullptr : "AUTO", p.explicit_in}) {
                if (!in_name) continue;
                const char *out_name = p.out_name;
                job j{std::string("zuv/") + p.label + "/" + in_name + "/" + kind,
                      "utf8",
                      t,
                      "",
                      mc,
                      [t, out_name, in_name] {
                          size_t len = 0;
                          benchmark::DoNotOptimize(ZUV_convert_opt(
                              reinterpret_cast<char *>(out_buf.p.get()), out_buf.size, &len,
                              out_name, t->c_str(), t->n, in_name, &utf8_opt, nullptr));
                          benchmark::ClobberMemory();
                      }};
                j.refs = refs;
                add_job(std::move(j));
            }
        }
    }
}

} // namespace zuv_bench
