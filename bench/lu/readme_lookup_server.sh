#!/usr/bin/env bash
# The lookup window's keys with its address file on a PostgreSQL server, over
# its Unix socket (build/bin/lu_bench --benchmark_filter=server:1): wall-clock
# time per key, from its arrival to the next wait, since the server's work is
# in another process; the median of 3 runs, on 1,000 and 1,000,000 records.
# The server is a private one, started for the run in a folder of its own and
# removed after it; building the million records on it takes a minute or
# two. Prints docs/benchmarks.md's table ("The lookup window on a server") in markdown.
#
#   bench/lu/readme_lookup_server.sh [BUILD_DIR] [MIN_TIME]    (build, 0.2 s)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
MIN_TIME=${2:-0.2}
command -v jq >/dev/null || { echo "readme_lookup_server: jq is missing" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-lu-server.XXXXXX")
trap 'StopBenchServer "$WORK"; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)
StartBenchServer "$WORK"

"$BIN/lu_bench" --benchmark_filter='server:1' --benchmark_repetitions=3 --benchmark_min_time="$MIN_TIME" \
  --benchmark_format=json >"$WORK/out.json" 2>"$WORK/err.txt" || { cat "$WORK/err.txt" >&2; exit 1; }
MEDIANS=$(BenchMedians real_time <"$WORK/out.json")
# The median's wall time in milliseconds of benchmark $1 on $2 records.
ms() {
  awk -v us="$(MedianOf "BM_$1/records:$2/server:1" %.3f)" 'BEGIN { printf "%.3f", us / 1000 }'
}

ReadmeHeading "The lookup window on a server"
echo "Wall ms per key, the median of 3 runs; a private server, files built for the run; load at the start $load."
echo
echo "| key | 1,000 records | 1,000,000 records | ratio |"
echo "|---|---:|---:|---:|"
for row in "PgDn:PageDown" "PgUp:PageUp" "End:End" "typed search:TypedSearch"; do
  small=$(ms "${row#*:}" 1000)
  large=$(ms "${row#*:}" 1000000)
  echo "| ${row%%:*} | $small ms | $large ms | $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.1f", a / b }') |"
done
