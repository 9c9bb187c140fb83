#!/usr/bin/env bash
# NA in a real terminal, started from a context file as the suite starts it,
# with a stand-in in place of the programs it hands the context on to.
#
#   na_in_tmux.sh NA STANDIN RMUTIL DEMO_SETUP ADDRESSES_CSV [tmux]
set -uo pipefail
NA=$1 STANDIN=$2 RMUTIL=$3 SETUP=$4 CSV=$5 TMUX_BIN=${6:-tmux}
command -v "$TMUX_BIN" >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$WORK"' EXIT

# A suite: the demo's data, and the stand-in as MN and ST.
mkdir -p "$WORK/suite" "$WORK/bin" "$WORK/empty"
cp "$STANDIN" "$WORK/bin/MN"
cp "$STANDIN" "$WORK/bin/ST"
(cd "$WORK/suite" && "$RMUTIL" create addresses.dat && "$RMUTIL" import-csv addresses.dat "$CSV" &&
  "$SETUP" . 3) || { echo "cannot make the suite" >&2; exit 1; }
cp "$WORK/suite/suite-context.json" "$WORK/context.orig"

run_na() {  # run_na SUITE_DIR
  start "$WORK/suite" "SUITE_DIR=$1 SUITE_CONTEXT=$WORK/suite/suite-context.json STANDIN_OUT=$WORK/out.jsonl $NA"
}
marker_on() {
  local line
  line=$(row $((8 + $1)))
  [[ "${line:7:1}" == "►" ]]
}
context_has() { grep -qF -- "$1" "$WORK/suite/suite-context.json"; }

CASE="menu"
run_na "$WORK/bin"
expect_shows "SHIPPING ADDRESS PROCESSING MENU"
expect_shows "Press ESCAPE to exit."
eventually marker_on 1 || fail "marker not on item 1"
for step in "Down 2" "Down 3" "Up 2" "Up 1" "Up 4" "Down 1" "P 2" "H 1" "h 1" "p 1"; do
  set -- $step
  keys "$1"
  eventually marker_on "$2" || fail "after $1 the marker is not on item $2"
done

CASE="ESC hands the context to MN"
keys Escape
wait_exit "$WORK/suite"
[[ "$(exit_status "$WORK/suite")" == 0 ]] || fail "exit status $(exit_status "$WORK/suite")"
grep -q '"argv":\["MN"\]' "$WORK/out.jsonl" || fail "MN was not started with argument 0 MN"
grep -qF "\"SUITE_CONTEXT\":\"$WORK/suite/suite-context.json\"" "$WORK/out.jsonl" || fail "SUITE_CONTEXT not passed on"
context_has '"ReturnCode": 2' || fail "ReturnCode is not 2"
context_has '"AddressCount": 40' || fail "AddressCount is not 40"

CASE="a missing address file goes to ST"
cp "$WORK/context.orig" "$WORK/suite/suite-context.json"
sed -i 's/"addresses.dat"/"missing.dat"/' "$WORK/suite/suite-context.json"
: >"$WORK/out.jsonl"
run_na "$WORK/bin"
wait_exit "$WORK/suite"
grep -q '"argv":\["ST"\]' "$WORK/out.jsonl" || fail "ST was not started"
context_has '"ErrorLocation": "NA3358"' || fail "ErrorLocation is not NA3358"
context_has '"FileStatus": 12' || fail "FileStatus is not 12"

CASE="a missing program gives 127, the context written"
cp "$WORK/context.orig" "$WORK/suite/suite-context.json"
run_na "$WORK/empty"
expect_shows "SHIPPING ADDRESS PROCESSING MENU"
keys Escape
wait_exit "$WORK/suite"
[[ "$(exit_status "$WORK/suite")" == 127 ]] || fail "exit status $(exit_status "$WORK/suite"), not 127"
context_has '"ReturnCode": 2' || fail "the context was not written"

CASE="an invalid context: status 2, one line, nothing touched"
cp "$WORK/context.orig" "$WORK/suite/suite-context.json"
sed -i 's/"FieldRow": [0-9-]*/"FieldRow": 40000/' "$WORK/suite/suite-context.json"
cp "$WORK/suite/suite-context.json" "$WORK/context.bad"
before=$(ls -l --time-style=full-iso "$WORK/suite")
err=$(cd "$WORK/suite" && SUITE_DIR="$WORK/bin" SUITE_CONTEXT="$WORK/suite/suite-context.json" "$NA" 2>&1 </dev/null)
status=$?
[[ $status == 2 ]] || fail "status $status, not 2"
[[ $(printf '%s\n' "$err" | wc -l) == 1 && "$err" == *FieldRow* && "$err" == *40000* ]] || fail "message: $err"
cmp -s "$WORK/suite/suite-context.json" "$WORK/context.bad" || fail "the context file changed"
[[ "$(ls -l --time-style=full-iso "$WORK/suite")" == "$before" ]] || fail "a file changed"

CASE="a context that is no regular file, or too large: status 2 at once, one line"
mkfifo "$WORK/pipe.json"
truncate -s 16777217 "$WORK/large.json"
for bad in "$WORK/pipe.json" /dev/zero "$WORK/empty" "$WORK/large.json"; do
  err=$(cd "$WORK/suite" && SUITE_DIR="$WORK/bin" SUITE_CONTEXT="$bad" timeout 10 "$NA" 2>&1 </dev/null)
  status=$?
  [[ $status == 2 ]] || fail "$bad: status $status, not 2"
  [[ $(printf '%s\n' "$err" | wc -l) == 1 && "$err" == "NA: $bad: "* ]] || fail "$bad: message: $err"
done

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "na_tmux: all passed"
