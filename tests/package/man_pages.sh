#!/usr/bin/env bash
# The manual pages render without a warning, and name every command, option,
# environment variable and file that README.md, the administrator's guide and
# docs/reference.md name,
# and every command and option that rmutil's own help lists.
#
#   man_pages.sh SOURCE_DIR RMUTIL
set -uo pipefail
SRC=$1 RMUTIL=$2
PAGES=("$SRC"/docs/man/NA.1 "$SRC"/docs/man/rmutil.1 "$SRC"/docs/man/suite-context.json.5)
DOCS=("$SRC/README.md" "$SRC/docs/admin-guide.md" "$SRC/docs/reference.md")
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }

# groff's warnings, in a UTF-8 locale's device and in plain ASCII.
for page in "${PAGES[@]}"; do
  for device in utf8 ascii; do
    warnings=$(groff -man -ww -z -T"$device" "$page" 2>&1)
    [[ -z "$warnings" ]] || fail "$page (-T$device): $warnings"
  done
done

# The pages as a reader sees them, without hyphenation, one line.
text() { groff -man -Tascii -rHY=0 -P-cbou "$1" 2>/dev/null | tr -s ' \n' '  '; }
na=$(text "$SRC/docs/man/NA.1")
rmutil=$(text "$SRC/docs/man/rmutil.1")
all="$na $(text "$SRC/docs/man/suite-context.json.5") $rmutil"

# rmutil's commands and options: from the lines of the documents that run
# rmutil, and from its own help.
documented=$(grep -hE '(^|`|/)rmutil [a-z]' "${DOCS[@]}")
commands=$( (grep -ohE '(^|`|/)rmutil [a-z][a-z-]*' <<<"$documented" | awk '{print $2}'
  "$RMUTIL" --help | grep -oE '^  rmutil [a-z-]+' | awk '{print $2}') | sort -u)
for command in $commands; do
  "$RMUTIL" help "$command" >/dev/null 2>&1 || continue  # prose: "rmutil and ..."
  [[ "$rmutil" == *"rmutil $command "* ]] || fail "rmutil.1 does not show the command $command"
  for option in $("$RMUTIL" help "$command" | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    [[ "$rmutil" == *"$command"*"$option"* ]] || fail "rmutil.1 does not show $command $option"
  done
done
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$documented" | sort -u) --help --version; do
  [[ "$rmutil" == *"$option"* ]] || fail "rmutil.1 does not show the option $option"
done
for option in --help --version; do
  [[ "$na" == *"$option"* ]] || fail "NA.1 does not show the option $option"
done

# Environment variables and files. NA_TEST_* are the tests' own, read by no
# installed program; NA and digits (NA3358) is a location ST shows.
for name in $(grep -ohE '`[A-Z][A-Z0-9_]{2,}(=[^`]*)?`' "${DOCS[@]}" | tr -d '`' | sed 's/=.*//' | sort -u); do
  [[ $name == NA_TEST_* || $name =~ ^NA[0-9]+$ ]] && continue
  [[ "$all" == *"$name"* ]] || fail "no manual page names the environment variable $name"
done
# The pages' own compressed files (suite-context.json.5.gz) are no file of the programs.
for name in $(grep -ohE '`[^` ]+\.(json|dat|csv)[^` ]*`' "${DOCS[@]}" | tr -d '`' | grep -v '\.gz$' | sort -u); do
  [[ "$all" == *"$name"* ]] || fail "no manual page names the file $name"
done

# The exit statuses: NA's and rmutil's sections list every status the
# reference gives them.
for status in 0 1 2 127 "128 + N"; do
  grep -q "EXIT STATUS.*$status" <<<"${na/*EXIT STATUS/EXIT STATUS}" || fail "NA.1 lacks exit status $status"
done
for status in 0 1 2 3; do
  sed 's/.*EXIT STATUS//; s/ENVIRONMENT.*//' <<<"$rmutil" | grep -qw "$status" || fail "rmutil.1 lacks exit status $status"
done

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "man_pages: all passed"
