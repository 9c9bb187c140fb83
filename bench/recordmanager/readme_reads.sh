#!/usr/bin/env bash
# The record manager's reads beside the same SQLite statement called directly
# (build/bin/recordmanager_bench, random interleaving, so that the engine's
# repetitions and the direct statement's alternate and a change of load falls
# on both alike), on address files of 1,000, 100,000 and 1,000,000 records and
# on one of 100,000 with only 100 distinct abbreviated names (key 1). The
# files are built for the run in a folder of its own, on the disk (about a
# minute). The durable changes are readme_history_changes.sh's. Prints
# docs/benchmarks.md's table ("The record manager's reads") in markdown.
#
#   bench/recordmanager/readme_reads.sh [BUILD_DIR] [MIN_TIME]    (build, 0.2 s)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
MIN_TIME=${2:-0.2}
command -v jq >/dev/null || { echo "readme_reads: jq is missing" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-reads.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)

NA_BENCH_DIR=$WORK "$BIN/recordmanager_bench" --benchmark_enable_random_interleaving=true \
  --benchmark_filter='^(GetEqual|GetGreaterOrEqual|GetEqualKeyOnly|GetNext\.key[01]|GetPrevious\.key[01]|Stat)/' \
  --benchmark_min_time="$MIN_TIME" --benchmark_format=json >"$WORK/reads.json" 2>"$WORK/reads.err" ||
  { cat "$WORK/reads.err" >&2; exit 1; }
MEDIANS=$(BenchMedians cpu_time <"$WORK/reads.json")
repeats=$(jq -r '[.benchmarks[] | select(.aggregate_name == "median")][0].repetitions' "$WORK/reads.json")

# "engine / direct (ratio)" of operation $1 on $2 records with $3 distinct key-1 values.
cell() {
  PairRatio "$(MedianOf "$1/rm/records:$2/distinct_key1:$3/repeats:$repeats" %.2f)" \
    "$(MedianOf "$1/sql/records:$2/distinct_key1:$3/repeats:$repeats" %.2f)"
}

ReadmeHeading "The record manager's reads"
echo "CPU µs per call, the median of $repeats repetitions: engine / the same SQLite statement called directly (ratio); files built for the run; load at the start $load."
echo
echo "| operation | 1,000 | 100,000 | 1,000,000 | 100,000, 100 key-1 values |"
echo "|---|---|---|---|---|"
for row in "Get Equal:GetEqual" "Get Greater or Equal:GetGreaterOrEqual" "Get Equal, key only:GetEqualKeyOnly" \
  "Get Next, key 0:GetNext.key0" "Get Previous, key 0:GetPrevious.key0" "Get Next, key 1:GetNext.key1" \
  "Get Previous, key 1:GetPrevious.key1" "Stat:Stat"; do
  op=${row#*:}
  echo "| ${row%%:*} | $(cell "$op" 1000 0) | $(cell "$op" 100000 0) | $(cell "$op" 1000000 0) | $(cell "$op" 100000 100) |"
done
