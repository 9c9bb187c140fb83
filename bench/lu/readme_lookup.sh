#!/usr/bin/env bash
# The lookup window's keys on 1,000 and 1,000,000 records of a file
# (build/bin/lu_bench; CPU time per key, from its arrival to the next wait).
# A key's reads are one read transaction of the file, so what a page move
# costs should hardly grow with the file. Prints docs/benchmarks.md's table ("The lookup
# window") in markdown.
#
#   bench/lu/readme_lookup.sh [BUILD_DIR]    (build)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
load=$(cut -d' ' -f1-3 /proc/loadavg)
csv=$("$BIN/lu_bench" --benchmark_filter='server:0' --benchmark_format=csv --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null)
# The median's CPU time in microseconds of benchmark $1 on $2 records.
cpu() {
  awk -F, -v name="\"BM_$1/records:$2/server:0_median\"" '$1 == name { printf "%.0f", $4 }' <<<"$csv"
}
ReadmeHeading "The lookup window on a file"
echo "CPU µs per key, the median of 3 runs; load at the start $load."
echo
echo "| key | 1,000 records | 1,000,000 records | ratio |"
echo "|---|---:|---:|---:|"
for row in "PgDn:PageDown" "PgUp:PageUp" "End:End" "typed search:TypedSearch"; do
  small=$(cpu "${row#*:}" 1000)
  large=$(cpu "${row#*:}" 1000000)
  echo "| ${row%%:*} | $small µs | $large µs | $(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.1f", a / b }') |"
done
