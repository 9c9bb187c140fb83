#!/usr/bin/env bash
# rmutil on a million addresses beside the sqlite3 command line doing the same
# work: load and import-csv against `.import` of the same rows into a table of
# the same columns with its indexes made after (as a fresh load does), and
# dump, export-csv and check against `sqlite3 -csv` of the records table's
# rows in key order. Wall-clock and CPU seconds and peak memory from GNU
# time; the ratio is of CPU time, which a busy disk disturbs least. Prints
# docs/benchmarks.md's table ("rmutil on a million records") in markdown.
#
#   bench/rmutil/readme_million.sh [BUILD_DIR] [RECORDS]    (build, 1000000)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
RECORDS=${2:-1000000}
for tool in sqlite3 awk; do
  command -v "$tool" >/dev/null || { echo "readme_million: $tool is missing" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "readme_million: /usr/bin/time is missing (package time)" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-million.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
load=$(cut -d' ' -f1-3 /proc/loadavg)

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

# The anchor of the loads: the columns of the records table, indexes after.
cat >anchor.sql <<'SQL'
CREATE TABLE record (id INTEGER PRIMARY KEY, version INTEGER NOT NULL, data BLOB NOT NULL, k0 BLOB NOT NULL, k1 BLOB NOT NULL, s1 INTEGER NOT NULL);
.mode csv
.import anchor.csv record
CREATE UNIQUE INDEX record_key0 ON record (k0);
CREATE INDEX record_key1 ON record (k1, s1);
SQL
rm -f anchor.db && run import-anchor sqlite3 anchor.db -init anchor.sql .quit
rm -f a.dat* && "$BIN/rmutil" create a.dat && run load "$BIN/rmutil" load a.dat records.txt
rm -f c.dat* && "$BIN/rmutil" create c.dat && run import-csv "$BIN/rmutil" import-csv c.dat addresses.csv
"$BIN/demo-setup" . 0 >/dev/null

run scan-anchor sqlite3 -csv a.dat 'SELECT * FROM record ORDER BY k0'
run dump "$BIN/rmutil" dump a.dat
run export-csv "$BIN/rmutil" export-csv a.dat
OK_STATUS=3 run check "$BIN/rmutil" check a.dat --context suite-context.json --control control.dat

field() { awk -v f="$2" '{ print $f }' "$1"; }
ratio() { awk -v a="$(field "$1" 2)" -v b="$(field "$2" 2)" 'BEGIN { printf "%.1f", a / b }'; }
ReadmeHeading "rmutil on a million records"
echo "$RECORDS addresses; load at the start $load."
echo
echo "| command | wall s | CPU s | peak MiB | anchor: wall / CPU s | CPU x anchor |"
echo "|---|---:|---:|---:|---|---:|"
for c in load import-csv; do
  echo "| \`rmutil $c\` | $(field $c 1) | $(field $c 2) | $(field $c 3) | \`sqlite3 .import\`, indexes after: $(field import-anchor 1) / $(field import-anchor 2) | $(ratio $c import-anchor) |"
done
for c in dump export-csv check; do
  echo "| \`rmutil $c\` | $(field $c 1) | $(field $c 2) | $(field $c 3) | \`sqlite3 -csv\` in key order: $(field scan-anchor 1) / $(field scan-anchor 2) | $(ratio $c scan-anchor) |"
done
