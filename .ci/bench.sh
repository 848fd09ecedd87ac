#!/bin/sh
# Builds the benchmark (Release, build-bench/) and runs its short mode: the
# output checks against iconv and a few seconds of timings.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZUV_BUILD_BENCH=ON "$@"
cmake --build build-bench --target zuv_bench --parallel
# The timed inputs come from the corpus beside the project.
corpus=${ZUV_CORPUS:-../shared/corpus}
if [ ! -d "$corpus/big" ]; then
    echo "bench: built; no corpus at $corpus, so nothing to time"
    exit 0
fi
pin=""
if command -v taskset >/dev/null 2>&1 && taskset -c 1 true 2>/dev/null; then pin="taskset -c 1"; fi
$pin build-bench/bench/zuv_bench --short --benchmark_color=false
