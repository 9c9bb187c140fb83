#!/usr/bin/env bash
# What one durable change costs under each way SQLite could journal it, and
# how many syncs it takes, beside the floor: one 4 KiB write and its data
# sync (dd with oflag=dsync). Each configuration makes CHANGES inserts, one
# transaction each, with the statements the record manager runs for one (the
# record, its count, its history entry), through the sqlite3 command line on
# a fresh copy of an address file of RECORDS records. The syncs are counted
# with strace; the time is the median of ROUNDS rounds, each of which runs
# every configuration and the floor once, so that a busy disk slows them all
# alike. Prints docs/benchmarks.md's table ("The record manager's journal") in markdown.
#
#   bench/recordmanager/readme_durable_change.sh [BUILD_DIR] [RECORDS] [CHANGES] [ROUNDS]
#                                                (build, 100000, 200, 5)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
RECORDS=${2:-100000}
CHANGES=${3:-200}
ROUNDS=${4:-5}
for tool in sqlite3 strace dd awk; do
  command -v "$tool" >/dev/null || { echo "readme_durable_change: $tool is missing" >&2; exit 1; }
done
# On the disk, as the address files are: not in a memory file system.
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-durable.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
load=$(cut -d' ' -f1-3 /proc/loadavg)

"$BIN/rmutil" create base.dat
awk -v n="$RECORDS" 'BEGIN { for (i = 0; i < n; i++)
    printf "%6d%-30s%-6s%-74s\n", i, "CUSTOMER " i, sprintf("N%05d", (i * 7919) % 100000), "" }' >records.txt
"$BIN/rmutil" load base.dat records.txt

# The statements of CHANGES changes, each as the record manager runs one.
changes() {
  local i
  for ((i = 1; i <= CHANGES; i++)); do
    printf "BEGIN IMMEDIATE;\n"
    printf "UPDATE keyed_file SET record_count = record_count + 1, last_sequence = last_sequence + 1;\n"
    printf "INSERT INTO record VALUES ((SELECT last_sequence FROM keyed_file), 1, zeroblob(116), CAST('X%05d' AS BLOB), CAST('N%05d' AS BLOB), (SELECT last_sequence FROM keyed_file));\n" "$i" $(((i * 7919) % 100000))
    printf "INSERT INTO change_history (key0, at, operation, login, host, program, before, after) VALUES (CAST('X%05d' AS BLOB), unixepoch(), 'insert', 'bench', 'host', 'bench', NULL, zeroblob(116));\n" "$i"
    printf "COMMIT;\n"
    if [[ -n "$1" ]]; then printf "PRAGMA wal_checkpoint(%s);\n" "$1"; fi
  done
}

# label | journal | synchronous | page size ("" for the file's 4 KiB) | more pragmas | checkpoint
CONFIGS=(
  "WAL, FULL (changes stay in -wal until a checkpoint)|WAL|FULL|||"
  "WAL, FULL, TRUNCATE checkpoint after each change|WAL|FULL|||TRUNCATE"
  "DELETE, FULL (the deletion is not synced)|DELETE|FULL|||"
  "DELETE, EXTRA|DELETE|EXTRA|||"
  "TRUNCATE, FULL|TRUNCATE|FULL|||"
  "PERSIST, NORMAL (a power loss may corrupt the file)|PERSIST|NORMAL|||"
  "**PERSIST, FULL** (the record manager's)|PERSIST|FULL||PRAGMA journal_size_limit = 1048576;|"
  "PERSIST, FULL, journal_size_limit 0|PERSIST|FULL||PRAGMA journal_size_limit = 0;|"
  "PERSIST, FULL, pages of 1 KiB|PERSIST|FULL|1024||"
  "PERSIST, FULL, pages of 16 KiB|PERSIST|FULL|16384||"
)

