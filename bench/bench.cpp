// zuv_bench: throughput of ZUV_filter and ZUV_check on corpus text, with the
// system's iconv and memcpy of the same bytes as references, all in one run
// on the same buffers.  Before anything is timed, zuv's output is compared
// with iconv's (and with the corpus files of the target encoding) so that
// both sides are known to do the same work.
//
//   zuv_bench [--short] [--portable] [--size=MB] [--corpus=DIR] [--data=DIR]
//             [--run-once=NAME [--passes=N]] [--list] [benchmark flags]
//
// --short (or ZUV_BENCH_SHORT=1): the 1 MB corpus files and very short runs,
// for CI; the checks are the same.  --size: the size of the inputs made by
// make_big.py (default 128, several times the last-level cache, so that
// memcpy runs at memory speed, as a bulk job's text comes).  --run-once:
// runs one job's body N times and nothing else, for profilers (callgrind,
// perf).  --portable: the library's portable (SSE2) block code even where
// the processor has AVX2.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "simd/arch.h"
#include "zuv.h"

namespace {

// ---------------------------------------------------------------- options

struct options {
    bool short_mode = false;
    std::string size = "128";
    std::string corpus = ZUV_BENCH_CORPUS;
    std::string data = ZUV_BENCH_DATA;
    std::string run_once;
    long passes = 1;
    bool list = false;
};

bool take_value(const char *arg, const char *key, std::string &value) {
    const size_t n = std::strlen(key);
    if (std::strncmp(arg, key, n) != 0 || arg[n] != '=') return false;
    value = arg + n + 1;
    return true;
}

// Takes our own flags out of argv and leaves the rest to the benchmark library.
options parse_options(int &argc, char **argv) {
    options o;
    if (const char *e = std::getenv("ZUV_BENCH_SHORT")) o.short_mode = *e && *e != '0';
    if (const char *e = std::getenv("ZUV_CORPUS")) o.corpus = e;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        std::string v;
        if (std::strcmp(a, "--short") == 0) {
            o.short_mode = true;
        } else if (std::strcmp(a, "--list") == 0) {
            o.list = true;
        } else if (std::strcmp(a, "--portable") == 0) {
            zuv::allow_wide_kernels(false);
        } else if (take_value(a, "--size", o.size) || take_value(a, "--corpus", o.corpus) ||
                   take_value(a, "--data", o.data) || take_value(a, "--run-once", o.run_once)) {
        } else if (take_value(a, "--passes", v)) {
            o.passes = std::max(1L, std::strtol(v.c_str(), nullptr, 10));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return o;
}

// ---------------------------------------------------------------- inputs

// Page-aligned storage that the benchmarks share.
struct buffer {
    std::unique_ptr<uint8_t, decltype(&std::free)> p{nullptr, &std::free};
    size_t size = 0;
    void allocate(size_t n) {
        size = (n + 4095) / 4096 * 4096;
        p.reset(static_cast<uint8_t *>(std::aligned_alloc(4096, size)));
        if (!p) {
            std::fprintf(stderr, "zuv_bench: cannot allocate %zu bytes\n", size);
            std::exit(2);
        }
        std::memset(p.get(), 0, size); // fault the pages in before timing
    }
};

struct text {
    std::string kind;     // dense, ascii, kana
    std::string encoding; // corpus folder name: EUC-JP, SHIFT_JIS, ...
    buffer buf;           // the bytes and a NUL
    size_t n = 0;
    const char *c_str() const { return reinterpret_cast<const char *>(buf.p.get()); }
    std::string label() const { return kind + "." + encoding; }
};

bool file_exists(const std::string &path) {
    return std::ifstream(path).good();
}

bool read_file(const std::string &path, text &t) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    t.n = s.size();
    t.buf.allocate(t.n + 1);
    std::memcpy(t.buf.p.get(), s.data(), t.n);
    t.buf.p.get()[t.n] = 0;
    return true;
}

std::string shell_quote(const std::string &s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// The file of one kind and encoding: the corpus's own 1 MB files in short
// mode, otherwise files of --size MB made once by make_big.py.
std::string input_path(const options &o, const std::string &kind, const std::string &enc) {
    if (o.short_mode) {
        const std::string size = kind == "kana" ? "0_5M" : "1M";
        return o.corpus + "/big/" + kind + "-" + size + "." + enc + ".txt";
    }
    std::string tag = o.size;
    std::replace(tag.begin(), tag.end(), '.', '_');
    const std::string path = o.data + "/" + kind + "-" + tag + "M." + enc + ".txt";
    if (!file_exists(path)) {
        const std::string cmd = "python3 " + shell_quote(o.corpus + "/make_big.py") + " " +
                                shell_quote(o.corpus) + " " + kind + " " + shell_quote(o.size) +
                                " " + shell_quote(o.data) + " >/dev/null";
        std::fprintf(stderr, "zuv_bench: making %s inputs of %s MB in %s\n", kind.c_str(),
                     o.size.c_str(), o.data.c_str());
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "zuv_bench: failed: %s\n", cmd.c_str());
            std::exit(2);
        }
    }
    return path;
}

