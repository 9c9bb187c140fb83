#!/usr/bin/env bash
# The administrator's guide leads from what ST shows to a cause: its section
# "From a symptom to its cause" has a row for every location NA can hand to ST
# and for every status the record manager can answer, and no row for one that
# no longer exists.
#
# A location is a text literal of the program's sources in the form the suite
# gives them ("NA" and a number, "LookUp-" and an activity), wherever it is
# written (a call's argument, a named constant, a table of prompts), so a new
# failure needs no change here to be looked for. A status is a value of the
# record manager's `enum Status`.
#
#   failure_guide.sh SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
SRC=$(cd "$1" && pwd)
GUIDE=$SRC/docs/admin-guide.md
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }

# The section, from its heading to the next of its level.
section=$(awk '/^## / { inside = ($0 == "## From a symptom to its cause") } inside' "$GUIDE")
[[ -n "$section" ]] || { echo "FAIL: docs/admin-guide.md has no section \"From a symptom to its cause\"" >&2; exit 1; }

# The first cell of each table row, as written: | `NA3358` | ... or | 46 | ...
first_cells() { grep -oE '^\| [^|]+ \|' <<<"$section" | sed 's/^| //; s/ |$//'; }

# Locations in the code: the programs' sources, not their tests.
mapfile -t in_code < <(
  find "$SRC" \( -name tests -o -name fuzz -o -name bench -o -name 'build*' -o -name '.git' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 grep -hoE '"(NA[0-9]+|LookUp-[^"]+)"' | tr -d '"' | sort -u)
mapfile -t in_guide < <(first_cells | grep -oE '^`(NA[0-9]+|LookUp-[^`]+)`$' | tr -d '`' | sort -u)
# Sets to look names up in (a pipe into grep -q would race with pipefail).
declare -A code_tags guide_tags
for tag in "${in_code[@]}"; do code_tags[$tag]=1; done
for tag in "${in_guide[@]}"; do guide_tags[$tag]=1; done
# The search must find what is known to be there, or it checks nothing.
[[ -v code_tags[NA3358] ]] || fail "no location found in the sources: the search is broken"

for tag in "${in_code[@]}"; do
  [[ -v guide_tags[$tag] ]] ||
    fail "docs/admin-guide.md: the location $tag, which NA can hand to ST, has no row in \"The location ST shows\""
done
for tag in "${in_guide[@]}"; do
  [[ -v code_tags[$tag] ]] || fail "docs/admin-guide.md: the location $tag has a row but no place in the code uses it"
done

# Statuses: every value of enum Status but success.
mapfile -t statuses < <(
  sed -n '/^enum Status/,/^};/p' "$SRC/platform/recordmanager/record_manager.h" |
    grep -oE '= [0-9]+' | grep -oE '[0-9]+' | grep -vx 0 | sort -un)
((${#statuses[@]} > 10)) || fail "no statuses found in record_manager.h: the search is broken"
mapfile -t status_rows < <(first_cells | grep -xE '[0-9]+' | sort -un)
declare -A code_statuses guide_statuses
for status in "${statuses[@]}"; do code_statuses[$status]=1; done
for status in "${status_rows[@]}"; do guide_statuses[$status]=1; done
for status in "${statuses[@]}"; do
  [[ -v guide_statuses[$status] ]] || fail "docs/admin-guide.md: the status $status has no row in \"The status\""
done
for status in "${status_rows[@]}"; do
  [[ -v code_statuses[$status] ]] ||
    fail "docs/admin-guide.md: the status $status has a row but the record manager has no such status"
done

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "failure_guide: all passed (${#in_code[@]} locations, ${#statuses[@]} statuses)"
