#!/usr/bin/env bash
# docs/benchmarks.md's memory figure: NA's peak resident memory (VmHWM) at its menu on the
# demo's address file, beside the anchor (startup/startup_anchor.cpp); the
# median of 9 starts. na_menu_rss.sh adds a lookup window on a large file.
#
#   bench/memory/readme_memory.sh [BUILD_DIR]    (default: build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../readme_lib.sh"
. "$HERE/../startup/na_at_menu.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
NaAtMenuFolder "$BIN"

ReadmeHeading "Resident memory at the menu"
figures=$("$BIN/startup_time" 9 "$MENU_TEXT" "$BIN/NA" "$BIN/startup_anchor")
read -r _ _ _ _ _ na _ <<<"$(sed -n 1p <<<"$figures")"
read -r _ _ _ _ _ an _ <<<"$(sed -n 2p <<<"$figures")"
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
echo "| peak resident at the menu (VmHWM, median of 9) | NA | anchor: does nothing, with ncursesw, SQLite, C++ | target |"
echo "|---|---|---|---|"
echo "| MiB | $(mib "$na") | $(mib "$an") | at most 6 |"