// ---------------------------------------------------------------- the work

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
const char *const kinds[] = {"dense", "ascii", "kana"};

// The output buffer that every job writes to.
buffer out_buf;

size_t run_zuv(const text &in, const char *out_name, const char *in_name, int *code) {
    char *out = reinterpret_cast<char *>(out_buf.p.get());
    *code = ZUV_filter(out, out_name, in.c_str(), in_name, 0, 0, 0);
    return std::strlen(out);
}

struct iconv_ref {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~iconv_ref() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // The output length, or -1 with the input offset of the failure in *at.
    long run(const text &in, size_t *at = nullptr) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in.c_str());
        size_t left = in.n;
        char *dst = reinterpret_cast<char *>(out_buf.p.get());
        size_t room = out_buf.size;
        if (iconv(cd, &src, &left, &dst, &room) == size_t(-1) ||
            iconv(cd, nullptr, nullptr, &dst, &room) == size_t(-1)) {
            if (at) *at = in.n - left;
            return -1;
        }
        return long(dst - reinterpret_cast<char *>(out_buf.p.get()));
    }
};

struct job {
    std::string name;
    std::string group; // zuv, check, iconv, memcpy
    const text *in = nullptr;
    std::string iconv_name;  // zuv jobs: the reference of the same pair and kind
    std::string memcpy_name; // the memcpy of the same input
    std::function<void()> once;
};

std::vector<std::unique_ptr<text>> texts;
std::vector<std::unique_ptr<iconv_ref>> iconvs;
std::vector<job> jobs;

const text &load(const options &o, const std::string &kind, const std::string &enc) {
    for (auto &t : texts)
        if (t->kind == kind && t->encoding == enc) return *t;
    auto t = std::make_unique<text>();
    t->kind = kind;
    t->encoding = enc;
    const std::string path = input_path(o, kind, enc);
    if (!read_file(path, *t)) {
        std::fprintf(stderr, "zuv_bench: cannot read %s\n", path.c_str());
        std::exit(2);
    }
    // One output buffer for everything: 9n + 1 bytes of the largest input.
    if (out_buf.size < 9 * t->n + 1) out_buf.allocate(9 * t->n + 1);
    texts.push_back(std::move(t));
    return *texts.back();
}

// ---------------------------------------------------------------- checks

int failures = 0;
// iconv references that do other work than zuv: pair/kind.
std::set<std::string> bad_refs;

std::string hex_around(const std::string &s, size_t at) {
    std::ostringstream r;
    const size_t from = at > 12 ? at - 12 : 0, to = std::min(s.size(), at + 12);
    for (size_t i = from; i < to; ++i) {
        char b[8];
        std::snprintf(b, sizeof b, i == at ? "[%02X]" : "%02X ", unsigned(uint8_t(s[i])));
        r << b;
    }
    return r.str();
}

