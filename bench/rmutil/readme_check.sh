#!/usr/bin/env bash
# rmutil check's time and peak memory as the file grows, from
# check_million.sh on 100,000 and 1,000,000 addresses (every hundredth a
# likely duplicate): memory should grow by the table of 16 bytes a record and
# no more. Prints docs/benchmarks.md's table ("rmutil check as the file grows") in
# markdown; readme_million.sh puts the million beside the sqlite3 command line.
#
#   bench/rmutil/readme_check.sh [BUILD_DIR]    (build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
load=$(cut -d' ' -f1-3 /proc/loadavg)

rows=()
for records in 100000 1000000; do
  # "rmutil check on N records: W s (U s user, S s system), peak M MiB resident (F findings, exit status X)"
  line=$("$HERE/check_million.sh" "$BIN" "$records")
  read -r wall user system mib findings status < <(sed -E \
    's/.*: ([0-9.]+) s \(([0-9.]+) s user, ([0-9.]+) s system\), peak ([0-9]+) MiB resident \(([0-9]+) findings, exit status ([0-9]+)\)/\1 \2 \3 \4 \5 \6/' <<<"$line")
  [[ "$status" == 3 ]] || { echo "readme_check: rmutil check answered $status, not 3 (findings): $line" >&2; exit 1; }
  rows+=("| $(Commas "$records") | $wall | $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }') | $mib | $(Commas "$findings") |")
done

ReadmeHeading "rmutil check as the file grows"
echo "Files built for the run; load at the start $load."
echo
echo "| records | wall s | CPU s | peak MiB | findings |"
echo "|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
