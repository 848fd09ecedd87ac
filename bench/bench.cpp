// zuv_bench: throughput of ZUV_filter and ZUV_check on corpus text, with the
// system's iconv and memcpy of the same bytes as references, and of the
// UTF-8 conversions (ZUV_convert_opt) next to iconv, ICU and encoding_rs,
// all in one run on the same inputs.  Before anything is timed, zuv's output
// is compared with the references' (and with the corpus files of the target
// encoding) so that both sides are known to do the same work.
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
#include <unistd.h>
#ifdef ZUV_BENCH_ICU
#include <unicode/ucnv.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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
    std::string encoding; // corpus folder name: EUC-JP, SHIFT_JIS, ..., or UTF-8
    std::string path;     // the file the bytes came from (or were written to)
    buffer buf;           // the bytes and a NUL
    size_t n = 0;
    const char *c_str() const { return reinterpret_cast<const char *>(buf.p.get()); }
    std::string label() const { return kind + "." + encoding; }
};

bool file_exists(const std::string &path) {
    return std::ifstream(path).good();
}

void set_text(text &t, const std::string &s) {
    t.n = s.size();
    t.buf.allocate(t.n + 1);
    std::memcpy(t.buf.p.get(), s.data(), t.n);
    t.buf.p.get()[t.n] = 0;
}

bool read_file(const std::string &path, text &t) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    set_text(t, std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
    t.path = path;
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
    if (enc == "UTF-8") {
        // Made from the Shift_JIS file of the same kind (see load).
        const std::string size = o.short_mode ? "1" : o.size;
        std::string tag = size;
        std::replace(tag.begin(), tag.end(), '.', '_');
        return o.data + "/" + kind + "-" + tag + "M.UTF-8.txt";
    }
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

// The UTF-8 conversions: profile whatwg, and characters without a form
// written as numeric character references, as encoding_rs writes them.
zuv_options utf8_options() {
    zuv_options opt = ZUV_OPTIONS_DEFAULT;
    opt.unmapped = ZUV_UNMAPPED_NCR;
    return opt;
}
const zuv_options utf8_opt = utf8_options();

size_t run_zuv_opt(const text &in, const char *out_name, const char *in_name, int *code) {
    size_t len = 0;
    *code = ZUV_convert_opt(reinterpret_cast<char *>(out_buf.p.get()), out_buf.size, &len, out_name,
                            in.c_str(), in.n, in_name, &utf8_opt, nullptr);
    return len;
}

size_t run_zuv(const text &in, const char *out_name, const char *in_name, int *code) {
    char *out = reinterpret_cast<char *>(out_buf.p.get());
    *code = ZUV_filter(out, out_name, in.c_str(), in_name, 0, 0, 0);
    return std::strlen(out);
}

struct iconv_ref {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    // The UTF-8 pairs go on past a character iconv cannot convert, writing
    // '?' for it (its UTF-8 sequence, or one byte of legacy input), so that
    // the references' different mappings of a few cells do not stop them.
    bool lenient = false, utf8_in = false;
    size_t replaced = 0;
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
        replaced = 0;
        while (iconv(cd, &src, &left, &dst, &room) == size_t(-1)) {
            if (!lenient || errno == E2BIG || room == 0) {
                if (at) *at = in.n - left;
                return -1;
            }
            const uint8_t b = uint8_t(*src);
            size_t skip = !utf8_in || b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            skip = std::min(skip, left);
            src += skip;
            left -= skip;
            *dst++ = '?';
            --room;
            ++replaced;
        }
        if (iconv(cd, nullptr, nullptr, &dst, &room) == size_t(-1)) {
            if (at) *at = in.n;
            return -1;
        }
        return long(dst - reinterpret_cast<char *>(out_buf.p.get()));
    }
};

