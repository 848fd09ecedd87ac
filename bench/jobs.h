// The timed jobs: each benchmark's body, its input and the jobs its figures
// are set against in the tables, in the order they run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inputs.h"

namespace zuv_bench {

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

extern std::vector<job> jobs;

// Adds a job unless one of that name is there already.
void add_job(job j);

// The memcpy of the input's bytes, added once; its name.
std::string memcpy_job(const text &in);

// A reference converter (iconv_ref, icu_ref) timed over *t; the job keeps it.
template <class Ref>
void add_reference_job(const std::string &name, const char *group, std::unique_ptr<Ref> ref,
                       const text *t, const std::string &memcpy_name) {
    const std::shared_ptr<Ref> r(std::move(ref));
    add_job({name, group, t, "", memcpy_name, [r, t] {
                 benchmark::DoNotOptimize(r->run(*t));
                 benchmark::ClobberMemory();
             }});
}

// Registers every job with Google Benchmark, as many iterations as its
// minimum time takes (20 ms in short mode), or one iteration of manual time
// for an external reference.
void register_jobs(bool short_mode);

} // namespace zuv_bench
