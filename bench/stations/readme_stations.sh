#!/usr/bin/env bash
# Many stations on one address file of 20,000 addresses: N real NA
# processes, each in a pseudo-terminal of its own (build/bin/stations_bench),
# on a file they share and on one keyed file on a private server over its
# Unix socket, at an operator's pace and in bursts, N = 1, 8, 32, 64. Beside
# them, pgbench running the statements of one change as the server store
# sends them (printed by build/bin/pg_change_script from the store's own
# statements), with as many clients, for the server's CPU a transaction.
# Prints docs/benchmarks.md's tables ("Many stations") in markdown.
#
#   bench/stations/readme_stations.sh [BUILD_DIR]     (build)
#
# Each run is short by default so that `make bench` stays within minutes;
# longer windows give steadier tails:
#   STATIONS_OPERATOR_SECONDS   the window of a run at an operator's pace (20)
#   STATIONS_BURST_SECONDS      the window of a run in bursts, and pgbench's (10)
#   STATIONS_COUNTS             the numbers of stations ("1 8 32 64")
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../readme_lib.sh"
. "$HERE/stations_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
OPERATOR_SECONDS=${STATIONS_OPERATOR_SECONDS:-20}
BURST_SECONDS=${STATIONS_BURST_SECONDS:-10}
read -ra COUNTS <<<"${STATIONS_COUNTS:-1 8 32 64}"
RECORDS=20000
command -v jq >/dev/null || { echo "readme_stations: jq is missing (make bench-deps)" >&2; exit 1; }
# pgbench comes with the server (package postgresql), beside its other programs.
PGBENCH=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)/pgbench
[[ -x $PGBENCH ]] || { echo "readme_stations: no pgbench (package postgresql; make deps)" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-stations.XXXXXX")
trap 'StopBenchServer "$WORK"; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)
StationsFolder "$BIN" "$WORK" "$RECORDS"
max=0
for n in "${COUNTS[@]}"; do ((n > max)) && max=$n; done
StationContexts file- addresses.dat "$max"
StationContexts server- "postgresql://postgres@/na_bench?host=$SERVER_SOCKET&file=addresses" "$max"
"$BIN/pg_change_script" addresses "$RECORDS" >"$WORK/change.pgbench"

for store in file server; do
  for pace in operator burst; do
    for n in "${COUNTS[@]}"; do
      options=(--stations "$n" --records "$RECORDS" --contexts "$WORK/$store-" --na "$BIN/NA")
      if [[ $pace == burst ]]; then options+=(--burst --seconds "$BURST_SECONDS"); else options+=(--seconds "$OPERATOR_SECONDS"); fi
      [[ $store == server ]] && options+=(--server-pid "$POSTMASTER")
      echo "stations: $store, $pace, $n" >&2
      "$BIN/stations_bench" "${options[@]}" >"$WORK/$store.$pace.$n"
    done
  done
done
# pgbench: the same statements a change sends, as many clients as stations.
for n in "${COUNTS[@]}"; do
  echo "pgbench: $n clients" >&2
  before=$("$BIN/stations_bench" --server-cpu "$POSTMASTER")
  "$PGBENCH" -n -h "$SERVER_SOCKET" -U postgres -M prepared -f "$WORK/change.pgbench" -c "$n" -j 2 \
    -T "$BURST_SECONDS" na_bench >"$WORK/pgbench.$n" 2>&1 || { cat "$WORK/pgbench.$n" >&2; exit 1; }
  # The server reaps the ended sessions' processes, and counts their CPU,
  # a moment after pgbench has gone.
  sleep 1
  after=$("$BIN/stations_bench" --server-cpu "$POSTMASTER")
  tps=$(awk '/^tps = / { print $3 }' "$WORK/pgbench.$n")
  transactions=$(awk '/number of transactions actually processed/ { print $NF }' "$WORK/pgbench.$n")
  echo "$tps $(awk -v a="$after" -v b="$before" -v t="$transactions" 'BEGIN { printf "%.3f", (a - b) / t }')" \
    >"$WORK/anchor.$n"
done

# pgbench again at the operator's pace of the most stations, its transactions
# at the rate their changes came: the tail of the same statements on this
# machine and disk, beside the stations' keys.
last=${COUNTS[-1]}
rate=$(awk '$1 == "changes" { c = $2 } $1 == "seconds" { s = $2 } END { r = c / s; printf "%.1f", r < 1 ? 1 : r }' "$WORK/server.operator.$last")
echo "pgbench: $last clients at $rate transactions a second" >&2
"$PGBENCH" -n -h "$SERVER_SOCKET" -U postgres -M prepared -f "$WORK/change.pgbench" -c "$last" -j 2 -R "$rate" \
  -T "$OPERATOR_SECONDS" -l --log-prefix="$WORK/paced" na_bench >"$WORK/pgbench.paced" 2>&1 ||
  { cat "$WORK/pgbench.paced" >&2; exit 1; }
pacedP99=$(cat "$WORK"/paced.* | awk '{ print $3 / 1000 }' | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f", v[int(NR * 0.99 + 0.5)] }')
pacedP50=$(cat "$WORK"/paced.* | awk '{ print $3 / 1000 }' | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] }')

# Value of line "WORD ..." of a run's output, field F (2 = the first after WORD).
field() { awk -v w="$2" -v f="$3" '$1 == w { print $f }' "$WORK/$1"; }
key() {
  awk -v k="$2" '$1 == "key" && $2 == k { if ($3 > 0) printf "%.1f / %.1f / %.1f", $4, $5, $6; else printf "-" }' "$WORK/$1"
}
timed() { awk '$1 == "key" { n += $3 } END { print n + 0 }' "$WORK/$1"; }
kinds=("enter:entering an activity" "read:Modify's read" "confirm:confirm" "F10:F10" "PgDn:PgDn" \
  "leave_window:leaving the window" "inquiry_step:an Inquiry step")

ReadmeHeading "Many stations"
echo "$(Commas $RECORDS) addresses; each station a real NA in a pseudo-terminal of 80 x 25; runs of ${OPERATOR_SECONDS} s at an operator's pace and ${BURST_SECONDS} s in bursts; load at the start $load."
echo
for pace in operator burst; do
  if [[ $pace == operator ]]; then
    echo "Ms from a key to the end of its answer on the screen, at an operator's pace, p50 / p99 / max:"
  else
    echo "The same in bursts (each key as soon as the last is answered):"
  fi
  echo
  header="| key |"
  rule="|---|"
  for store in file server; do
    for n in "${COUNTS[@]}"; do
      header+=" $store, $n |"
      rule+="---|"
    done
  done
  echo "$header"
  echo "$rule"
  for kind in "${kinds[@]}"; do
    line="| ${kind#*:} |"
    for store in file server; do
      for n in "${COUNTS[@]}"; do line+=" $(key "$store.$pace.$n" "${kind%%:*}") |"; done
    done
    echo "$line"
  done
  line="| keys timed (the kinds above) |"
  for store in file server; do
    for n in "${COUNTS[@]}"; do line+=" $(timed "$store.$pace.$n") |"; done
  done
  echo "$line"
  echo
done

echo "Changes, trips to ST and CPU; the anchor is pgbench running the statements of one change (\`pg_change_script\`'s, prepared) with as many clients as stations for ${BURST_SECONDS} s:"
echo
echo "| stations | store | pace | changes/s | trips to ST (status: count) | NA CPU ms a change | server CPU ms a change | pgbench: tps, server CPU ms a transaction | server CPU x pgbench |"
echo "|---:|---|---|---:|---|---:|---:|---|---:|"
for n in "${COUNTS[@]}"; do
  read -r tps perTx <"$WORK/anchor.$n"
  for store in file server; do
    for pace in operator burst; do
      out=$store.$pace.$n
      changes=$(field "$out" changes 2)
      seconds=$(field "$out" seconds 2)
      trips=$(awk '$1 == "trip" { printf "%s%s: %s", sep, $2, $3; sep = ", " }' "$WORK/$out")
      rate=$(awk -v c="$changes" -v s="$seconds" 'BEGIN { printf "%.1f", c / s }')
      perChange() { awk -v x="$(field "$out" "$1" 2)" -v c="$changes" 'BEGIN { if (c > 0) printf "%.2f", x / c; else printf "-" }'; }
      na=$(perChange na_cpu_ms)
      server=""
      anchor=""
      ratio=""
      if [[ $store == server ]]; then
        server=$(perChange server_cpu_ms)
        if [[ $pace == burst ]]; then
          anchor="$(printf '%.0f' "$tps"), $perTx"
          ratio=$(awk -v a="$server" -v b="$perTx" 'BEGIN { if (a != "-" && b > 0) printf "%.1f", a / b }')
        fi
      fi
      echo "| $n | $store | $pace | $rate | ${trips:-none} | $na | $server | $anchor | $ratio |"
    done
  done
done
echo
worst=$(awk '$1 == "key" && $3 > 0 { if ($5 > w) { w = $5; k = $2 } } END { printf "%s %.1f", k, w }' "$WORK/server.operator.$last")
read -r tps perTx <"$WORK/anchor.$last"
burst=$(awk -v x="$(field "server.burst.$last" server_cpu_ms 2)" -v c="$(field "server.burst.$last" changes 2)" \
  -v t="$perTx" 'BEGIN { printf "%.1f", x / c / t }')
echo "Targets at $last stations on the server: every key's p99 under 5 ms at an operator's pace (the slowest: ${worst% *}, ${worst#* } ms; pgbench's transaction of a change's statements at the same rate, $last clients: p50 $pacedP50 ms, p99 $pacedP99 ms); in bursts, the server's CPU a change within 3x of pgbench's a transaction (${burst}x)."
