#!/usr/bin/env bash
# NA's resident memory at the main menu, and after a lookup window on a file of
# many addresses: the target is under 8 MiB. Runs NA in tmux on a file made with
# rmutil; prints the figures and exits 1 when the target is missed.
#
#   bench/memory/na_menu_rss.sh [BIN_DIR] [RECORDS]    (defaults: build/bin, 100000)
set -euo pipefail
BIN=${1:-build/bin}
RECORDS=${2:-100000}
BIN=$(cd "$BIN" && pwd)
WORK=$(mktemp -d)
SOCKET="na-rss-$$"
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1; rm -rf "$WORK"' EXIT

cd "$WORK"
"$BIN/rmutil" create addresses.dat
# RECORDS fixed-length records: customer numbers 1.., abbreviations cycling.
awk -v n="$RECORDS" 'BEGIN { for (i = 1; i <= n; i++)
  printf "%6d%-30s%-6s%-24s%-24s%-16s%-2s%-7s%-1s\n", i, "CUSTOMER " i, "AB" (i % 1000), "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", "0" }' |
  "$BIN/rmutil" load addresses.dat
"$BIN/demo-setup" . 0

tmux -L "$SOCKET" new-session -d -x 80 -y 25 \
  "SUITE_DIR=$BIN SUITE_CONTEXT=$WORK/suite-context.json LC_ALL=C.UTF-8 TERM=xterm-256color $BIN/NA; sleep 600"
rss() { awk '/VmRSS/ { print $2 }' "/proc/$1/status"; }
for _ in $(seq 100); do
  pid=$(pgrep -n -f "^$BIN/NA$" || true)
  [[ -n "$pid" ]] && tmux -L "$SOCKET" capture-pane -p | grep -q "SHIPPING ADDRESS" && break
  sleep 0.1
done
menu=$(rss "$pid")
tmux -L "$SOCKET" send-keys 2
sleep 0.3
tmux -L "$SOCKET" send-keys F10 End PgUp Escape Escape
sleep 1
back=$(rss "$pid")
echo "NA resident at the menu: $menu KiB; back at the menu after a lookup on $RECORDS records: $back KiB (target < 8192 KiB)"
((menu < 8192 && back < 8192))
