#!/usr/bin/env bash
# rmutil check on a large address file: its time and its peak resident memory.
# Makes RECORDS addresses (customer numbers 0 to 999999) with rmutil load (every hundredth a likely duplicate
# of the one before, so that findings are written too), a context and a control
# file with demo-setup, then runs the audit under GNU time (package "time").
#
#   bench/rmutil/check_million.sh [BIN_DIR] [RECORDS]    (defaults: build/bin, 1000000)
set -euo pipefail
BIN=${1:-build/bin}
RECORDS=${2:-1000000}
BIN=$(cd "$BIN" && pwd)
if [[ ! -x /usr/bin/time ]]; then
  echo "check_million: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

"$BIN/rmutil" create addresses.dat
awk -v n="$RECORDS" 'BEGIN { for (i = 0; i < n; i++) {
    name = (i % 100 == 99) ? "CUSTOMER " (i - 1) : "CUSTOMER " i
    printf "%6d%-30s%-6s%-24s%-24s%-16s%-2s%-7s%-1s\n", i, name, "AB" (i % 1000), "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", "0" } }' |
  "$BIN/rmutil" load addresses.dat
"$BIN/demo-setup" . 0 >/dev/null

status=0
/usr/bin/time -f '%e %U %S %M' -o time.txt "$BIN/rmutil" check addresses.dat --context suite-context.json \
  --control control.dat >findings.txt || status=$?
read -r seconds user system kib < <(tail -n 1 time.txt)
echo "rmutil check on $RECORDS records: $seconds s ($user s user, $system s system), peak $((kib / 1024)) MiB resident ($(($(wc -l <findings.txt) - 1)) findings, exit status $status)"
