#!/usr/bin/env bash
# Hundreds of stations on one server pair: N real NA processes, each in a
# pseudo-terminal of its own (build/bin/stations_bench), at an operator's pace
# on one keyed file of 20,000 addresses on a pair of servers set up as the
# admin guide advises (tests/support/pg_pair.sh: pg_auto_failover, the standby
# synchronous, the stations' name holding both nodes with
# target_session_attrs=read-write, over TCP), N = 64, 256, 512, 1000. After
# each run, pgbench with as many clients at the stations' rate of changes,
# running the statements of one change as the server store sends them
# (build/bin/pg_change_script). Prints docs/benchmarks.md's tables ("A
# thousand stations") in markdown and writes them into the page.
#
#   bench/stations/many_stations.sh [BUILD_DIR]     (build)
#
# A long run, not part of `make bench`: about 20 minutes, and the machine's
# whole memory and cores for a thousand stations. Its environment:
#   STATIONS_SECONDS    each run's window, the stations' and pgbench's (60)
#   STATIONS_WARMUP     the stations at work before each window, unmeasured (20)
#   STATIONS_COUNTS     the numbers of stations ("64 256 512 1000"); the
#                       first is the one the others' tails are measured against
#   BENCH_PAGE          the page to write (docs/benchmarks.md); "-" writes none
#   STATIONS_KEYS_DIR   a folder to keep each run's every key in (keys.N: when
#                       it was sent, its kind, its ms, the station), and the
#                       server's log
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/../readme_lib.sh"
. "$HERE/stations_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
SECONDS_EACH=${STATIONS_SECONDS:-60}
# Unmeasured, before each window: every station's first change (which
# prepares the session's statements for changes) and its cycle out of step
# with the others', as a depot's desks are by mid-morning.
WARMUP=${STATIONS_WARMUP:-20}
read -ra COUNTS <<<"${STATIONS_COUNTS:-64 256 512 1000}"
PAGE=${BENCH_PAGE:-$ROOT/docs/benchmarks.md}
RECORDS=20000
command -v jq >/dev/null || { echo "many_stations: jq is missing (make bench-deps)" >&2; exit 1; }
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[[ -x $PGBIN/pgbench ]] || { echo "many_stations: no pgbench (package postgresql; make deps)" >&2; exit 1; }
max=0
for n in "${COUNTS[@]}"; do ((n > max)) && max=$n; done
# The server's slots as the admin guide sizes them: a session a station, the
# engine's keepers, a probe of a slow answer now and then, rmutil beside.
MAX_CONNECTIONS=$((max + 100))

WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-many.XXXXXX")
chmod 711 "$WORK"
PAIR=$WORK/pair
cleanup() {
  if [[ -n ${STATIONS_KEYS_DIR:-} ]]; then
    mkdir -p "$STATIONS_KEYS_DIR" && cp "$WORK"/keys.* "$WORK"/stations.* "$STATIONS_KEYS_DIR"/ 2>/dev/null
    cp -r "$PAIR"/node*/log "$STATIONS_KEYS_DIR"/ 2>/dev/null || true
  fi
  jobs -p | xargs -r kill 2>/dev/null || true
  "$ROOT/tests/support/pg_pair.sh" destroy "$PAIR" >&2 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)
StationsFile "$BIN" "$WORK" "$RECORDS"
"$ROOT/tests/support/pg_pair.sh" start "$PAIR" "max_connections=$MAX_CONNECTIONS" >&2
read -r _ PORT1 PORT2 <"$PAIR/ports"
NAME="postgresql://postgres@127.0.0.1:$PORT1,127.0.0.1:$PORT2/na_test?target_session_attrs=read-write&file=addresses"
"$BIN/rmutil" copy "$ADDRESSES" "$NAME" >&2
PRIMARY_PORT=$("$ROOT/tests/support/pg_pair.sh" primary "$PAIR")
for node in node1 node2; do
  grep -qx "$PRIMARY_PORT" <(sed -n 4p "$PAIR/$node/postmaster.pid") && POSTMASTER=$(head -n 1 "$PAIR/$node/postmaster.pid")
done
StationContexts server- "$NAME" "$max"
"$BIN/pg_change_script" addresses "$RECORDS" >"$WORK/change.pgbench"
sql() { "$PGBIN/psql" -h 127.0.0.1 -p "$PRIMARY_PORT" -U postgres -d na_test -Atqc "$1"; }
history_entries() { sql 'SELECT count(*) FROM "addresses".change_history'; }

