#!/usr/bin/env bash
# NA's resident memory (VmRSS) at the main menu and back at it after a lookup
# window on a file of 100,000 addresses, from na_menu_rss.sh (NA in tmux).
# Prints docs/benchmarks.md's table ("Resident memory after a lookup") in markdown; fails
# when the target is missed, as na_menu_rss.sh does.
#
#   bench/memory/readme_menu_rss.sh [BUILD_DIR]    (build)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../readme_lib.sh"
BIN=$(cd "${1:-build}/bin" && pwd)
command -v tmux >/dev/null || { echo "readme_menu_rss: tmux is missing" >&2; exit 1; }

status=0
# "NA resident at the menu: M KiB; back at the menu after a lookup on N records: B KiB (target < T KiB)"
line=$("$HERE/na_menu_rss.sh" "$BIN" 100000 2>/dev/null | tail -n 1) || status=$?
read -r menu records back < <(sed -E 's/.*menu: ([0-9]+) KiB; .* on ([0-9]+) records: ([0-9]+) KiB.*/\1 \2 \3/' <<<"$line")
[[ "$menu" =~ ^[0-9]+$ && "$back" =~ ^[0-9]+$ ]] || { echo "readme_menu_rss: no figures from na_menu_rss.sh: $line" >&2; exit 1; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

ReadmeHeading "Resident memory after a lookup"
echo "| NA resident (VmRSS), $(Commas "$records") addresses | MiB | target |"
echo "|---|---:|---|"
echo "| at the main menu | $(mib "$menu") | under 8 |"
echo "| back at the menu after a lookup window | $(mib "$back") | under 8 |"
exit $status
