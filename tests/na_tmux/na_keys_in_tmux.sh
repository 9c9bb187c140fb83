#!/usr/bin/env bash
# NA in a real terminal, fed the raw bytes that terminal emulators send where
# tmux's own key names would send others: the keypad in application mode with
# NumLock off (rxvt-unicode, st) and Alt with a letter as ESC and the letter.
# Then SIGQUIT, which must leave the terminal as the shell had it.
#
#   na_keys_in_tmux.sh NA STANDIN RMUTIL DEMO_SETUP ADDRESSES_CSV [tmux]
set -uo pipefail
NA=$1 STANDIN=$2 RMUTIL=$3 SETUP=$4 CSV=$5 TMUX_BIN=${6:-tmux}
command -v "$TMUX_BIN" >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$WORK"' EXIT

mkdir -p "$WORK/suite" "$WORK/bin"
cp "$STANDIN" "$WORK/bin/MN"
cp "$STANDIN" "$WORK/bin/ST"
(cd "$WORK/suite" && "$RMUTIL" create addresses.dat && "$RMUTIL" import-csv addresses.dat "$CSV" &&
  "$SETUP" . 3) || { echo "cannot make the suite" >&2; exit 1; }
cp "$WORK/suite/suite-context.json" "$WORK/context.orig"

KEYPAD_UP="1b 4f 78" KEYPAD_DOWN="1b 4f 72" KEYPAD_LEFT="1b 4f 74" KEYPAD_DEL="1b 4f 6e" ALT_H="1b 68"
raw() { keys -H $1; }  # the bytes as one terminal write
marker_on() {
  local line
  line=$(row $((8 + $1)))
  [[ "${line:7:1}" == "►" ]]
}
message_line_empty() { [[ -z "$(row 22)" ]]; }
still_running() { [[ ! -e "$WORK/suite/exit" ]] || fail "NA has ended with status $(exit_status "$WORK/suite")"; }

# Each case starts NA afresh at its menu, and ends it before the next starts.
na_pid() { ps -o pid= --ppid "$(tm display-message -p -t main '#{pane_pid}')" | tr -d ' '; }
end_na() {
  kill -TERM "$(na_pid)"
  wait_exit "$WORK/suite"
}
run_na() {
  cp "$WORK/context.orig" "$WORK/suite/suite-context.json"
  : >"$WORK/out.jsonl"
  start "$WORK/suite" "SUITE_DIR=$WORK/bin SUITE_CONTEXT=$WORK/suite/suite-context.json STANDIN_OUT=$WORK/out.jsonl $NA"
  expect_shows "SHIPPING ADDRESS PROCESSING MENU"
}

CASE="keypad and Alt+h at the menu"
run_na
eventually marker_on 1 || fail "marker not on item 1"
raw "$KEYPAD_DOWN"
eventually marker_on 2 || fail "keypad Down did not move the marker to item 2"
# Alt+h is an extended key the menu ignores, leaving nothing to see. Read as ESC
# it would leave for MN, and the keypad Up sent after it could not move the
# marker. The pause lets the menu take Alt+h and discard type-ahead before Up.
raw "$ALT_H"
sleep 0.5
raw "$KEYPAD_UP"
eventually marker_on 1 || fail "after Alt+h, keypad Up did not move the marker to item 1"
still_running
end_na

CASE="keypad and Alt+h in a field"
run_na
key_then "Customer Number  [" 2
key_then "Customer Number  [123   ]" 1 2 3
raw "$KEYPAD_LEFT"
raw "$KEYPAD_DEL"
expect_shows "Customer Number  [12    ]"
raw "$ALT_H"
expect_shows "Illegal character. Press F1 to continue."
keys F1
eventually message_line_empty || fail "F1 did not clear the message: $(row 22)"
shows "Customer Number  [12    ]" || fail "the field changed"
still_running
end_na

CASE="SIGQUIT restores the terminal and writes no context"
run_na
kill -QUIT "$(na_pid)"
wait_exit "$WORK/suite"
[[ "$(exit_status "$WORK/suite")" == 131 ]] || fail "exit status $(exit_status "$WORK/suite"), not 131"
[[ "$(tm display-message -p -t main '#{alternate_on}#{cursor_flag}#{keypad_flag}')" == 010 ]] ||
  fail "terminal left as alternate/cursor/keypad = $(tm display-message -p -t main '#{alternate_on}#{cursor_flag}#{keypad_flag}')"
cmp -s "$WORK/suite/suite-context.json" "$WORK/context.orig" || fail "the context was rewritten"
[[ ! -s "$WORK/out.jsonl" ]] || fail "a program was started: $(head -c 100 "$WORK/out.jsonl")"

if ((FAILURES > 0)); then
  echo "$FAILURES check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
