#!/usr/bin/env bash
# Durable Insert, Update and Delete as bare SQLite statements in each way the
# record manager could journal its changes, and through the record manager's
# own connection (build/bin/journal_mode_bench, random interleaving, so that
# the configurations take turns and a busy disk slows them all alike), on a
# file of 100,000 addresses built for the run in a folder of its own. The
# syncs of each are counted in readme_durable_change.sh. Prints docs/benchmarks.md's table
# ("Journal modes") in markdown.
#
#   bench/recordmanager/readme_journal_modes.sh [BUILD_DIR]    (build)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
command -v jq >/dev/null || { echo "readme_journal_modes: jq is missing" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-journal.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)

NA_BENCH_DIR=$WORK "$BIN/journal_mode_bench" --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$WORK/out.json" 2>"$WORK/err.txt" || { cat "$WORK/err.txt" >&2; exit 1; }
MEDIANS=$(BenchMedians real_time <"$WORK/out.json")
repeats=$(jq -r '[.benchmarks[] | select(.aggregate_name == "median")][0].repetitions' "$WORK/out.json")
iterations=$(jq -r '[.benchmarks[] | select(.aggregate_name == "median")][0].run_name | capture("iterations:(?<n>[0-9]+)").n' "$WORK/out.json")

ReadmeHeading "Journal modes"
echo "100,000 addresses; median wall µs a change over $repeats repetitions of $iterations; load at the start $load."
echo
echo "| journal, synchronous | Insert | Update | Delete |"
echo "|---|---:|---:|---:|"
n=0
for row in "WAL, FULL (the earlier configuration):wal" \
  "WAL, FULL, PASSIVE checkpoint after each change:wal+checkpoint-passive" \
  "WAL, FULL, TRUNCATE checkpoint after each change:wal+checkpoint-truncate" \
  "DELETE, FULL (the deletion is not synced):delete" "DELETE, EXTRA:delete+extra" "TRUNCATE, FULL:truncate" \
  "**PERSIST, FULL** (chosen):persist" "the record manager's own connection (PERSIST, FULL):record-manager"; do
  line="| ${row%%:*}"
  for op in Insert Update Delete; do
    line+=" | $(MedianOf "$op/${row#*:}/$n/iterations:$iterations/repeats:$repeats" %.0f)"
  done
  echo "$line |"
  n=$((n + 1))
done
