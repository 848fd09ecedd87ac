// The two groups of rows: ZUV_filter and ZUV_check next to iconv and memcpy
// (legacy.cpp), and the UTF-8 conversions next to iconv, ICU, encoding_rs
// and memcpy (utf8.cpp); the tables they end in (summary.cpp).
#pragma once

#include "inputs.h"

namespace zuv_bench {

// Each check converts every input once and compares zuv's output with the
// references'; it returns the number of failed checks.  The make_ functions
// then add the jobs, skipping the references a check found doing other work.
int check_legacy(const options &o);
void make_legacy_jobs(const options &o);
int check_utf8(const options &o);
void make_utf8_jobs(const options &o);

// Runs the registered benchmarks, recording each one's input bytes per
// second for the tables.
void run_benchmarks();
// The tables: zuv's figures over the references' and the targets.
void print_summary();
void print_utf8_summary();

} // namespace zuv_bench