// Reports where two outputs part; true when they are equal.
bool same(const std::string &what, const std::string &a, const char *a_name, const std::string &b,
          const char *b_name) {
    if (a == b) return true;
    const size_t at =
        size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    size_t parts = 0, line = 1;
    for (size_t i = 0; i < at && i < a.size(); ++i) line += a[i] == '\n';
    // Count the places where they part, resynchronising at line ends.
    {
        std::istringstream sa(a), sb(b);
        std::string la, lb;
        while (true) {
            const bool ga = bool(std::getline(sa, la)), gb = bool(std::getline(sb, lb));
            if (!ga && !gb) break;
            if (ga != gb || la != lb) ++parts;
        }
    }
    std::printf("DIFFERENT %s: %s %zu bytes, %s %zu bytes, first difference at byte %zu (line "
                "%zu), %zu differing lines\n  %-6s %s\n  %-6s %s\n",
                what.c_str(), a_name, a.size(), b_name, b.size(), at, line, parts, a_name,
                hex_around(a, at).c_str(), b_name, hex_around(b, at).c_str());
    return false;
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

std::string zuv_output(const text &in, const char *out_name, const char *in_name, int *code) {
    const size_t n = run_zuv(in, out_name, in_name, code);
    return std::string(reinterpret_cast<const char *>(out_buf.p.get()), n);
}

// Compares what is timed with what it is compared to.  The dense pairs must
// agree with iconv byte for byte; every failure is fatal.
void check_outputs(const options &o) {
    std::printf("Output checks (%s inputs):\n", o.short_mode ? "1 MB" : (o.size + " MB").c_str());
    for (const pair_def &p : pairs) {
        for (const char *kind : kinds) {
            const bool is_kana = std::strcmp(kind, "kana") == 0;
            if (p.kana_only && !is_kana) continue;
            const text &in = load(o, kind, is_kana ? p.kana_source : p.source);
            const std::string what = std::string(p.label) + " " + kind;
            int code = 0;
            const std::string autos = zuv_output(in, p.out_name, "AUTO", &code);
            bool ok = true;
            if (code != p.expected_code) {
                std::printf("WRONG CODE %s AUTO: 0x%03X, expected 0x%03X\n", what.c_str(),
                            unsigned(code), unsigned(p.expected_code));
                ok = false;
            }
            if (p.explicit_in) {
                int c2 = 0;
                const std::string expl = zuv_output(in, p.out_name, p.explicit_in, &c2);
                ok &= same(what + " AUTO vs " + p.explicit_in, autos, "AUTO", expl, p.explicit_in);
            }
            if (p.target) {
                const text &ref = load(o, kind, p.target);
                ok &= same(what + " vs corpus " + p.target, autos, "zuv",
                           std::string(ref.c_str(), ref.n), "corpus");
            }
            std::string note;
            if (p.iconv_from) {
                iconv_ref ic;
                ic.cd = iconv_open(p.iconv_to, p.iconv_from);
                size_t at = 0;
                if (ic.cd == reinterpret_cast<iconv_t>(-1)) {
                    note = std::string(", no iconv ") + p.iconv_from + " -> " + p.iconv_to;
                    ok &= is_kana;
                } else if (long n = ic.run(in, &at); n < 0) {
                    // iconv's ISO-2022-JP has no half-width kana.
                    char b[160];
                    std::snprintf(b, sizeof b, ", iconv %s -> %s stops at byte %zu: %s",
                                  p.iconv_from, p.iconv_to, at, std::strerror(errno));
                    note = b;
                    if (!is_kana) {
                        std::printf("ICONV FAILED %s%s\n", what.c_str(), note.c_str());
                        ok = false;
                    }
                } else {
                    std::string ref(reinterpret_cast<const char *>(out_buf.p.get()), size_t(n));
                    char b[200];
                    if (p.roman && autos != ref) {
                        const size_t before = ref.size();
                        const size_t k = roman_as_ascii(ref);
                        std::snprintf(b, sizeof b,
                                      "; iconv wrote %zu runs of 5C/7E as JIS-Roman (ESC ( J), "
                                      "%zu bytes more",
                                      k, before - ref.size());
                        note = b;
                    }
                    if (is_kana && autos != ref) {
                        // Not the same work: no iconv figure for this input.
                        same(what + " vs iconv", autos, "zuv", ref, "iconv");
                        note = ", iconv output differs: no reference" + note;
                        bad_refs.insert(std::string(p.label) + "/" + kind);
                    } else {
                        const bool eq = same(what + " vs iconv", autos, "zuv", ref, "iconv");
                        ok &= eq;
                        note = (eq ? ", equal to iconv" : ", iconv differs") + note;
                    }
                }
            }
            std::printf("  %-16s %-6s %9zu -> %9zu bytes  %s%s\n", p.label, kind, in.n,
                        autos.size(), ok ? "ok" : "FAILED", note.c_str());
            failures += !ok;
        }
    }
    for (const char *kind : {"dense", "ascii"}) {
        for (const char *enc : {"EUC-JP", "SHIFT_JIS", "ISO-2022-JP"}) {
            const text &in = load(o, kind, enc);
            const int want = enc[0] == 'E' ? CODE_EUC : enc[0] == 'S' ? CODE_SJIS : CODE_JIS;
            const int got = ZUV_check(in.c_str(), 0);
            std::printf("  check %-10s %-6s 0x%03X  %s\n", enc, kind, unsigned(got),
                        got == want ? "ok" : "FAILED");
            failures += got != want;
        }
    }
}

// ---------------------------------------------------------------- jobs

void add_job(job j) {
    for (const job &k : jobs)
        if (k.name == j.name) return;
    jobs.push_back(std::move(j));
}

std::string memcpy_job(const text &in) {
    const std::string name = "memcpy/" + in.label();
    const text *t = &in;
    add_job({name, "memcpy", t, "", name, [t] {
                 std::memcpy(out_buf.p.get(), t->buf.p.get(), t->n);
                 benchmark::ClobberMemory();
             }});
    return name;
}

void make_jobs(const options &o) {
    for (const char *kind : kinds) {
        const bool is_kana = std::strcmp(kind, "kana") == 0;
        for (const pair_def &p : pairs) {
            if (p.kana_only && !is_kana) continue;
            const text &in = load(o, kind, is_kana ? p.kana_source : p.source);
            const text *t = &in;
            const std::string mc = memcpy_job(in);
            std::string ic;
            if (p.iconv_from && !bad_refs.count(std::string(p.label) + "/" + kind)) {
                auto ref = std::make_unique<iconv_ref>();
                ref->cd = iconv_open(p.iconv_to, p.iconv_from);
                if (ref->cd != reinterpret_cast<iconv_t>(-1) && ref->run(in) >= 0) {
                    iconv_ref *r = ref.get();
                    ic = std::string("iconv/") + p.label + "/" + kind;
                    add_job({ic, "iconv", t, "", mc, [r, t] {
                                 benchmark::DoNotOptimize(r->run(*t));
                                 benchmark::ClobberMemory();
                             }});
                    iconvs.push_back(std::move(ref));
                }
            }
            for (const char *in_name : {"AUTO", p.explicit_in}) {
                if (!in_name) continue;
                const char *out_name = p.out_name;
                add_job({std::string("zuv/") + p.label + "/" + in_name + "/" + kind, "zuv", t, ic,
                         mc, [t, out_name, in_name] {
                             // ZUV_filter alone: the output's length, which
                             // the checks take, is no part of its work.
                             char *out = reinterpret_cast<char *>(out_buf.p.get());
                             benchmark::DoNotOptimize(
                                 ZUV_filter(out, out_name, t->c_str(), in_name, 0, 0, 0));
                             benchmark::ClobberMemory();
                         }});
            }
        }
        if (is_kana) continue;
        for (const char *enc : {"EUC-JP", "SHIFT_JIS", "ISO-2022-JP"}) {
            const text &in = load(o, kind, enc);
            const text *t = &in;
            add_job({"check/" + in.label(), "check", t, "", memcpy_job(in),
                     [t] { benchmark::DoNotOptimize(ZUV_check(t->c_str(), 0)); }});
        }
    }
}

// ---------------------------------------------------------------- results

// Input bytes per second of every finished benchmark (the median when it is
// repeated).
std::map<std::string, std::vector<double>> rates;

class recording_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const auto c = r.counters.find("bytes_per_second");
            if (c != r.counters.end()) rates[r.run_name.function_name].push_back(c->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double rate_of(const std::string &name) {
    auto it = rates.find(name);
    if (it == rates.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string fmt(const char *f, double v) {
    char b[32];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

void print_summary() {
    std::printf("\nzuv's block code: %s\n",
                zuv::wide_kernels() ? "AVX2 (32-byte blocks)" : "portable (SSE2, 16-byte blocks)");
    std::printf("MB/s of input (10^6 bytes/s); ratios of zuv to iconv and to memcpy of the "
                "same input\n");
    std::printf("%-26s %9s %9s %8s %9s %8s  %s\n", "benchmark", "MB/s", "iconv", "x iconv",
                "memcpy", "% memcpy", "target");
    int below = 0;
    for (const job &j : jobs) {
        if (j.group != "zuv" && j.group != "check") continue;
        const double r = rate_of(j.name);
        if (r == 0) continue;
        const double ic = j.iconv_name.empty() ? 0 : rate_of(j.iconv_name);
        const double mc = rate_of(j.memcpy_name);
        const bool dense = j.in->kind == "dense", ascii = j.in->kind == "ascii";
        std::string target = "-";
        if (j.group == "zuv" && (dense || ascii)) {
            const double want_x = dense ? 10 : 15, want_m = dense ? 0.25 : 0.5;
            const bool met = (ic == 0 || r >= want_x * ic) && (mc == 0 || r >= want_m * mc);
            target =
                (met ? "met (" : "BELOW (") + fmt("%.0fx, ", want_x) + fmt("%.0f%%)", 100 * want_m);
            below += !met;
        } else if (j.group == "check") {
            const bool met = dense ? r >= 1.5e9 : (mc == 0 || r >= 0.5 * mc);
            target = std::string(met ? "met" : "BELOW") + (dense ? " (1500 MB/s)" : " (50%)");
            below += !met;
        }
        std::printf("%-26s %9.0f %9s %8s %9s %8s  %s\n", j.name.c_str(), r / 1e6,
                    ic ? fmt("%.0f", ic / 1e6).c_str() : "-",
                    ic ? fmt("%.1f", r / ic).c_str() : "-",
                    mc ? fmt("%.0f", mc / 1e6).c_str() : "-",
                    mc ? fmt("%.1f", 100 * r / mc).c_str() : "-", target.c_str());
    }
    std::printf("%d of the targets not met\n", below);
}

} // namespace

int main(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    if (o.list || !o.run_once.empty()) {
        make_jobs(o);
    } else {
        check_outputs(o);
        if (failures) {
            std::printf("%d output checks failed: the comparison would not be of equal work\n",
                        failures);
            return 1;
        }
        make_jobs(o);
    }

    if (o.list) {
        for (const job &j : jobs) std::printf("%s\t%zu bytes\n", j.name.c_str(), j.in->n);
        return 0;
    }
    if (!o.run_once.empty()) {
        for (const job &j : jobs) {
            if (j.name != o.run_once) continue;
            for (long i = 0; i < o.passes; ++i) j.once();
            std::printf("%s: %ld passes over %zu bytes\n", j.name.c_str(), o.passes, j.in->n);
            return 0;
        }
        std::fprintf(stderr, "zuv_bench: no job %s (see --list)\n", o.run_once.c_str());
        return 2;
    }

    for (const job &j : jobs) {
        const std::function<void()> *body = &j.once;
        const size_t n = j.in->n;
        benchmark::internal::Benchmark *b =
            benchmark::RegisterBenchmark(j.name.c_str(), [body, n](benchmark::State &state) {
                for (auto _ : state) (*body)();
                state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
            });
        b->Unit(benchmark::kMillisecond);
        if (o.short_mode) b->MinTime(0.02);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary();
    return 0;
}
