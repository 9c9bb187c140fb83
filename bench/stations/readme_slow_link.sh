#!/usr/bin/env bash
# A station far from its server: one NA in a pseudo-terminal on a keyed file
# of 20,000 addresses on a private server, reached through delay_proxy, a
# link that passes each chunk on 5 ms after it arrived in either direction
# (the container may not allow a network namespace with a delaying queue, so
# the link is a process of ours). The station walks the keys of the window,
# of a change and of an Inquiry five times, each key 0.4 s after the last
# answer, longer than rows read ahead are kept; per key, the round trips the
# proxy counted and the time from the key to its answer on the screen, the
# median of the five. Prints docs/benchmarks.md's table ("A station over a slow link").
#
#   bench/stations/readme_slow_link.sh [BUILD_DIR]     (build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/../readme_lib.sh"
. "$HERE/stations_lib.sh"
. "$ROOT/tests/support/free_port.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
DELAY_MS=5
command -v jq >/dev/null || { echo "readme_slow_link: jq is missing (make bench-deps)" >&2; exit 1; }
WORK=$(mktemp -d "${NA_BENCH_DIR:-/var/tmp}/na-slow-link.XXXXXX")
PROXY=""
trap '[[ -n $PROXY ]] && kill "$PROXY" 2>/dev/null; StopBenchServer "$WORK"; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
load=$(cut -d' ' -f1-3 /proc/loadavg)
StationsFolder "$BIN" "$WORK" 20000
for attempt in 1 2 3; do
  port=$(free_port)
  "$BIN/delay_proxy" "$port" "$SERVER_SOCKET/.s.PGSQL.5432" "$DELAY_MS" "$WORK/trips" &
  PROXY=$!
  sleep 0.2
  kill -0 "$PROXY" 2>/dev/null && break
  PROXY=""
done
[[ -n $PROXY ]] || { echo "readme_slow_link: the proxy did not start" >&2; exit 1; }
# The link is plain TCP: the server has no TLS, so asking for it would cost
# one more round trip at the connection only.
StationContexts slow- "postgresql://postgres@127.0.0.1:$port/na_bench?file=addresses&sslmode=disable" 1
"$BIN/stations_bench" --na "$BIN/NA" --contexts "$WORK/slow-" --slow-link "$WORK/trips" >"$WORK/steps"
[[ -n ${SLOW_LINK_STEPS:-} ]] && cp "$WORK/steps" "$SLOW_LINK_STEPS"

# The median of a step's figure (2: ms, 3: round trips) over its rounds.
median() { Median $(awk -F'|' -v s="$1" -v f="$2" '$1 == "step " s { print $f }' "$WORK/steps"); }
ReadmeHeading "A station over a slow link"
echo "One station on 20,000 addresses on a server, through a link delaying each direction by $DELAY_MS ms (\`delay_proxy\`); each key 0.4 s after the last answer; the median of 5 rounds; load at the start $load."
echo
echo "| key | before: round trips, ms | now: round trips | now: ms | target (round trips) |"
echo "|---|---|---:|---:|---|"
# Before: the figures measured through a proxy like this one before the
# station kept its connection and read pages ahead.
for row in "entering Modify|9|0 beyond its reads" "F10|24 and a new connection, 270|at most 2" \
  "PgDn|38, about 400|at most 2" "PgUp||at most 2" "leaving the window|9|" "Modify's read|2|at most 2" \
  "confirm|1|" "leaving Modify||" "entering Inquiry|9|0 beyond its reads" "Inquiry step|not measured|at most 2"; do
  IFS='|' read -r step before target <<<"$row"
  echo "| $step | ${before:--} | $(median "$step" 3) | $(median "$step" 2) | $target |"
done
