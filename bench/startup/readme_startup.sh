#!/usr/bin/env bash
# docs/benchmarks.md's start-up figure: NA from its start to the menu under a fresh
# pseudo-terminal (no tmux, no shell between), beside the anchor, a program
# that does nothing with the libraries NA maps there; the two take turns.
#
#   bench/startup/readme_startup.sh [BUILD_DIR]    (default: build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../readme_lib.sh"
. "$HERE/na_at_menu.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
# Enough runs for a median that the machine's other work moves little.
RUNS=101
NaAtMenuFolder "$BIN"

ReadmeHeading "Start-up to the menu"
times=$("$BIN/startup_time" "$RUNS" "$MENU_TEXT" "$BIN/NA" "$BIN/startup_anchor")
read -r _ na na_min na_max na_cpu _ _ <<<"$(sed -n 1p <<<"$times")"
read -r _ an an_min an_max an_cpu _ _ <<<"$(sed -n 2p <<<"$times")"
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
# Two decimals: a ratio just over the target must not round down to it.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
echo "| from the start to the menu (direct pty, median of $RUNS; min-max) | NA | anchor: does nothing, with ncursesw, SQLite, C++ | NA / anchor | target |"
echo "|---|---|---|---|---|"
echo "| wall time, ms | $(ms "$na") ($(ms "$na_min")-$(ms "$na_max")) | $(ms "$an") ($(ms "$an_min")-$(ms "$an_max")) | $(ratio "$na" "$an") | 1.5x |"
echo "| CPU time (the scheduler's account), ms | $(ms "$na_cpu") | $(ms "$an_cpu") | $(ratio "$na_cpu" "$an_cpu") | |"
