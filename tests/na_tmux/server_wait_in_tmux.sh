#!/usr/bin/env bash
# NA on an address file on a server that goes away under it, in a real
# terminal: the station waits for the server on its message line, takes the
# keys typed meanwhile in order once the server is back, and goes to ST only
# when the name's wait bound has passed.
#
#   server_wait_in_tmux.sh NA STANDIN RMUTIL DEMO_SETUP ADDRESSES_CSV PG_SERVER_SH [tmux]
set -uo pipefail
NA=$1 STANDIN=$2 RMUTIL=$3 SETUP=$4 CSV=$5 PG=$6 TMUX_BIN=${7:-tmux}
command -v "$TMUX_BIN" >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
# The server's folder: short enough for its socket's name, and outside the
# private temporary folder, which the server's account may not enter.
SERVER="/tmp/na-tmuxwait-$$"
trap 'cleanup_tmux; "$PG" destroy "$SERVER" >/dev/null; rm -rf "$WORK"' EXIT

server() { "$PG" "$1" "$SERVER" shipping || { echo "cannot $1 the server" >&2; exit 1; }; }
server fresh
NAME="postgresql:///shipping?host=$SERVER&user=postgres&file=addresses"
mkdir -p "$WORK/suite" "$WORK/bin"
cp "$STANDIN" "$WORK/bin/MN"
cp "$STANDIN" "$WORK/bin/ST"
(cd "$WORK/suite" && "$RMUTIL" create "$NAME" && "$RMUTIL" import-csv "$NAME" "$CSV" &&
  "$SETUP" . 3 "$NAME") >/dev/null || { echo "cannot make the suite" >&2; exit 1; }
cp "$WORK/suite/suite-context.json" "$WORK/context.orig"

run_na() {
  : >"$WORK/out.jsonl"
  start "$WORK/suite" "SUITE_DIR=$WORK/bin SUITE_CONTEXT=$WORK/suite/suite-context.json STANDIN_OUT=$WORK/out.jsonl $NA"
}
# NA started, at the inquiry's customer number; the menu drops keys typed
# before it waits for one.
inquiry() {
  run_na
  expect_shows "Press ESCAPE to exit."
  key_then "Press ESCAPE to Exit, F10 to select shipping address." 3
}
context_has() { grep -qF -- "$1" "$WORK/suite/suite-context.json"; }
# The seconds the waiting line on row 22 shows; fails while it shows none.
# These waits are all reads: the line speaks of reaching the server (or of
# its answer), never of writes.
WAITING='^Waiting (to reach the address server|for the address server to answer): ([0-9]+) s *$'
waited() { [[ "$(row 22)" =~ $WAITING ]] && echo "${BASH_REMATCH[2]}"; }
waited_beyond() { local s; s=$(waited) && ((s > $1)); }
# The inquiry's form showing customer $1 named $2, or no customer.
form_shows() { [[ "$(row 7)" == *"[  $1]"* && "$(row 8)" == *"[$2"* ]]; }
form_empty() { [[ "$(row 7)" == *"[      ]"* ]]; }

CASE="the server back within the bound: the wait shown, then the keys typed meanwhile"
inquiry
before=$(row 22)
server stop
# The lookup window reads the file before it opens; during the wait the
# third name is chosen and the next customer after it asked for.
keys F10
eventually waited >/dev/null || fail "row 22 shows no waiting line"
first=$(waited)
keys Down Down Enter Enter
eventually waited_beyond "${first:-0}" || fail "the waiting line does not count on from ${first:-?} s"
form_empty || fail "a key typed during the wait took effect before the server came back"
server start
# In order: the window's third name (1020), then ENTER for the one after it.
eventually form_shows 1021 "NORTH STAR ELECTRONICS" || fail "the keys typed during the wait did not take effect in order"
eventually test "$(row 22)" == "$before" || fail "row 22 is not back as it was: $(row 22)"
expect_shows "Press ENTER for next customer, ESCAPE to specify the customer number."
[[ -s "$WORK/out.jsonl" ]] && fail "NA handed over: $(cat "$WORK/out.jsonl")"
keys Escape
key_then "Press ESCAPE to Exit, F10 to select shipping address." ""
key_then "Press ESCAPE to exit." Escape
keys Escape
wait_exit "$WORK/suite"
grep -q '"argv":\["MN"\]' "$WORK/out.jsonl" || fail "NA did not end in MN: $(cat "$WORK/out.jsonl")"

CASE="NA started while the server is down: the menu's heading beside the wait, then the menu"
server stop
run_na
eventually waited >/dev/null || fail "row 22 shows no waiting line at start-up"
[[ "$(row 1)" == "SHIPPING ADDRESS PROCESSING MENU"*"Date: "* ]] || fail "row 1 is not the menu's heading: $(row 1)"
[[ "$(row 3)" =~ [^\ ] ]] || fail "row 3 shows no header name"
server start
expect_shows "Press ESCAPE to exit."
eventually test -z "$(row 22 | tr -d ' ')" || fail "row 22 is not blank under the menu: $(row 22)"
keys Escape
wait_exit "$WORK/suite"
grep -q '"argv":\["MN"\]' "$WORK/out.jsonl" || fail "NA did not end in MN: $(cat "$WORK/out.jsonl")"

CASE="a password file others may read: libpq's warning of it nowhere on the screen"
# libpq writes it on standard error at every connect: here the one after the
# server came back, while the inquiry's form is on the screen.
printf '*:*:*:*:unused\n' >"$WORK/pgpass"
chmod 0644 "$WORK/pgpass"
: >"$WORK/out.jsonl"
start "$WORK/suite" "PGPASSFILE=$WORK/pgpass SUITE_DIR=$WORK/bin SUITE_CONTEXT=$WORK/suite/suite-context.json STANDIN_OUT=$WORK/out.jsonl $NA"
expect_shows "Press ESCAPE to exit."
key_then "Press ESCAPE to Exit, F10 to select shipping address." 3
server stop
server start
keys F10 Down Down Enter Enter
eventually form_shows 1021 "NORTH STAR ELECTRONICS" || fail "the inquiry did not read the file again"
shows "WARNING" && fail "libpq's warning reached the screen: $(screen_text | grep -F WARNING)"
shows "pgpass" && fail "the password file's name reached the screen"
keys Escape
key_then "Press ESCAPE to Exit, F10 to select shipping address." ""
key_then "Press ESCAPE to exit." Escape
keys Escape
wait_exit "$WORK/suite"

CASE="the server down beyond the name's wait: ST with status 2"
sed "s|&file=addresses\"|\&file=addresses\&wait=2\"|" "$WORK/context.orig" >"$WORK/suite/suite-context.json"
context_has "&wait=2\"" || fail "the context does not name wait=2"
inquiry
server stop
keys F10
wait_exit "$WORK/suite"
grep -q '"argv":\["ST"\]' "$WORK/out.jsonl" || fail "ST was not started: $(cat "$WORK/out.jsonl")"
context_has '"FileStatus": 2,' || fail "FileStatus is not 2"
context_has '"ErrorLocation": "LookUp-inq"' || fail "ErrorLocation is not LookUp-inq"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "server wait in tmux: all passed"
