#!/usr/bin/env bash
# The demo's stand-ins in a terminal of 80 x 25, as the demo shows them: MN's
# page of the context stays whole on the screen with the prompt under it, and
# ST's report is laid out within the line, never wrapped by the terminal in
# the middle of a word. And NA, in a terminal that cannot show its screen,
# says so on standard error and sends the terminal nothing.
#
#   standins_in_tmux.sh BIN_DIR DEMO_CSV [tmux]     (BIN_DIR holds NA, MN, ST, rmutil, demo-setup)
set -uo pipefail
BIN=$1 CSV=$2 TMUX_BIN=${3:-tmux}
command -v "$TMUX_BIN" >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$WORK"' EXIT

SUITE="$WORK/demo-suite"
make_demo_suite "$SUITE" >/dev/null || { echo "cannot make the demo suite" >&2; exit 1; }
run_in() { echo "SUITE_DIR=$BIN SUITE_CONTEXT=$1 $BIN/$2"; }

# The rows that the terminal wrapped: tmux joins them back with -J.
wrapped_rows() { echo $(($(screen_text | wc -l) - $(screen_text -J | wc -l))); }
# The screen's words in one line, as a reader takes them across the rows.
reads() { screen_text | tr -s ' \n' '  ' | grep -qF -- "$1"; }
last_line_starts() { screen_text | grep -v '^$' | tail -n 1 | grep -q "^$1"; }

CASE="MN: the context's page fits the screen"
start "$SUITE" "$(run_in "$SUITE/suite-context.json" MN)"
expect_shows "Choice:"
keys 4 Enter
eventually shows "Fields of other programs" || fail "no page"
eventually last_line_starts "Choice" || fail "no prompt under the page"
shows "Suite context:" || fail "the page's top has scrolled away"
shows "HeaderName" || fail "the header name has scrolled away"
[[ $(wrapped_rows) == 0 ]] || fail "$(wrapped_rows) rows wrapped by the terminal"
key_then "MN - main menu" Enter
keys 5 Enter
wait_exit "$SUITE"

CASE="ST: the status and its meaning within the line"
# A long location and the longest meaning of a status.
sed -e 's/"ErrorLocation": *"[^"]*"/"ErrorLocation": "LookUp-NA mod while the lookup window read the next page of names"/' \
  -e 's/"FileStatus": *[0-9-]*/"FileStatus": 80/' "$SUITE/suite-context.json" >"$SUITE/st-context.json"
grep -q '"FileStatus": 80' "$SUITE/st-context.json" || fail "the test's context was not made"
start "$SUITE" "$(run_in "$SUITE/st-context.json" ST)"
expect_shows "Press ENTER to return to the main menu."
[[ $(wrapped_rows) == 0 ]] || fail "$(wrapped_rows) rows wrapped by the terminal"
reads "80 (the record was changed or deleted by another station since it was read)" || fail "the meaning is cut"
screen_text | grep -q "^  *it was read)" || fail "the meaning's last words do not stand under it"
reads "LookUp-NA mod while the lookup window read the next page of names" || fail "the location is cut"
key_then "MN - main menu" Enter

CASE="NA under TERM=dumb"
env TERM=dumb SUITE_DIR="$BIN" SUITE_CONTEXT="$SUITE/suite-context.json" "$BIN/NA" \
  >"$WORK/na.out" 2>"$WORK/na.err" </dev/null
status=$?
[[ $status == 1 ]] || fail "exit status $status"
[[ ! -s "$WORK/na.out" ]] || fail "bytes for the terminal: $(od -c "$WORK/na.out" | head -n 2)"
[[ $(cat "$WORK/na.err") == "NA: the terminal cannot place its cursor" ]] || fail "standard error: $(cat "$WORK/na.err")"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "stand-ins: all passed"
