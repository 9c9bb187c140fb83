#!/usr/bin/env bash
# The suite context decoded and encoded again, as a start of NA and its
# transfer do (build/bin/context_bench): a real suite's context and the
# largest one read at all. CPU time, the median of 3 repetitions, and the
# process's peak resident memory after each (the real context runs first).
# Prints docs/benchmarks.md's table ("The suite context") in markdown.
#
#   bench/suite/readme_context.sh [BUILD_DIR]    (build)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
command -v jq >/dev/null || { echo "readme_context: jq is missing" >&2; exit 1; }

json=$("$BIN/context_bench" --benchmark_repetitions=3 --benchmark_min_time=0.2 --benchmark_format=json 2>/dev/null)
# The median's CPU time of benchmark $1 in seconds, and its peak in MiB.
seconds() {
  jq -r --arg name "$1" '.benchmarks[] | select(.aggregate_name == "median" and .run_name == $name) |
    .cpu_time * ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[.time_unit])' <<<"$json"
}
peak() {
  jq -r --arg name "$1" '.benchmarks[] | select(.aggregate_name == "median" and .run_name == $name) | .peak_rss_MiB' <<<"$json" |
    awk '{ printf "%.0f", $1 }'
}
real_ms=$(awk -v s="$(seconds BM_RealContext)" 'BEGIN { printf "%.2f", s * 1000 }')
largest_s=$(awk -v s="$(seconds BM_LargestContext)" 'BEGIN { printf "%.2f", s }')

ReadmeHeading "The suite context"
echo "| context decoded and encoded again | CPU (median of 3) | peak resident MiB |"
echo "|---|---:|---:|"
echo "| a real suite's (zone table 10 x 10 x 10, a few keys of other programs) | $real_ms ms | $(peak BM_RealContext) |"
echo "| the largest read at all (16 MiB, nearly all another program's value) | $largest_s s | $(peak BM_LargestContext) |"
