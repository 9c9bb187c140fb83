#!/usr/bin/env bash
# The documentation pages hold together: every link between them leads to a
# page and a heading that exist, the benchmarks page holds the figures of
# every benchmark script once, and `make bench` writing a script's figures
# into the page (WriteFigures) changes those figures and nothing else.
#
#   pages.sh SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
SRC=$(cd "$1" && pwd)
PAGES=("$SRC/README.md" "$SRC"/docs/*.md)
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }

# anchors PAGE: GitHub's anchors of the page's headings (lower case, spaces as
# hyphens, punctuation dropped), outside code blocks.
anchors() {
  awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
    sed 's/`//g' | tr '[:upper:]' '[:lower:]' | sed 's/[^[:alnum:] _-]//g; s/ /-/g'
}

# Links: [text](target) with a target inside the repository.
for page in "${PAGES[@]}"; do
  dir=$(dirname "$page")
  while IFS= read -r target; do
    [[ "$target" =~ ^[a-z]+: ]] && continue  # a web address
    file=${target%%#*} anchor=
    [[ "$target" == *"#"* ]] && anchor=${target#*#}
    path=$page
    [[ -n "$file" ]] && path="$dir/$file"
    if [[ ! -e "$path" ]]; then
      fail "${page#"$SRC"/}: the link to $target leads nowhere"
    # Not `anchors | grep -q`: grep leaving at the first match can end the
    # pipe's writer with SIGPIPE, which pipefail counts as a missing heading.
    elif [[ -n "$anchor" ]] && ! grep -qxF -- "$anchor" <<<"$(anchors "$path")"; then
      fail "${page#"$SRC"/}: the link to $target names no heading of ${path#"$SRC"/}"
    fi
  done < <(grep -oE '\]\([^)]+\)' "$page" | sed 's/^](//; s/)$//')
done

# The benchmarks page: one block of figures for each script, and no block
# without its script.
page="$SRC/docs/benchmarks.md"
for script in "$SRC"/bench/*/readme_*.sh; do
  name=${script#"$SRC"/}
  count=$(grep -cxF "<!-- figures: $name -->" "$page")
  ((count == 1)) || fail "docs/benchmarks.md holds the figures of $name $count times"
done
grep -oE '^<!-- figures: [^ ]+ -->$' "$page" | sed 's/^<!-- figures: //; s/ -->$//' | while read -r name; do
  [[ -x "$SRC/$name" ]] || echo "FAIL: docs/benchmarks.md holds figures of $name, which is no benchmark script" >&2
done | grep . >&2 && FAILURES=$((FAILURES + 1))
((FAILURES)) || [[ $(grep -cxF '<!-- end of figures -->' "$page") == $(grep -c '^<!-- figures: ' "$page") ]] ||
  fail "docs/benchmarks.md: a block of figures without its end"

# WriteFigures on a copy of the page: a script's figures as it prints them go
# in place of the old ones, with the page's words around them untouched; the
# same figures again change nothing; a script the page lacks comes at the end.
. "$SRC/bench/readme_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$page" "$work/page.md"
name=bench/terminal/readme_terminal.sh
printf '## Bytes to the terminal\n\nMeasured 2030-01-01 00:00 UTC, load 0.01, 0.02, 0.03.\n\n| step | bytes |\n|---|---:|\n| move | 7 |\n' >"$work/out"
WriteFigures "$work/page.md" "$name" "$work/out" || fail "WriteFigures failed"
expected=$(awk -v start="<!-- figures: $name -->" '
  $0 == start { print; print ""; print "Measured 2030-01-01 00:00 UTC, load 0.01, 0.02, 0.03."; print ""
                print "| step | bytes |"; print "|---|---:|"; print "| move | 7 |"; print ""; skip = 1; next }
  skip && $0 == "<!-- end of figures -->" { skip = 0 }
  !skip { print }' "$page")
[[ "$(cat "$work/page.md")" == "$expected" ]] || fail "WriteFigures changed more than the figures of $name:
$(diff <(echo "$expected") "$work/page.md" | head -20)"
cp "$work/page.md" "$work/again.md"
WriteFigures "$work/again.md" "$name" "$work/out"
cmp -s "$work/page.md" "$work/again.md" || fail "WriteFigures with the same figures changed the page"
printf '## Something new\n\nMeasured now.\n\n| a |\n|---|\n| 1 |\n' >"$work/new"
WriteFigures "$work/again.md" bench/new/readme_new.sh "$work/new"
[[ "$(tail -n 11 "$work/again.md")" == $'## Something new\n\n<!-- figures: bench/new/readme_new.sh -->\n\nMeasured now.\n\n| a |\n|---|\n| 1 |\n\n<!-- end of figures -->' ]] ||
  fail "WriteFigures did not add a new script's figures at the end: $(tail -n 11 "$work/again.md")"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "pages: all passed"
