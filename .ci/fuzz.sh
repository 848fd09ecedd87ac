#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 120) from the seed corpus, FUZZ_JOBS (default 2) at
# a time.  Fails when a target crashes, leaks, times out or fails one of its
# checks, or when a stored regression input does.  The seeds are copied into
# a scratch corpus, so fuzz/seeds is never changed; crash inputs are kept in
# build-fuzz/fuzz-artifacts/<target>/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-120}
jobs=${FUZZ_JOBS:-2}
max_len=${FUZZ_MAX_LEN:-12000}
targets=(fuzz_filter fuzz_check fuzz_convert fuzz_stream)

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
# A build directory left by another compiler would give the replay programs.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER_ID:.*Clang\|^CMAKE_CXX_COMPILER:.*clang' \
    "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    export CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++}
else
    generator=()
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUV_BUILD_FUZZ=ON -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/zuv-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# One target: the regressions first, then the timed run from the seeds.
run_target() {
    local t=$1 bin="$build/fuzz/$1" corpus="$work/$1" log="$work/$1.log"
    mkdir -p "$corpus" "$artifacts/$t"
    cp "$root/fuzz/seeds/$t/"* "$corpus/"
    local regressions=()
    if [ -d "$root/fuzz/regressions/$t" ]; then
        while IFS= read -r -d '' f; do regressions+=("$f"); done \
            < <(find "$root/fuzz/regressions/$t" -type f ! -name '.*' -print0)
    fi
    {
        if [ ${#regressions[@]} -gt 0 ]; then
            echo "== $t: ${#regressions[@]} regression inputs"
            "$bin" -timeout=30 "${regressions[@]}" || return 1
        fi
        echo "== $t: fuzzing for ${seconds}s"
        "$bin" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
            -dict="$root/fuzz/zuv.dict" -artifact_prefix="$artifacts/$t/" \
            -print_final_stats=1 "$corpus"
    } > "$log" 2>&1
}

status=0
pids=()
names=()
finish_one() {
    local pid=$1 t=$2
    if wait "$pid"; then
        echo "$t: ok ($(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$work/$t.log" | tail -n 1))"
    else
        status=1
        echo "$t: FAILED"
        tail -n 60 "$work/$t.log"
        for a in "$artifacts/$t"/*; do
            [ -f "$a" ] && echo "input $a: $(od -An -tx1 -v "$a" | head -c 2000 | tr -s ' \n' ' ')"
        done
    fi
}
for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
    names+=("$t")
    if [ ${#pids[@]} -ge "$jobs" ]; then
        finish_one "${pids[0]}" "${names[0]}"
        pids=("${pids[@]:1}")
        names=("${names[@]:1}")
    fi
done
while [ ${#pids[@]} -gt 0 ]; do
    finish_one "${pids[0]}" "${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
done
exit $status