#ifdef ZUV_BENCH_ICU
// ICU: two converters and a UTF-16 pivot buffer, as ucnv_convert uses them,
// opened once; each run starts both from their initial state.
struct icu_ref {
    UConverter *from = nullptr, *to = nullptr;
    std::vector<UChar> pivot = std::vector<UChar>(8192);
    ~icu_ref() {
        if (from) ucnv_close(from);
        if (to) ucnv_close(to);
    }
    bool open(const char *from_name, const char *to_name) {
        UErrorCode e = U_ZERO_ERROR;
        from = ucnv_open(from_name, &e);
        to = ucnv_open(to_name, &e);
        return U_SUCCESS(e) && from && to;
    }
    long run(const text &in) {
        UErrorCode e = U_ZERO_ERROR;
        char *const out = reinterpret_cast<char *>(out_buf.p.get());
        char *dst = out;
        const char *src = in.c_str();
        UChar *ps = pivot.data(), *pt = pivot.data();
        ucnv_convertEx(to, from, &dst, out + out_buf.size, &src, src + in.n, pivot.data(), &ps, &pt,
                       pivot.data() + pivot.size(), true, true, &e);
        return U_SUCCESS(e) ? long(dst - out) : -1;
    }
};
#endif

// encoding_rs through scripts/encoding_rs_ref, when it was built: one
// process converts a file to stdout for the checks, and another times its
// own loop over the file (its "bench" mode).
std::string encoding_rs_binary() {
#ifdef ZUV_BENCH_ENCODING_RS
    if (access(ZUV_BENCH_ENCODING_RS, X_OK) == 0) return ZUV_BENCH_ENCODING_RS;
#endif
    return "";
}

bool run_command(const std::string &cmd, std::string &out) {
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return false;
    out.clear();
    char b[1 << 16];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) out.append(b, n);
    return pclose(f) == 0;
}

bool encoding_rs_convert(const char *dir, const char *name, const text &in, std::string &out) {
    return run_command(shell_quote(encoding_rs_binary()) + " " + dir + " " + name + " <" +
                           shell_quote(in.path),
                       out);
}

// Seconds per conversion of the file, or 0 when the run failed.
double encoding_rs_time(const char *dir, const char *name, const text &in, int ms) {
    std::string out;
    if (!run_command(shell_quote(encoding_rs_binary()) + " bench " + dir + " " + name + " " +
                         shell_quote(in.path) + " " + std::to_string(ms),
                     out))
        return 0;
    double passes = 0, seconds = 0;
    if (std::sscanf(out.c_str(), "%lf %lf", &passes, &seconds) != 2 || passes <= 0) return 0;
    return seconds / passes;
}

struct job {
    job(std::string name_, std::string group_, const text *in_, std::string iconv_name_,
        std::string memcpy_name_, std::function<void()> once_)
        : name(std::move(name_)), group(std::move(group_)), in(in_),
          iconv_name(std::move(iconv_name_)), memcpy_name(std::move(memcpy_name_)),
          once(std::move(once_)) {}
    std::string name;
    std::string group; // zuv, check, iconv, memcpy; utf8 (zuv), icu, encoding_rs
    const text *in = nullptr;
    std::string iconv_name;  // zuv jobs: the reference of the same pair and kind
    std::string memcpy_name; // the memcpy of the same input
    std::function<void()> once;
    std::vector<std::string> refs; // utf8 jobs: the references of the same pair and kind
    // A reference timed in its own process: seconds per pass, 0 on failure.
    std::function<double()> external;
};

std::vector<std::unique_ptr<text>> texts;
std::vector<std::unique_ptr<iconv_ref>> iconvs;
#ifdef ZUV_BENCH_ICU
std::vector<std::unique_ptr<icu_ref>> icus;
#endif
std::vector<job> jobs;

