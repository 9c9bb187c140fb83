#!/usr/bin/env bash
# The record manager on a keyed file on a PostgreSQL server, over its Unix
# socket, beside the same prepared statement issued directly through libpq
# (build/bin/pg_recordmanager_bench, random interleaving), on keyed files of
# 1,000 and 1,000,000 records; Get Next in batches of 1,000 between Begin
# Read and End Read, as a scan reads; and the server's changes with their
# history entry against the same without it. The server is a private one, started
# for the run in a folder of its own and removed after it; building the
# million records on it takes a minute or two. Prints docs/benchmarks.md's two tables
# ("The record manager on a server") in markdown.
#
#   bench/recordmanager/readme_server.sh [BUILD_DIR] [MIN_TIME]    (build, 0.05 s)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
MIN_TIME=${2:-0.05}
command -v jq >/dev/null || { echo "readme_server: jq is missing" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-server.XXXXXX")
trap 'StopBenchServer "$WORK"; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)
StartBenchServer "$WORK"

"$BIN/pg_recordmanager_bench" --benchmark_enable_random_interleaving=true --benchmark_repetitions=3 \
  --benchmark_min_time="$MIN_TIME" --benchmark_format=json >"$WORK/out.json" 2>"$WORK/err.txt" ||
  { cat "$WORK/err.txt" >&2; exit 1; }
MEDIANS=$(BenchMedians real_time <"$WORK/out.json")
# "$1 / $2 (ratio)" of the benchmarks named $1 and $2 on $3 records.
cell() {
  PairRatio "$(MedianOf "$1/$3" %.1f)" "$(MedianOf "$2/$3" %.1f)"
}

ReadmeHeading "The record manager on a server"
echo "Median wall µs a call of 3 repetitions: engine / the same prepared statement through libpq (ratio); a private server, files built for the run; load at the start $load. Get Next reads in batches of 1,000 between Begin Read and End Read, as a scan does, beside the page statement that reads a batch called directly."
echo
echo "| operation | 1,000 | 1,000,000 |"
echo "|---|---|---|"
for row in "Get Equal:GetEqual" "Get Greater or Equal:GetGreaterOrEqual" "Get Equal, key only:GetEqualKeyOnly" \
  "Get Next, key 0:GetNext" "Stat:Stat"; do
  op=${row#*:}
  echo "| ${row%%:*} | $(cell "${op}Rm" "${op}Sql" 1000) | $(cell "${op}Rm" "${op}Sql" 1000000) |"
done
for op in Insert Update Delete; do
  echo "| $op (committed) | $(cell "${op}Rm" "${op}Sql<false>" 1000) | $(cell "${op}Rm" "${op}Sql<false>" 1000000) |"
done
echo
echo "The history entry on the server: the statements with their entry, called directly / the same without it (ratio), median wall µs:"
echo
echo "| change | 1,000 | 1,000,000 |"
echo "|---|---|---|"
for op in Insert Update Delete; do
  echo "| $op | $(cell "${op}Sql<false>" "${op}Plain" 1000) | $(cell "${op}Sql<false>" "${op}Plain" 1000000) |"
done