# The server's CPU so far, each second, as "EPOCH MS", into $1 until killed.
sample_cpu() {
  while :; do
    echo "$(date +%s.%N) $("$BIN/stations_bench" --server-cpu "$POSTMASTER")"
    sleep 1
  done >"$1"
}

for n in "${COUNTS[@]}"; do
  echo "stations: $n" >&2
  before=$(history_entries)
  "$BIN/stations_bench" --stations "$n" --records "$RECORDS" --contexts "$WORK/server-" --na "$BIN/NA" \
    --seconds "$SECONDS_EACH" --warmup "$WARMUP" --server-pid "$POSTMASTER" --keys-log "$WORK/keys.$n" >"$WORK/stations.$n"
  echo "history $(($(history_entries) - before))" >>"$WORK/stations.$n"
  # pgbench with as many clients at the rate the stations changed records.
  rate=$(awk '$1 == "changes" { c = $2 } $1 == "seconds" { s = $2 } END { r = c / s; printf "%.1f", r < 1 ? 1 : r }' "$WORK/stations.$n")
  echo "pgbench: $n clients at $rate transactions a second" >&2
  sample_cpu "$WORK/cpu.$n" &
  sampler=$!
  "$PGBIN/pgbench" -n -h 127.0.0.1 -p "$PRIMARY_PORT" -U postgres -M prepared -f "$WORK/change.pgbench" -c "$n" \
    -j 2 -R "$rate" -T "$SECONDS_EACH" -l --log-prefix="$WORK/txlog.$n" na_test >"$WORK/pgbench.$n.out" 2>&1 ||
    { cat "$WORK/pgbench.$n.out" >&2; exit 1; }
  kill "$sampler"
  wait "$sampler" 2>/dev/null || true
  # Its latencies, and the server's CPU a transaction over the seconds when
  # every client was in and still running: from 3 s after the first
  # transaction ended to 1 s before the last, by the CPU samples nearest inside.
  cat "$WORK/txlog.$n".* | awk '{ printf "%.3f %.6f\n", $3 / 1000, $5 + $6 / 1e6 }' >"$WORK/pgbench.$n.tx"
  latencies=$(cut -d' ' -f1 "$WORK/pgbench.$n.tx" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.1f %.1f %.1f", v[int((NR + 1) / 2)], v[int(NR * 0.99 + 0.5)], v[NR] }')
  cpu=$(awk -v cpu="$WORK/cpu.$n" '
    NR == 1 || $2 < first { first = $2 }
    $2 > last { last = $2 }
    { end[NR] = $2 }
    END {
      while ((getline line < cpu) > 0) {
        split(line, f, " ")
        if (f[1] >= first + 3 && t0 == "") { t0 = f[1]; c0 = f[2] }
        if (f[1] <= last - 1) { t1 = f[1]; c1 = f[2] }
      }
      for (i = 1; i <= NR; i++) if (end[i] > t0 && end[i] <= t1) inside++
      printf "%.3f", inside ? (c1 - c0) / inside : 0
    }' "$WORK/pgbench.$n.tx")
  echo "pgbench $latencies $cpu" >>"$WORK/stations.$n"
done

# Value of line "WORD ..." of a run's output, field F (2 = the first after WORD).
field() { awk -v w="$2" -v f="$3" '$1 == w { print $f }' "$WORK/stations.$1"; }
key() { awk -v k="$2" '$1 == "key" && $2 == k { if ($3 > 0) printf "%.1f / %.1f / %.1f", $4, $5, $6; else printf "-" }' "$WORK/stations.$1"; }
p99() { awk -v k="$2" '$1 == "key" && $2 == k { print $5 }' "$WORK/stations.$1"; }
kinds=("enter:entering an activity" "read:Modify's read" "confirm:confirm" "F10:F10" "PgDn:PgDn" \
  "leave_window:leaving the window" "inquiry_step:an Inquiry step")
base=${COUNTS[0]}
last=${COUNTS[-1]}

output=$WORK/figures.md
{
  ReadmeHeading "A thousand stations"
  echo "$(Commas $RECORDS) addresses on a server pair (the standby synchronous, max_connections $MAX_CONNECTIONS); each station a real NA in a pseudo-terminal of 80 x 25 at an operator's pace for ${SECONDS_EACH} s after ${WARMUP} s unmeasured; load at the start $load."
  echo
  echo "Ms from a key to the end of its answer on the screen, p50 / p99 / max, and each p99 at $last stations against $base's:"
  echo
  header="| key |"
  rule="|---|"
  for n in "${COUNTS[@]}"; do header+=" $n |"; rule+="---|"; done
  echo "$header p99 at $last / at $base |"
  echo "$rule---:|"
  for kind in "${kinds[@]}"; do
    line="| ${kind#*:} |"
    for n in "${COUNTS[@]}"; do line+=" $(key "$n" "${kind%%:*}") |"; done
    line+=" $(awk -v a="$(p99 "$last" "${kind%%:*}")" -v b="$(p99 "$base" "${kind%%:*}")" 'BEGIN { if (b > 0) printf "%.1fx", a / b }') |"
    echo "$line"
  done
  line="| keys timed |"
  for n in "${COUNTS[@]}"; do line+=" $(awk '$1 == "key" { n += $3 } END { print n + 0 }' "$WORK/stations.$n") |"; done
  echo "$line |"
  echo
  echo "Changes, what was lost, trips to ST and CPU; pgbench ran the statements of one change (\`pg_change_script\`'s, prepared) with as many clients at the stations' rate of changes, its server CPU taken while every client was in:"
  echo
  echo "| stations | changes/s | changes confirmed (warm-up included) / history entries | keys unanswered | trips to ST (status: count) | NA CPU ms a change | server CPU ms a change | pgbench: p50 / p99 / max ms, server CPU ms a transaction | server CPU x pgbench |"
  echo "|---:|---:|---|---:|---|---:|---:|---|---:|"
  for n in "${COUNTS[@]}"; do
    changes=$(field "$n" changes 2)
    seconds=$(field "$n" seconds 2)
    trips=$(awk '$1 == "trip" { printf "%s%s: %s", sep, $2, $3; sep = ", " }' "$WORK/stations.$n")
    perChange() { awk -v x="$(field "$n" "$1" 2)" -v c="$changes" 'BEGIN { if (c > 0) printf "%.2f", x / c; else printf "-" }'; }
    server=$(perChange server_cpu_ms)
    read -r _ b50 b99 bmax bcpu < <(grep '^pgbench ' "$WORK/stations.$n")
    ratio=$(awk -v a="$server" -v b="$bcpu" 'BEGIN { if (a != "-" && b > 0) printf "%.1f", a / b }')
    echo "| $n | $(awk -v c="$changes" -v s="$seconds" 'BEGIN { printf "%.1f", c / s }') | $(field "$n" confirmed 2) / $(field "$n" history 2) | $(field "$n" unanswered 2) | ${trips:-none} | $(perChange na_cpu_ms) | $server | $b50 / $b99 / $bmax, $bcpu | $ratio |"
  done
  echo
  echo "Memory at the end of each window, every station still in: the server's sessions (PSS counts a session's share of the pages it shares, the shared buffers among them; own is what its end gives back), all the primary's processes together, and a station's NA:"
  echo
  echo "| stations | sessions on the primary | a session: PSS / own / page tables, KiB (p50) | a session's own, most | the primary in all: PSS / own / page tables, MiB | an NA: PSS / own, KiB (p50) |"
  echo "|---:|---:|---|---:|---|---|"
  for n in "${COUNTS[@]}"; do
    read -r _ spss sown sownmax stables < <(grep '^session_memory_kb ' "$WORK/stations.$n")
    read -r _ apss aown atables < <(grep '^server_memory_mb ' "$WORK/stations.$n")
    read -r _ npss nown _ < <(grep '^na_memory_kb ' "$WORK/stations.$n")
    echo "| $n | $(field "$n" server_sessions 2) | $spss / $sown / $stables | $sownmax | $apss / $aown / $atables | $npss / $nown |"
  done
  echo
  worst=$(for kind in "${kinds[@]}"; do
    awk -v a="$(p99 "$last" "${kind%%:*}")" -v b="$(p99 "$base" "${kind%%:*}")" -v k="${kind#*:}" 'BEGIN { if (b > 0) printf "%.2f %s\n", a / b, k }'
  done | sort -g | tail -n 1)
  echo "Targets at $last stations: nothing lost and no trip to ST but the record manager's answers under contention (80); every key's p99 within 4x its figure at $base (the furthest: ${worst#* }, ${worst%% *}x); the server's CPU a change within 3x pgbench's a transaction at the same clients ($(
    awk -v x="$(field "$last" server_cpu_ms 2)" -v c="$(field "$last" changes 2)" -v t="$(grep '^pgbench ' "$WORK/stations.$last" | cut -d' ' -f5)" 'BEGIN { if (c > 0 && t > 0) printf "%.1fx", x / c / t }'))."
} >"$output"
cat "$output"
[[ $PAGE == - ]] || WriteFigures "$PAGE" bench/stations/many_stations.sh "$output"
