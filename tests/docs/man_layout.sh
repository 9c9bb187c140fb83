#!/usr/bin/env bash
# The manual pages as a terminal shows them: rendered by groff at the widths a
# terminal gives man, no example is broken or stretched, and every option of a
# synopsis stands apart.
#
# An example is a block set with .EX, or a quoted text in running prose ("    42",
# "Press ENTER to add, ESCAPE to reject."): each must come out on one line,
# with its blanks exactly as written, at every width. The quoted texts are
# taken from a rendering so wide that nothing breaks and nothing is stretched
# (a paragraph on one line is never justified).
#
#   man_layout.sh SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8  # ${#line} counts characters
SRC=$1
PAGES=("$SRC"/docs/man/*.[1-8])
WIDTHS=(80 76 72)
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }

# render PAGE COLUMNS: the page as man shows it in a terminal of COLUMNS
# (man's line length is two less), without bold or underline.
render() { groff -man -Tutf8 -rLL="$(($2 - 2))n" -P-cbou "$1" 2>/dev/null; }

# The rendering's lines of .EX blocks: set them apart by marking each block's
# lines in the source (a no-fill line passes through as it stands).
examples() {
  awk '/^\.EX/ { ex = 1 } /^\.EE/ { ex = 0 } ex && !/^\./ { print "\\&@@EX@@" $0; next } { print }' "$1" |
    groff -man -Tutf8 -rLL=2000n -P-cbou 2>/dev/null | grep -o '@@EX@@.*' | sed 's/^@@EX@@//; s/ *$//'
}

for page in "${PAGES[@]}"; do
  name=${page##*/}
  wide=$(groff -man -Tutf8 -rLL=2000n -P-cbou "$page" 2>/dev/null)
  # Quoted texts in running prose: "..." and the typographic quotes, taken
  # from each line left to right. A text with a line break in the wide
  # rendering would be a quote the page never closes.
  mapfile -t quoted < <(grep -oE '"[^"]+"|“[^”]+”' <<<"$wide" | sort -u)
  mapfile -t blocks < <(examples "$page" | grep -v '^$' | sort -u)
  for width in "${WIDTHS[@]}"; do
    narrow=$(render "$page" "$width")
    for text in "${quoted[@]}"; do
      grep -qF -- "$text" <<<"$narrow" || fail "$name at $width columns: $text is broken or stretched"
    done
    for line in "${blocks[@]}"; do
      grep -qF -- "$line" <<<"$narrow" || fail "$name at $width columns: the example line \"$line\" is broken"
    done
    # A line wider than the terminal would be broken by the terminal itself;
    # the narrower widths are only there to catch a text that stays whole by
    # luck, and a long example may pass their margin.
    while IFS= read -r line; do
      ((width < 80 || ${#line} <= width)) || fail "$name at $width columns: a line of ${#line} columns: \"$line\""
    done <<<"$narrow"
  done

  # The synopsis, and the commands' heads that repeat it: every bracketed
  # option stands apart ("[--context CTX] [--control FILE]", never glued as
  # "...CTX][--control", nor stretched by a sentence's double space).
  synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/{/^[A-Z]/!p}' <<<"$wide")
  heads=$(grep -E '^ {7}[^ ].*\[' <<<"$(render "$page" 80)" | grep -vE '^ {7}\S.* {2,}\S.* {2,}' || true)
  while IFS= read -r line; do
    [[ -z "$line" ]] && continue
    body=${line#"${line%%[! ]*}"}
    [[ "$body" == *"]["* ]] && fail "$name: options glued in \"$body\""
    grep -qE '[^ [|]--[a-z]' <<<"$body" && fail "$name: an option glued to what goes before it in \"$body\""
    grep -qE '\S  +\S' <<<"$body" && fail "$name: a double blank in \"$body\""
  done <<<"$synopsis"$'\n'"$heads"
done

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "man_layout: all passed"
