#!/usr/bin/env bash
# The demo suite as a new user meets it: from MN into NA, add an address, find
# it with F10 in Modify and change its city, browse it in the inquiry, delete
# it, back to MN; then a temporary address added straight from MN.
#
#   demo_walkthrough.sh BIN_DIR DEMO_CSV [tmux]     (BIN_DIR holds NA, MN, ST, rmutil, demo-setup)
set -uo pipefail
BIN=$1 CSV=$2 TMUX_BIN=${3:-tmux}
command -v "$TMUX_BIN" >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
source "$(dirname "$0")/lib.sh"
WORK=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$WORK"' EXIT

SUITE="$WORK/demo-suite"
make_demo_suite "$SUITE" || { echo "cannot make the demo suite" >&2; exit 1; }
start "$SUITE" "SUITE_DIR=$BIN SUITE_CONTEXT=$SUITE/suite-context.json $BIN/MN"

field() { keys -l "$1"; keys Enter; }

CASE="MN starts NA"
expect_shows "Choice:"
keys 1 Enter
expect_shows "SHIPPING ADDRESS PROCESSING MENU"

CASE="add"
key_then "Press ESCAPE to Exit, F10 to view shipping addresses." 1
field 777
expect_shows "Press ESCAPE when entry is complete."
field "new customer"   # typed in lower case, stored in capitals
keys Enter             # the proposed abbreviation, NEW CU
field "5 ELM ST"
keys Enter
field DAYTON
field OH
field 45402
eventually shows "[ ]   Non COD" || fail "no credit code"
shows "ZIP Code not on file" && keys Enter
field 0
keys Escape
key_then "Press ENTER to add, ESCAPE to reject." ""
key_then "on file:  41" Enter
key_then "SHIPPING ADDRESS PROCESSING MENU" Escape

CASE="modify: F10, a typed letter, choose"
key_then "Modify Shipping Addresses" 2
key_then "Cust No. Customer Name" F10
key_then "NEW CU" N
line=$(screen_text | sed -n '12,19p' | grep -n "   777 " | cut -d: -f1)
[[ -n "$line" ]] || fail "777 not in the window after N"
for ((i = 1; i < ${line:-1}; i++)); do keys Down; done
keys Enter
expect_shows "NEW CUSTOMER"
for i in 1 2 3 4; do keys Enter; done
field KETTERING
keys Escape
key_then "Press ENTER to accept changes, ESCAPE to reject." ""
keys Enter
eventually shows "Press ESCAPE to Exit, F10 to select shipping address." || fail "no next customer prompt"
keys Escape

CASE="inquiry"
key_then "SHIPPING ADDRESS PROCESSING MENU" ""
key_then "Shipping Address Inquiry" 3
field 777
expect_shows "KETTERING"
expect_shows "Press ENTER for next customer, ESCAPE to specify the customer number."
keys Escape
key_then "Press ESCAPE to Exit, F10 to select shipping address." ""
key_then "SHIPPING ADDRESS PROCESSING MENU" Escape

CASE="delete"
key_then "Delete Shipping Addresses" 4
field 777
key_then "Press ENTER to delete, ESCAPE to save." ""
shows "KETTERING" || fail "the address to delete is not shown"
key_then "on file:  40" Enter
key_then "SHIPPING ADDRESS PROCESSING MENU" Escape

CASE="back in MN"
keys Escape
expect_shows "ReturnCode 2, AddressCount 40"
expect_shows "Choice:"

CASE="a temporary address from MN"
keys 3 Enter
eventually shows "[* 4   ]" || fail "the temporary number is not on the form"
# The demo has temporary addresses on file already, so no notice about them.
shows "reserved for temporary" && fail "the temporary-number notice shows"
field "TEMP CUSTOMER"
keys Escape
key_then "Press ENTER to add, ESCAPE to reject." ""
keys Enter
expect_shows "The temporary address was kept: TempAddressCount is now 4."
keys 5 Enter
wait_exit "$SUITE"

CASE="the file"
dump=$("$BIN/rmutil" dump "$SUITE/addresses.dat")
grep -q '^\* 4   TEMP CUSTOMER' <<<"$dump" || fail "the temporary address is not on file"
grep -q '^   777' <<<"$dump" && fail "777 is still on file"
[[ $(grep -c '' <<<"$dump") == 41 ]] || fail "not 41 records"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "demo walk-through: all passed"
