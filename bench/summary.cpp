// The tables at the end of a run: each zuv row's MB/s over its references'
// and memcpy's of the same input, and whether it meets its target.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "jobs.h"
#include "rows.h"
#include "simd/arch.h"

namespace zuv_bench {

namespace {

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

// A column's figure, or "-" where there is none.
std::string figure(const char *f, double v) {
    return v ? fmt(f, v) : std::string("-");
}

// b over a, or 0 (no figure) where a is missing.
double over(double b, double a) {
    return a ? b / a : 0;
}

// The legacy targets: dense ZUV_filter 10x iconv and 25 % of memcpy, ascii
// 15x and 50 %; ZUV_check 1500 MB/s on dense text, 50 % of memcpy on ascii.
// "-" for the rows without one.
std::string legacy_target(const job &j, double r, double ic, double mc, int &below) {
    const bool dense = j.in->kind == "dense", ascii = j.in->kind == "ascii";
    if (j.group == "zuv" && (dense || ascii)) {
        const double want_x = dense ? 10 : 15, want_m = dense ? 0.25 : 0.5;
        const bool met = (ic == 0 || r >= want_x * ic) && (mc == 0 || r >= want_m * mc);
        below += !met;
        return (met ? "met (" : "BELOW (") + fmt("%.0fx, ", want_x) + fmt("%.0f%%)", 100 * want_m);
    }
    if (j.group == "check") {
        const bool met = dense ? r >= 1.5e9 : (mc == 0 || r >= 0.5 * mc);
        below += !met;
        return std::string(met ? "met" : "BELOW") + (dense ? " (1500 MB/s)" : " (50%)");
    }
    return "-";
}

// The UTF-8 targets on dense text (none without the reference): from
// Shift_JIS and EUC-JP 4x encoding_rs, into them 2.5x the fastest
// reference, from and into JIS 4x the fastest; on ascii 50 % of memcpy.
std::string utf8_target(const job &j, double r, double best, double rs, double mc, int &below,
                        int &targets) {
    if (j.in->kind == "dense") {
        const auto starts = [&](const char *s) { return j.name.rfind(s, 0) == 0; };
        const bool by_rs = starts("zuv/SJIS>") || starts("zuv/EUC>");
        const bool into_pairs = starts("zuv/UTF-8>SJIS/") || starts("zuv/UTF-8>EUC/");
        const double ref = by_rs ? rs : best;
        if (ref == 0) return "- (no reference)";
        const double times = into_pairs ? 2.5 : 4;
        const bool met = r >= times * ref;
        ++targets;
        below += !met;
        return std::string(met ? "met" : "BELOW") + (into_pairs ? " (2.5x)"
                                                     : by_rs    ? " (4x rs)"
                                                                : " (4x)");
    }
    const bool met = mc > 0 && r >= 0.5 * mc;
    ++targets;
    below += !met;
    return std::string(met ? "met" : "BELOW") + " (50%)";
}

} // namespace

void run_benchmarks() {
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

void print_summary() {
    const zuv::kernels k = zuv::active_kernels();
    std::printf("\nzuv's block code: %s\n", k == zuv::kernels::avx2   ? "avx2 (32-byte blocks)"
                                            : k == zuv::kernels::sse2 ? "sse2 (16-byte blocks)"
                                                                      : "portable (no vectors)");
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
        const std::string target = legacy_target(j, r, ic, mc, below);
        std::printf("%-26s %9.0f %9s %8s %9s %8s  %s\n", j.name.c_str(), r / 1e6,
                    figure("%.0f", ic / 1e6).c_str(), figure("%.1f", over(r, ic)).c_str(),
                    figure("%.0f", mc / 1e6).c_str(), figure("%.1f", 100 * over(r, mc)).c_str(),
                    target.c_str());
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
        std::map<std::string, double> ref; // by group: iconv, icu, encoding_rs
        for (const std::string &name : j.refs) {
            const double v = rate_of(name);
            ref[name.substr(0, name.find('/'))] = v;
            best = std::max(best, v);
        }
        const auto col = [&](const char *g) { return figure("%.0f", ref[g] / 1e6); };
        const double mc = rate_of(j.memcpy_name);
        const std::string target = utf8_target(j, r, best, ref["encoding_rs"], mc, below, targets);
        std::printf("%-26s %7.0f %7s %7s %11s %9s %7s %8s  %s\n", j.name.c_str(), r / 1e6,
                    col("iconv").c_str(), col("icu").c_str(), col("encoding_rs").c_str(),
                    figure("%.1f", over(r, best)).c_str(), figure("%.0f", mc / 1e6).c_str(),
                    figure("%.1f", 100 * over(r, mc)).c_str(), target.c_str());
    }
    std::printf("%d of the %d UTF-8 targets not met\n", below, targets);
}

} // namespace zuv_bench
