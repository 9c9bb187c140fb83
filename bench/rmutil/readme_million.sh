#!/usr/bin/env bash
# rmutil on 100,000 and a million addresses beside the sqlite3 command line
# doing the same work: load and import-csv against `.import` of the same rows
# into a table of the same columns with its indexes made after (as a fresh
# load does), and dump, export-csv and check against `sqlite3 -csv` of the
# records table's rows in key order. Wall-clock and CPU seconds and peak
# memory from GNU time, each the median of BENCH_ROUNDS rounds (default 3);
# the ratio is of CPU time, which a busy disk disturbs least, the median of
# each round's ratio, the anchor run in the same round just before. Prints
# docs/benchmarks.md's tables ("rmutil on a million records") in markdown.
#
# BENCH_BEFORE names the build folder of the program before a change: its
# load and import-csv then run in each round too, beside the others, and the
# loads' rows show its figures.
#
#   bench/rmutil/readme_million.sh [BUILD_DIR] [RECORDS ...]    (build, 100000 1000000)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
shift || true
SIZES=(100000 1000000)
[[ $# -gt 0 ]] && SIZES=("$@")
ROUNDS=${BENCH_ROUNDS:-3}
BEFORE=
[[ -n ${BENCH_BEFORE:-} ]] && BEFORE=$(cd "$BENCH_BEFORE/bin" && pwd)
# Within this many times the anchor's CPU.
LOAD_TARGET=1.5
for tool in sqlite3 awk; do
  command -v "$tool" >/dev/null || { echo "readme_million: $tool is missing" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "readme_million: /usr/bin/time is missing (package time)" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-million.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# Runs a command under GNU time; appends "wall cpu peakMiB" to $1. Any exit
# status but 0 (and OK_STATUS, when set) stops the benchmark.
run() {
  local out=$1 status=0
  shift
  /usr/bin/time -f '%e %U %S %M' -o time.txt "$@" >/dev/null || status=$?
  if [[ $status -ne 0 && $status -ne ${OK_STATUS:-0} ]]; then
    echo "readme_million: $* failed (exit status $status)" >&2
    exit 1
  fi
  tail -n 1 time.txt | awk '{ printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024 }' >>"$out"
}

# fresh_load BIN FILE TIMES COMMAND...: FILE made anew by BIN's rmutil
# create, then the command run as run does, its figures appended to TIMES.
fresh_load() {
  local bin=$1 file=$2
  shift 2
  rm -f "$file"* && "$bin/rmutil" create "$file" && run "$@"
}

# The median of field $2 of file $1's rounds.
field() { awk -v f="$2" '{ print $f }' "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The median, over the rounds, of $1's CPU over $2's.
ratio() {
  paste -d' ' "$1" "$2" | awk '{ print ($5 > 0 ? $2 / $5 : 0) }' | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }'
}

# The anchor of the loads: the columns of the records table, indexes after.
cat >anchor.sql <<'SQL'
CREATE TABLE record (id INTEGER PRIMARY KEY, version INTEGER NOT NULL, data BLOB NOT NULL, k0 BLOB NOT NULL, k1 BLOB NOT NULL, s1 INTEGER NOT NULL);
.mode csv
.import anchor.csv record
CREATE UNIQUE INDEX record_key0 ON record (k0);
CREATE INDEX record_key1 ON record (k1, s1);
SQL

ReadmeHeading "rmutil on a million records"
echo "Each figure the median of $ROUNDS rounds, taken in turns on a machine that may be shared."
for RECORDS in "${SIZES[@]}"; do
rm -f -- *.times
# The same addresses three ways: fixed-length records, CSV, and the anchor's
# CSV of the records table's columns. Every hundredth a likely duplicate, so
# that check has findings to write.
awk -v n="$RECORDS" 'BEGIN { for (i = 0; i < n; i++) {
    name = (i % 100 == 99) ? "CUSTOMER " (i - 1) : "CUSTOMER " i
    printf "%6d%-30s%-6s%-24s%-24s%-16s%-2s%-7s%-1s\n", i, name, "AB" (i % 1000), "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", "0" } }' >records.txt
awk 'BEGIN { print "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode" }
     { printf "%d,%s,%s,%s,,%s,%s,%s,%s\n", $1, substr($0, 7, 30), substr($0, 37, 6), substr($0, 43, 24), substr($0, 91, 16), substr($0, 107, 2), substr($0, 109, 7), substr($0, 116, 1) }' records.txt |
  sed 's/  *,/,/g' >addresses.csv
awk '{ printf "%d,1,\"%s\",\"%s\",\"%s\",%d\n", NR, $0, substr($0, 1, 6), substr($0, 37, 6), NR }' records.txt >anchor.csv

for ((round = 1; round <= ROUNDS; round++)); do
  rm -f anchor.db && run import-anchor.times sqlite3 anchor.db -init anchor.sql .quit
  fresh_load "$BIN" a.dat load.times "$BIN/rmutil" load a.dat records.txt
  fresh_load "$BIN" c.dat import-csv.times "$BIN/rmutil" import-csv c.dat addresses.csv
  if [[ -n $BEFORE ]]; then
    fresh_load "$BEFORE" b.dat load-before.times "$BEFORE/rmutil" load b.dat records.txt
    fresh_load "$BEFORE" b.dat import-csv-before.times "$BEFORE/rmutil" import-csv b.dat addresses.csv
    rm -f b.dat*
  fi
done
rm -f c.dat*
rm -f suite-context.json control.dat
"$BIN/demo-setup" . 0 >/dev/null
for ((round = 1; round <= ROUNDS; round++)); do
  run scan-anchor.times sqlite3 -csv a.dat 'SELECT * FROM record ORDER BY k0'
  run dump.times "$BIN/rmutil" dump a.dat
  run export-csv.times "$BIN/rmutil" export-csv a.dat
  OK_STATUS=3 run check.times "$BIN/rmutil" check a.dat --context suite-context.json --control control.dat
done

echo
echo "$RECORDS addresses:"
echo
header="| command | wall s | CPU s | peak MiB | anchor: wall / CPU s | CPU x anchor | target |"
rule="|---|---:|---:|---:|---|---:|---|"
if [[ -n $BEFORE ]]; then
  header+=" before: CPU s, x anchor |"
  rule+="---|"
fi
echo "$header"
echo "$rule"
for c in load import-csv; do
  row="| \`rmutil $c\` | $(field $c.times 1) | $(field $c.times 2) | $(field $c.times 3) | \`sqlite3 .import\`, indexes after: $(field import-anchor.times 1) / $(field import-anchor.times 2) | $(ratio $c.times import-anchor.times) | at most $LOAD_TARGET |"
  [[ -n $BEFORE ]] && row+=" $(field $c-before.times 2), $(ratio $c-before.times import-anchor.times) |"
  echo "$row"
done
for c in dump export-csv check; do
  row="| \`rmutil $c\` | $(field $c.times 1) | $(field $c.times 2) | $(field $c.times 3) | \`sqlite3 -csv\` in key order: $(field scan-anchor.times 1) / $(field scan-anchor.times 2) | $(ratio $c.times scan-anchor.times) | |"
  [[ -n $BEFORE ]] && row+=" |"
  echo "$row"
done
rm -f a.dat* anchor.db
done
# check_million.sh times rmutil check and measures its peak memory; it runs the
# built programs, so there is nothing to build here. Run it by hand.
