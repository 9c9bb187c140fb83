#!/usr/bin/env bash
# rmutil copy between a file and a private PostgreSQL server, beside psql's
# \copy of the same rows, from copy_bench.sh on 100,000 and 1,000,000
# records. Prints docs/benchmarks.md's copy table in markdown, and the wire's part (the
# records read in key 1's order, from the file and from the server).
#
#   bench/recordmanager/readme_copy.sh [BUILD_DIR]    (build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
. "$HERE/../readme_lib.sh"
BUILD=$(cd "${1:-build}" && pwd)
load=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d /var/tmp/na-bench-copy.XXXXXX)
trap 'StopBenchServer "$work"; rm -rf "$work"' EXIT
# copy_bench.sh starts the server in $work/pg; as root it runs as postgres,
# which must be able to enter the folder.
chmod 711 "$work"

# copy_bench.sh takes the build folder relative to the checkout.
out=$(cd "$ROOT" && NA_BENCH_DIR="$work" "$HERE/copy_bench.sh" "$(realpath --relative-to="$ROOT" "$BUILD")" 2>&1)
figure() {  # figure N WHAT: "X s" or "X s, Y MB peak" of copy_bench's line "N records, WHAT: ..."
  awk -v n="$1" -v what="$2" '
    index($0, n " records, " what ": ") == 1 {
      sub(/.*: /, ""); split($0, f, /[ ,]+/)
      if ($0 ~ /KB peak/) printf "%s s, %d MB peak", f[1], f[3] / 1000; else printf "%s s", f[1]
    }' <<<"$out"
}
grep -q "differs\|short" <<<"$out" && { echo "readme_copy: $out" >&2; exit 1; }

ReadmeHeading "rmutil copy between a file and the server"
echo "Files and a private server built for the run; load at the start $load."
echo
echo "| records | file to server | psql \\copy | server to file | psql \\copy | reading the file / the server by key 1 |"
echo "|---|---|---|---|---|---|"
for n in 100000 1000000; do
  echo "| $(Commas "$n") | $(figure "$n" "file to server") | $(figure "$n" "psql copy to server" | sed 's/,.*//') |" \
       "$(figure "$n" "server to file") | $(figure "$n" "psql copy from server" | sed 's/,.*//') |" \
       "$(figure "$n" "reading the file by key 1") / $(figure "$n" "reading the server by key 1") |"
done
