#!/bin/sh
# Peak resident memory and throughput of the zuv command converting a large
# file to a file.  The input (1 GiB by default) is made by repeating one of
# the corpus concatenations; it and the output are removed afterwards.
#
#   bench/tool_memory.sh [ZUV_BINARY]
#
# Environment: ZUV_CORPUS (corpus folder), BENCH_DIR (scratch folder, needs
# room for twice the input), BENCH_MIB (input size in MiB, default 1024),
# BENCH_TO (output encodings, default "EUC SJIS JIS"), BENCH_JOBS (the -j
# counts, default "1 4": one thread, and pieces on four).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
zuv=${1:-$here/../build/tools/zuv}
corpus=${ZUV_CORPUS:-$here/../../shared/corpus}
seed=$corpus/big/dense-1M.EUC-JP.txt
mib=${BENCH_MIB:-1024}
targets=${BENCH_TO:-EUC SJIS JIS}
jobs_list=${BENCH_JOBS:-1 4}

[ -x "$zuv" ] || { echo "no zuv binary at $zuv (pass its path)" >&2; exit 2; }
[ -r "$seed" ] || { echo "no $seed (set ZUV_CORPUS)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (package 'time')" >&2; exit 2; }

dir=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/zuv-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM

# Whole copies of the seed until the size is reached.
want=$((mib * 1024 * 1024))
seed_bytes=$(wc -c < "$seed")
copies=$(((want + seed_bytes - 1) / seed_bytes))
i=0
while [ "$i" -lt "$copies" ]; do cat "$seed"; i=$((i + 1)); done > "$dir/in.txt"
bytes=$(wc -c < "$dir/in.txt")
echo "input: $bytes bytes ($copies copies of $(basename "$seed"))"
sync

for to in $targets; do
  for jobs in $jobs_list; do
    /usr/bin/time -v "$zuv" -j "$jobs" -t "$to" -o "$dir/out.txt" "$dir/in.txt" 2> "$dir/time.txt"
    rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$dir/time.txt")
    wall=$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time.txt")
    out=$(wc -c < "$dir/out.txt")
    awk -v to="$to" -v jobs="$jobs" -v rss="$rss" -v wall="$wall" -v in_bytes="$bytes" \
        -v out="$out" 'BEGIN {
        n = split(wall, t, ":"); s = 0
        for (i = 1; i <= n; i++) s = s * 60 + t[i]
        printf "%-5s -j%-2s peak RSS %6.2f MiB  %6.2f s  %7.1f MB/s  (output %d bytes)\n",
               to, jobs, rss / 1024, s, (s > 0 ? in_bytes / s / 1e6 : 0), out
    }'
    rm -f "$dir/out.txt"
  done
done
