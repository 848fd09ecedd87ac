/*
 * Keeps the list of benchmarks and hands it to Google Benchmark. Jobs are added first, one per
 * name, and registered afterwards; those with an external function report their own time, the
 * others are timed by the library. The registered lambdas hold pointers into the list, so it must
 * not grow after registration and must last through the run.
 */
#include "jobs.h"

#include <cstring>

namespace zuv_bench {

std::vector<job> jobs;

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
                 // Makes the compiler take the copied bytes as used, so that it cannot drop the
                 // copy.
                 benchmark::ClobberMemory();
             }});
    return name;
}

namespace {

// One iteration: the process runs its own loop and reports the time of one
// pass.
benchmark::internal::Benchmark *register_external(const job &j) {
    const std::function<double()> *timed = &j.external;
    const size_t n = j.in->n;
    benchmark::internal::Benchmark *b =
        benchmark::RegisterBenchmark(j.name.c_str(), [timed, n](benchmark::State &state) {
            for (auto _ : state) {
                const double seconds = (*timed)();
                // Zero or less signals failure; SkipWithError does not leave the loop itself,
                // hence the break.
                if (seconds <= 0) {
                    state.SkipWithError("the reference process failed");
                    break;
                }
                state.SetIterationTime(seconds);
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
        });
    return b->UseManualTime()->Iterations(1);
}

benchmark::internal::Benchmark *register_timed(const job &j, bool short_mode) {
    const std::function<void()> *body = &j.once;
    const size_t n = j.in->n;
    benchmark::internal::Benchmark *b =
        benchmark::RegisterBenchmark(j.name.c_str(), [body, n](benchmark::State &state) {
            for (auto _ : state) (*body)();
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
        });
    // Seconds, not milliseconds; external jobs have a fixed iteration count instead.
    if (short_mode) b->MinTime(0.02);
    return b;
}

} // namespace

void register_jobs(bool short_mode) {
    for (const job &j : jobs)
        (j.external ? register_external(j) : register_timed(j, short_mode))
            ->Unit(benchmark::kMillisecond);
}

} // namespace zuv_bench
