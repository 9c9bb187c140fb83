#!/usr/bin/env bash
# docs/benchmarks.md's library figure: the shared objects NA maps at its menu on a file
# (read from /proc/PID/maps), beside the anchor, and those rmutil loads for a
# command on a file (the dynamic loader's own account, LD_DEBUG=files). The
# server store (libna_pgstore.so, with libpq) is loaded only for a server name.
#
#   bench/startup/readme_libraries.sh [BUILD_DIR]    (default: build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../readme_lib.sh"
. "$HERE/na_at_menu.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
NaAtMenuFolder "$BIN"

names() { sed 's|.*/||' | sort -u; }
na=$("$BIN/startup_time" --maps "$MENU_TEXT" "$BIN/NA" | names)
anchor=$("$BIN/startup_time" --maps "$MENU_TEXT" "$BIN/startup_anchor" | names)
# The loader names each object it loads once, with "file=NAME [0];".
rmutil=$(LD_DEBUG=files "$BIN/rmutil" stat addresses.dat 2>&1 >/dev/null |
  sed -n 's/.*file=\([^ ]*\) \[0\];.*/\1/p' | names)
count() { if [[ -z "$1" ]]; then echo 0; else wc -l <<<"$1"; fi; }
# ld.so itself is mapped but not "loaded": count it in rmutil's as in the maps.
rmutil_count=$(($(count "$rmutil") + 1))
extra=$(comm -23 <(echo "$na") <(echo "$anchor") | paste -sd ' ')

ReadmeHeading "Shared libraries mapped"
echo "| shared objects | NA at its menu, on a file | anchor: does nothing, with ncursesw, SQLite, C++ | rmutil stat, on a file |"
echo "|---|---|---|---|"
echo "| count | $(count "$na") | $(count "$anchor") | $rmutil_count |"
echo "| NA's beyond the anchor's | ${extra:-none} | | |"
