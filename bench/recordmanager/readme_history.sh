#!/usr/bin/env bash
# What the change history costs. Its reads (build/bin/history_bench, on a file
# of 1,000,000 entries and as many records, built for the run in a folder of
# its own): one customer's six entries on an open file and with the open that
# `rmutil history` does; then the whole command for one customer and for the
# whole history, under GNU time. Its writes: the record manager's durable
# changes, each with its history entry, beside the same statements called
# directly without one (build/bin/recordmanager_bench, random interleaving),
# on files of 1,000 and 100,000 records; the direct side also skips the
# engine, so a ratio bounds the history's cost from above. Prints docs/benchmarks.md's
# two tables ("The change history") in markdown.
#
#   bench/recordmanager/readme_history.sh [BUILD_DIR]    (build)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
command -v jq >/dev/null || { echo "readme_history: jq is missing" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "readme_history: /usr/bin/time is missing (package time)" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-history.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)
export NA_BENCH_DIR=$WORK

# Google Benchmark's JSON of program $1 with the arguments after it, or its
# errors and a failure.
bench_json() {
  local program=$1
  shift
  "$BIN/$program" --benchmark_format=json "$@" >"$WORK/out.json" 2>"$WORK/err.txt" ||
    { cat "$WORK/err.txt" >&2; exit 1; }
  cat "$WORK/out.json"
}

reads=$(bench_json history_bench --benchmark_repetitions=3 --benchmark_min_time=0.2)
MEDIANS=$(BenchMedians cpu_time <<<"$reads")
open_file=$(MedianOf "ReadOneCustomer/open_file" %.0f)
with_open=$(MedianOf "ReadOneCustomer/with_open" %.0f)
MEDIANS=$(BenchMedians real_time <<<"$reads")
open_file_wall=$(MedianOf "ReadOneCustomer/open_file" %.0f)
with_open_wall=$(MedianOf "ReadOneCustomer/with_open" %.0f)

# The file history_bench built; customer 1 of those it reads (1 * 15,625, in
# base 36) has six entries.
file=$WORK/history-1000000.dat
[[ -f "$file" ]] || { echo "readme_history: history_bench left no $file" >&2; exit 1; }
# GNU time of rmutil with the arguments given: "wall CPU peakMiB", the
# median of three runs by wall time.
timed() {
  local n
  for n in 1 2 3; do
    /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$BIN/rmutil" "$@" >/dev/null
    tail -n 1 "$WORK/time.txt" | awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }'
  done | sort -g | sed -n 2p
}
# One customer's command takes milliseconds, below GNU time's hundredths:
# its wall time from the clock, the median of five, and its peak from GNU time.
one_wall=$(for n in 1 2 3 4 5; do
  start=$(date +%s%N)
  "$BIN/rmutil" history "$file" 000C21 >/dev/null
  echo $((($(date +%s%N) - start) / 1000))
done | sort -n | sed -n 3p | awk '{ printf "%.1f", $1 / 1000 }')
read -r _ _ one_mib <<<"$(timed history "$file" 000C21)"
read -r all_wall all_cpu all_mib <<<"$(timed history "$file")"
entries=$("$BIN/rmutil" history "$file" --csv | tail -n +2 | wc -l)
lines=$("$BIN/rmutil" history "$file" 000C21 --csv | tail -n +2 | wc -l)

changes=$(bench_json recordmanager_bench --benchmark_enable_random_interleaving=true \
  --benchmark_filter='^(Insert|Update|Delete)/(rm|sql)/records:(1000|100000)/')
MEDIANS=$(BenchMedians real_time <<<"$changes")
cell() {
  PairRatio "$(MedianOf "$1/rm/records:$2/distinct_key1:0/iterations:200/repeats:5" %.0f)" \
    "$(MedianOf "$1/sql/records:$2/distinct_key1:0/iterations:200/repeats:5" %.0f)"
}

ReadmeHeading "The change history"
echo "A file of 1,000,000 records and as many history entries (built for the run); load at the start $load."
echo
echo "| reading the history | wall | CPU | peak MiB |"
echo "|---|---:|---:|---:|"
echo "| one customer's $lines entries, on an open file (history_bench, median of 3) | $open_file_wall µs | $open_file µs | |"
echo "| the same with the open that \`rmutil history\` does | $(awk -v u="$with_open_wall" 'BEGIN { printf "%.2f", u / 1000 }') ms | $(awk -v u="$with_open" 'BEGIN { printf "%.2f", u / 1000 }') ms | |"
echo "| \`rmutil history FILE CUSTNO\`, the whole command with its start (median of 5) | $one_wall ms | | $one_mib |"
echo "| \`rmutil history FILE\`, all $(Commas "$entries") entries (median of 3) | $all_wall s | $all_cpu s | $all_mib |"
echo
echo "Durable changes (recordmanager_bench): median wall µs a change of 5 repetitions of 200, the engine with its history entry / the same statements called directly without one (ratio):"
echo
echo "| change | 1,000 records | 100,000 records |"
echo "|---|---|---|"
for op in Insert Update Delete; do
  echo "| $op | $(cell "$op" 1000) | $(cell "$op" 100000) |"
done
