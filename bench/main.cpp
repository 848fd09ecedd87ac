// zuv_bench: throughput of ZUV_filter and ZUV_check on corpus text, with the
// system's iconv and memcpy of the same bytes as references, and of the
// UTF-8 conversions (ZUV_convert_opt) next to iconv, ICU and encoding_rs,
// all in one run on the same inputs.  Before anything is timed, zuv's output
// is compared with the references' (and with the corpus files of the target
// encoding) so that both sides are known to do the same work.
//
//   zuv_bench [--short] [--sse2] [--size=MB] [--corpus=DIR] [--data=DIR]
//             [--run-once=NAME [--passes=N]] [--list] [benchmark flags]
//
// --short (or ZUV_BENCH_SHORT=1): the 1 MB corpus files and very short runs,
// for CI; the checks are the same.  --size: the size of the inputs made by
// make_big.py (default 128, several times the last-level cache, so that
// memcpy runs at memory speed, as a bulk job's text comes).  --run-once:
// runs one job's body N times and nothing else, for profilers (callgrind,
// perf).  --sse2: the library's sse2 build of the block code even where
// the processor has AVX2 (ZUV_KERNELS=portable|sse2|avx2 chooses any).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jobs.h"
#include "rows.h"
#include "simd/arch.h"

namespace {

using zuv_bench::job;
using zuv_bench::jobs;
using zuv_bench::options;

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
        } else if (std::strcmp(a, "--sse2") == 0) {
            zuv::force_kernels(zuv::kernels::sse2);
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

// --run-once: the job's body, and nothing else.
int run_once(const options &o) {
    for (const job &j : jobs) {
        if (j.name != o.run_once) continue;
        for (long i = 0; i < o.passes; ++i) j.once();
        std::printf("%s: %ld passes over %zu bytes\n", j.name.c_str(), o.passes, j.in->n);
        return 0;
    }
    std::fprintf(stderr, "zuv_bench: no job %s (see --list)\n", o.run_once.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    using namespace zuv_bench;
    const options o = parse_options(argc, argv);
    if (!o.list && o.run_once.empty()) {
        int failures = check_legacy(o);
        failures += check_utf8(o);
        if (failures) {
            std::printf("%d output checks failed: the comparison would not be of equal work\n",
                        failures);
            return 1;
        }
    }
    make_legacy_jobs(o);
    make_utf8_jobs(o);

    if (o.list) {
        for (const job &j : jobs) std::printf("%s\t%zu bytes\n", j.name.c_str(), j.in->n);
        return 0;
    }
    if (!o.run_once.empty()) return run_once(o);

    register_jobs(o.short_mode);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    run_benchmarks();
    benchmark::Shutdown();
    print_summary();
    print_utf8_summary();
    return 0;
}
