#!/usr/bin/env bash
# The bytes the curses back end writes to a pseudo-terminal for the screen's
# common changes (build/bin/bench_terminal_bytes; xterm-256color, UTF-8): the
# largest of each step over the benchmark's iterations, beside its target.
# Prints docs/benchmarks.md's table ("Bytes to the terminal") in markdown; fails when a
# target is missed, as the program does.
#
#   bench/terminal/readme_terminal.sh [BUILD_DIR]    (default: build)
set -euo pipefail
. "$(dirname "$0")/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)

ReadmeHeading "Bytes to the terminal"
status=0
# After Google Benchmark's report the program prints "| step | bytes | target |".
out=$("$BIN/bench_terminal_bytes" --benchmark_min_time=0.2 2>/dev/null) || status=$?
bytes() { awk -F' *[|] *' -v step="$1" '$2 == step { print $3 }' <<<"$out"; }
target() { awk -F' *[|] *' -v step="$1" '$2 == step { print $4 }' <<<"$out"; }
move=$(bytes "move the menu marker")
type=$(bytes "type one character into a field")
draw=$(bytes "draw a 50 x 14 window")
remove=$(bytes "remove it")
both=$(bytes "draw and remove")
echo "| step | bytes (the largest) | target |"
echo "|---|---:|---:|"
echo "| move the menu marker | $move | $(target "move the menu marker") |"
echo "| type one character into a field | $type | $(target "type one character into a field") |"
echo "| draw a 50 x 14 window, then remove it | $draw + $remove = $both | $(target "draw and remove") |"
[[ -n "$move" && -n "$type" && -n "$both" ]] || { echo "readme_terminal: the program printed no figures" >&2; exit 1; }
exit $status