const text &load(const options &o, const std::string &kind, const std::string &enc) {
    for (auto &t : texts)
        if (t->kind == kind && t->encoding == enc) return *t;
    auto t = std::make_unique<text>();
    t->kind = kind;
    t->encoding = enc;
    const std::string path = input_path(o, kind, enc);
    if (enc == "UTF-8") {
        // zuv's whatwg reading of the Shift_JIS file, written out once for
        // the references that read files.
        const text &sjis = load(o, kind, "SHIFT_JIS");
        int code = 0;
        const size_t n = run_zuv_opt(sjis, "UTF-8", "SJIS", &code);
        set_text(*t, std::string(reinterpret_cast<const char *>(out_buf.p.get()), n));
        t->path = path;
        // Written beside and renamed, so that another run reading the file
        // never sees it part written.
        std::error_code ec;
        std::filesystem::create_directories(o.data, ec);
        const std::string part = path + "." + std::to_string(getpid());
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        f.write(t->c_str(), std::streamsize(t->n));
        f.close();
        if (code != CODE_SJIS || !f || std::rename(part.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "zuv_bench: cannot make %s (code 0x%03X)\n", path.c_str(),
                         unsigned(code));
            std::exit(2);
        }
    } else if (!read_file(path, *t)) {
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

// ---------------------------------------------------------------- UTF-8

enum class form { utf8, sjis, euc, jis };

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
const char *const utf8_kinds[] = {"dense", "ascii"};

// The characters of one line of output; a JIS character carries the escape
// sequence in force (none for ASCII), so that where each side puts its
// escapes does not count, only what the bytes mean.  Lines are taken to
// start in ASCII, as all these encoders leave JIS before a line feed.
std::vector<std::string> line_cells(std::string_view s, form f) {
    std::vector<std::string> r;
    std::string set;
    bool two = false;
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        size_t n = 1;
        if (f == form::utf8) {
            n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        } else if (f == form::sjis) {
            n = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        } else if (f == form::euc) {
            n = b == 0x8F ? 3 : b >= 0x8E && b != 0xA0 && b != 0xFF ? 2 : 1;
        } else if (b == 0x1B) {
            size_t j = i + 1;
            while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
            j = std::min(j + 1, s.size());
            set = std::string(s.substr(i, j - i));
            two = set.size() > 2 && set[1] == '$';
            if (set == "\x1B(B") set.clear();
            i = j;
            continue;
        } else {
            n = two && b > 0x20 ? 2 : 1;
        }
        n = std::min(n, s.size() - i);
        r.push_back(set + std::string(s.substr(i, n)));
        i += n;
    }
    return r;
}

std::string cell_text(const std::string &c, form f) {
    std::string r;
    size_t i = 0;
    if (!c.empty() && c[0] == '\x1B') { // the set in force, then the bytes
        r = "ESC";
        for (i = 1; i < c.size(); ++i) {
            r += c[i];
            if (c[i] >= 0x40) break;
        }
        ++i;
        r += " ";
    }
    char b[16];
    for (size_t k = i; k < c.size(); ++k) {
        std::snprintf(b, sizeof b, "%02X", unsigned(uint8_t(c[k])));
        r += b;
    }
    if (f == form::utf8 && !c.empty()) {
        const uint8_t *u = reinterpret_cast<const uint8_t *>(c.data());
        char32_t cp = c.size() == 1   ? u[0]
                      : c.size() == 2 ? (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu)
                      : c.size() == 3 ? (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu)
                                      : (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 |
                                            (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
        std::snprintf(b, sizeof b, " U+%04X", unsigned(cp));
        r += b;
    }
    return r.empty() ? "(none)" : r;
}

// Compares zuv's output with a reference's line by line and, on lines of
// as many characters, character by character: "equal", or the differing
// cells with their counts, the most frequent first.  Lines of other lengths
// (a character written as "&#N;" or '?' on one side) are counted by the
// cells where they first part.
std::string cell_differences(const std::string &a, const std::string &b, form f) {
    if (a == b) return "equal";
    using cell_counts = std::map<std::pair<std::string, std::string>, size_t>;
    cell_counts cells, firsts;
    size_t unaligned = 0, places = 0;
    std::string_view sa(a), sb(b);
    while (!sa.empty() || !sb.empty()) {
        const size_t ea = std::min(sa.find('\n'), sa.size()),
                     eb = std::min(sb.find('\n'), sb.size());
        const std::string_view la = sa.substr(0, ea), lb = sb.substr(0, eb);
        sa.remove_prefix(std::min(ea + 1, sa.size()));
        sb.remove_prefix(std::min(eb + 1, sb.size()));
        if (la == lb) continue;
        const std::vector<std::string> ca = line_cells(la, f), cb = line_cells(lb, f);
        if (ca.size() == cb.size()) {
            for (size_t i = 0; i < ca.size(); ++i)
                if (ca[i] != cb[i]) ++places, ++cells[{ca[i], cb[i]}];
            continue;
        }
        ++unaligned;
        const size_t i =
            size_t(std::mismatch(ca.begin(), ca.end(), cb.begin(), cb.end()).first - ca.begin());
        ++firsts[{i < ca.size() ? ca[i] : "", i < cb.size() ? cb[i] : ""}];
    }
    const auto list = [f](const cell_counts &m, std::string &r) {
        std::vector<std::pair<size_t, std::pair<std::string, std::string>>> v;
        for (const auto &[k, n] : m) v.push_back({n, k});
        std::sort(v.begin(), v.end(),
                  [](const auto &x, const auto &y) { return x.first > y.first; });
        for (size_t i = 0; i < v.size() && i < 6; ++i)
            r += "\n      zuv " + cell_text(v[i].second.first, f) + "  ref " +
                 cell_text(v[i].second.second, f) + "  x" + std::to_string(v[i].first);
        if (v.size() > 6) r += "\n      ...";
    };
    std::string r;
    if (!cells.empty()) {
        r = std::to_string(cells.size()) + (cells.size() == 1 ? " cell differs" : " cells differ") +
            " in " + std::to_string(places) + (places == 1 ? " place" : " places");
        list(cells, r);
    }
    if (unaligned) {
        r += (r.empty() ? "" : "\n    and ") + std::to_string(unaligned) +
             (unaligned == 1 ? " line" : " lines") + " of other lengths, first parting at";
        list(firsts, r);
    }
    return r;
}

// zuv's UTF-8 conversions against every reference there is: AUTO and the
// explicit name must agree (and give the expected code), which is fatal
// otherwise; the references' different readings of some cells are
// reported, not fatal, and counted (encoding_rs, whose decoders and
// encoders the whatwg profile follows, separately).
int utf8_rs_differences = 0;
std::set<std::string> failed_refs; // reference jobs that could not convert a file

void check_utf8(const options &o) {
    std::printf("UTF-8 checks (profile whatwg, unmapped as &#N;; encoding_rs %s, ICU %s):\n",
                encoding_rs_binary().empty() ? "not built" : "built",
#ifdef ZUV_BENCH_ICU
                "linked"
#else
                "not linked"
#endif
    );
    for (const utf8_pair_def &p : utf8_pairs) {
        for (const char *kind : utf8_kinds) {
            const text &in = load(o, kind, p.source);
            const std::string what = std::string(p.label) + " " + kind;
            const bool utf8_in = std::strcmp(p.source, "UTF-8") == 0;
            int code = 0;
            const size_t n =
                run_zuv_opt(in, p.out_name, p.explicit_in ? p.explicit_in : "AUTO", &code);
            const std::string zuv(reinterpret_cast<const char *>(out_buf.p.get()), n);
            bool ok = code == p.expected_code;
            if (!ok)
                std::printf("WRONG CODE %s: 0x%03X, expected 0x%03X\n", what.c_str(),
                            unsigned(code), unsigned(p.expected_code));
            if (!utf8_in && p.explicit_in) {
                int c2 = 0;
                const size_t n2 = run_zuv_opt(in, p.out_name, "AUTO", &c2);
                ok &=
                    same(what + " " + p.explicit_in + " vs AUTO", zuv, p.explicit_in,
                         std::string(reinterpret_cast<const char *>(out_buf.p.get()), n2), "AUTO");
                ok &= c2 == p.expected_code;
            }
            std::printf("  %-12s %-6s %9zu -> %9zu bytes  %s\n", p.label, kind, in.n, zuv.size(),
                        ok ? "ok" : "FAILED");
            failures += !ok;
            const std::string job_tail = std::string(p.label) + "/" + kind;
            if (!encoding_rs_binary().empty()) {
                std::string ref;
                if (!encoding_rs_convert(p.rs_mode, p.rs_name, in, ref)) {
                    std::printf("    encoding_rs: failed\n");
                    failed_refs.insert("encoding_rs/" + job_tail);
                } else {
                    const std::string d = cell_differences(zuv, ref, p.out_form);
                    utf8_rs_differences += d != "equal";
                    std::printf("    encoding_rs: %s\n", d.c_str());
                }
            }
            iconv_ref ic;
            ic.cd = iconv_open(p.iconv_to, p.iconv_from);
            ic.lenient = true;
            ic.utf8_in = utf8_in;
            size_t at = 0;
            long m = ic.cd == reinterpret_cast<iconv_t>(-1) ? -1 : ic.run(in, &at);
            if (m < 0) {
                std::printf("    iconv %s -> %s: failed at byte %zu\n", p.iconv_from, p.iconv_to,
                            at);
                failed_refs.insert("iconv/" + job_tail);
            } else {
                const std::string ref(reinterpret_cast<const char *>(out_buf.p.get()), size_t(m));
                std::printf("    iconv: %s%s\n",
                            ic.replaced ? (std::to_string(ic.replaced) +
                                           " characters it could not convert written as '?'; ")
                                              .c_str()
                                        : "",
                            cell_differences(zuv, ref, p.out_form).c_str());
            }
#ifdef ZUV_BENCH_ICU
            icu_ref icu;
            if (!icu.open(p.icu_from, p.icu_to) || (m = icu.run(in)) < 0) {
                std::printf("    ICU %s -> %s: failed\n", p.icu_from, p.icu_to);
                failed_refs.insert("icu/" + job_tail);
            } else {
                const std::string ref(reinterpret_cast<const char *>(out_buf.p.get()), size_t(m));
                std::printf("    ICU: %s\n", cell_differences(zuv, ref, p.out_form).c_str());
            }
#endif
        }
    }
    std::printf("  %d of the UTF-8 outputs differ from encoding_rs's\n", utf8_rs_differences);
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

void make_utf8_jobs(const options &o) {
    const int rs_ms = o.short_mode ? 20 : 500; // as Google Benchmark's minimum times
    for (const char *kind : utf8_kinds) {
        for (const utf8_pair_def &p : utf8_pairs) {
            const text &in = load(o, kind, p.source);
            const text *t = &in;
            const bool utf8_in = std::strcmp(p.source, "UTF-8") == 0;
            const std::string mc = memcpy_job(in), tail = std::string(p.label) + "/" + kind;
            std::vector<std::string> refs;
            if (!failed_refs.count("iconv/" + tail)) {
                auto ref = std::make_unique<iconv_ref>();
                ref->cd = iconv_open(p.iconv_to, p.iconv_from);
                ref->lenient = true;
                ref->utf8_in = utf8_in;
                if (ref->cd != reinterpret_cast<iconv_t>(-1)) {
                    iconv_ref *r = ref.get();
                    refs.push_back("iconv/" + tail);
                    add_job({refs.back(), "iconv", t, "", mc, [r, t] {
                                 benchmark::DoNotOptimize(r->run(*t));
                                 benchmark::ClobberMemory();
                             }});
                    iconvs.push_back(std::move(ref));
                }
            }
#ifdef ZUV_BENCH_ICU
            if (!failed_refs.count("icu/" + tail)) {
                auto ref = std::make_unique<icu_ref>();
                if (ref->open(p.icu_from, p.icu_to)) {
                    icu_ref *r = ref.get();
                    refs.push_back("icu/" + tail);
                    add_job({refs.back(), "icu", t, "", mc, [r, t] {
                                 benchmark::DoNotOptimize(r->run(*t));
                                 benchmark::ClobberMemory();
                             }});
                    icus.push_back(std::move(ref));
                }
            }
#endif
            if (!encoding_rs_binary().empty() && !failed_refs.count("encoding_rs/" + tail)) {
                refs.push_back("encoding_rs/" + tail);
                job j{refs.back(), "encoding_rs", t, "", mc, {}};
                const char *mode = p.rs_mode, *name = p.rs_name;
                j.external = [mode, name, t, rs_ms] {
                    return encoding_rs_time(mode, name, *t, rs_ms);
                };
                j.once = [f = j.external] { f(); };
                add_job(std::move(j));
            }
            for (const char *in_name : {utf8_in ? nullptr : "AUTO", p.explicit_in}) {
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

void print_utf8_summary() {
    std::printf("\nUTF-8, profile whatwg: MB/s of input; x fastest: zuv over the fastest of the "
                "references in this run\n");
    std::printf("%-26s %7s %7s %7s %11s %9s %7s %8s  %s\n", "benchmark", "MB/s", "iconv", "ICU",
                "encoding_rs", "x fastest", "memcpy", "% memcpy", "target");
    int below = 0, targets = 0;
    for (const job &j : jobs) {
        if (j.group != "utf8") continue;
        const double r = rate_of(j.name);
        if (r == 0) continue;
        double best = 0;
        std::map<std::string, double> ref;
        for (const std::string &name : j.refs) {
            const double v = rate_of(name);
            ref[name.substr(0, name.find('/'))] = v;
            best = std::max(best, v);
        }
        const auto col = [&](const char *g) {
            const double v = ref.count(g) ? ref[g] : 0;
            return v ? fmt("%.0f", v / 1e6) : std::string("-");
        };
        const double mc = rate_of(j.memcpy_name);
        const bool dense = j.in->kind == "dense";
        bool met = false;
        std::string target;
        if (dense) {
            met = best > 0 && r >= 4 * best;
            target = best > 0 ? std::string(met ? "met" : "BELOW") + " (4x)" : "- (no reference)";
        } else {
            met = r >= 2e9 || (mc > 0 && r >= 0.4 * mc);
            target = std::string(met ? "met" : "BELOW") + " (2 GB/s or 40%)";
        }
        if (dense && best == 0) {
        } else {
            ++targets;
            below += !met;
        }
        std::printf("%-26s %7.0f %7s %7s %11s %9s %7s %8s  %s\n", j.name.c_str(), r / 1e6,
                    col("iconv").c_str(), col("icu").c_str(), col("encoding_rs").c_str(),
                    best ? fmt("%.1f", r / best).c_str() : "-",
                    mc ? fmt("%.0f", mc / 1e6).c_str() : "-",
                    mc ? fmt("%.1f", 100 * r / mc).c_str() : "-", target.c_str());
    }
    std::printf("%d of the %d UTF-8 targets not met\n", below, targets);
}

} // namespace

int main(int argc, char **argv) {
    const options o = parse_options(argc, argv);
    if (!o.list && o.run_once.empty()) {
        check_outputs(o);
        check_utf8(o);
        if (failures) {
            std::printf("%d output checks failed: the comparison would not be of equal work\n",
                        failures);
            return 1;
        }
    }
    make_jobs(o);
    make_utf8_jobs(o);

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
        benchmark::internal::Benchmark *b;
        if (j.external) {
            // One iteration: the process runs its own loop and reports the
            // time of one pass.
            const std::function<double()> *timed = &j.external;
            b = benchmark::RegisterBenchmark(j.name.c_str(), [timed, n](benchmark::State &state) {
                for (auto _ : state) {
                    const double seconds = (*timed)();
                    if (seconds <= 0) {
                        state.SkipWithError("the reference process failed");
                        break;
                    }
                    state.SetIterationTime(seconds);
                }
                state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
            });
            b->UseManualTime()->Iterations(1);
        } else {
            b = benchmark::RegisterBenchmark(j.name.c_str(), [body, n](benchmark::State &state) {
                for (auto _ : state) (*body)();
                state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
            });
            if (o.short_mode) b->MinTime(0.02);
        }
        b->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary();
    print_utf8_summary();
    return 0;
}