for n in "${!CONFIGS[@]}"; do
  IFS='|' read -r _ journal sync page more checkpoint <<<"${CONFIGS[$n]}"
  source=base.dat
  if [[ -n "$page" ]]; then
    source=base-$page.dat
    [[ -f "$source" ]] || sqlite3 base.dat "PRAGMA page_size = $page; VACUUM INTO '$source'"
  fi
  echo "$source" >"source-$n"
  { echo "PRAGMA journal_mode = $journal; PRAGMA synchronous = $sync; $more"; echo ".print MARK"; changes "$checkpoint"; } >"script-$n.sql"
done

# A fresh copy, on disk before the clock starts: its first sync would
# otherwise write the whole copy.
fresh() {
  rm -f c.dat c.dat-*
  cp "$(cat "source-$1")" c.dat
  sync c.dat
}

# Microseconds a change of configuration $1 ("floor" for the floor).
timed() {
  local start end
  if [[ "$1" == floor ]]; then
    dd if=/dev/zero of=floor.bin bs=4096 count="$CHANGES" status=none
    sync floor.bin
    start=$(date +%s%N)
    dd if=/dev/zero of=floor.bin bs=4096 count="$CHANGES" oflag=dsync conv=notrunc status=none
  else
    fresh "$1"
    start=$(date +%s%N)
    sqlite3 -bail c.dat <"script-$1.sql" >/dev/null
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000 / CHANGES))
}

for ((round = 1; round <= ROUNDS; round++)); do
  for n in "${!CONFIGS[@]}" floor; do timed "$n" >>"times-$n"; done
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
floor=$(median times-floor)

ReadmeHeading "A durable change: syncs and time"
echo "$RECORDS records, the median of $ROUNDS rounds of $CHANGES changes; load at the start $load."
echo
echo "| journal, synchronous | syncs a change | µs a change | x floor |"
echo "|---|---:|---:|---:|"
for n in "${!CONFIGS[@]}"; do
  fresh "$n"
  strace -f -e trace=fsync,fdatasync,write -o trace.txt sqlite3 -bail c.dat <"script-$n.sql" >/dev/null
  syncs=$(awk -v n="$CHANGES" '/MARK/ { m = 1; next } m && /(fsync|fdatasync)\(/ { s++ } END { printf "%.2f", s / n }' trace.txt)
  us=$(median "times-$n")
  echo "| ${CONFIGS[$n]%%|*} | $syncs | $us | $(awk -v a="$us" -v b="$floor" 'BEGIN { printf "%.1f", a / b }') |"
done
echo "| one 4 KiB write + fdatasync (the floor) | 1 | $floor | 1.0 |"

# The syncs of the record manager's configuration one by one: which file
# each is of, and what each costs (strace -T; the median over the changes).
for n in "${!CONFIGS[@]}"; do [[ "${CONFIGS[$n]}" == "**PERSIST, FULL**"* ]] && chosen=$n; done
fresh "$chosen"
strace -f -y -T -e trace=fsync,fdatasync,write -o trace.txt sqlite3 -bail c.dat <"script-$chosen.sql" >/dev/null
awk '/MARK/ { m = 1; next }
  m && /(fsync|fdatasync)\(/ {
    file = $0; sub(/^[^<]*</, "", file); sub(/>.*/, "", file)
    what = file ~ /-journal$/ ? "the journal" : file ~ /c\.dat$/ ? "the database file" : "the folder"
    t = $NF; gsub(/[<>]/, "", t)
    printf "%d %s|%d\n", s++ % 5 + 1, what, t * 1e6
  }' trace.txt >syncs.txt
echo
echo "The syncs of one change with PERSIST, FULL, in order (strace -T, the median over $CHANGES changes):"
echo
echo "| sync | of | µs |"
echo "|---:|---|---:|"
for k in 1 2 3 4 5; do
  what=$(awk -v k="$k" '$1 == k { sub(/^[0-9]+ /, ""); sub(/\|.*/, ""); print; exit }' syncs.txt)
  us=$(awk -v k="$k" -F'|' 'index($0, k " ") == 1 { print $2 }' syncs.txt | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "| $k | $what | $us |"
done
