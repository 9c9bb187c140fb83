# What the readme_*.sh scripts share; source it: . "$(dirname "$0")/../readme_lib.sh"
#
# ReadmeHeading TITLE: the markdown heading of one script's figures, with the
# date and the load they were measured under. On the benchmarks page
# (docs/benchmarks.md) the heading is the page's own; WriteFigures keeps the rest.
ReadmeHeading() {
  echo "## $1"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC'), load$(uptime | sed 's/.*load average: */ /')."
  echo
}

# Median N...: the middle value of the numbers given (the lower middle of an
# even count).
Median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# BenchMedians FIELD < JSON: of Google Benchmark's JSON output (run with
# repetitions), one line per benchmark: its name without the aggregate's
# suffix, a tab, and FIELD (real_time or cpu_time, in the benchmark's unit) of
# its median. Needs jq.
BenchMedians() {
  jq -r --arg field "$1" '.benchmarks[] | select(.aggregate_name == "median") | [.run_name, .[$field]] | @tsv'
}

# Of BenchMedians' lines in $MEDIANS, the value of benchmark $1, printed with
# printf format $2 (default %.1f); an empty answer when the benchmark is missing.
MedianOf() {
  awk -F'\t' -v name="$1" -v format="${2:-%.1f}" '$1 == name { printf format, $2 }' <<<"$MEDIANS"
}

# "A / B (A/B)": a pair of figures and their ratio, as the benchmarks page shows
# the record manager beside its anchor; empty when either is missing.
PairRatio() {
  [[ -n "$1" && -n "$2" ]] || return 0
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%s / %s (%.2f)", a, b, a / b }'
}

# StartBenchServer WORK: a private PostgreSQL server for the server benchmarks
# in WORK/pg (tests/support/pg_server.sh), with its database na_bench, where the
# benchmark programs look for it (NA_BENCH_DIR=WORK, bench_server.h). WORK
# must be a fresh folder of the caller's; StopBenchServer WORK stops the
# server and removes it, and belongs in the caller's EXIT trap.
StartBenchServer() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  # As root the server runs as postgres, which must be able to enter WORK.
  chmod 711 "$1"
  export NA_BENCH_DIR=$1
  "$root/tests/support/pg_server.sh" start "$1/pg" na_bench >&2
}
StopBenchServer() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$root/tests/support/pg_server.sh" destroy "$1/pg" >&2 || true
}

# Commas N: N with its thousands grouped, as the benchmarks page writes counts (1,000,000).
Commas() {
  sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"
}

# WriteFigures PAGE NAME OUTPUT: puts the figures of one script, NAME (such as
# bench/terminal/readme_terminal.sh), into the benchmarks page PAGE. The page
# holds each script's figures between two comments, with its own words around
# them:
#   <!-- figures: bench/terminal/readme_terminal.sh -->
#   ...
#   <!-- end of figures -->
# What stands between the two is replaced by OUTPUT, the script's output
# without its heading (the page has its own), and nothing else changes. A
# script the page does not know yet gets its heading and its figures at the
# end, for someone to write its words. PAGE is replaced by a rename, once the
# new text is complete.
WriteFigures() {
  local page=$1 name=$2 output=$3 body new
  body=$(mktemp) new=$(mktemp "$page.XXXXXX")
  # The figures without the heading and without blank lines around them.
  sed '1{/^## /d}' "$output" | sed -e '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' >"$body"
  if grep -qxF "<!-- figures: $name -->" "$page"; then
    if ! awk -v start="<!-- figures: $name -->" -v body="$body" '
        inside && $0 == "<!-- end of figures -->" { inside = 0 }
        inside { next }
        { print }
        $0 == start {
          print ""
          while ((getline line < body) > 0) print line
          print ""
          inside = 1
        }
        END { if (inside) exit 1 }' "$page" >"$new"; then
      echo "$page: the figures of $name have no end" >&2
      rm -f "$body" "$new"
      return 1
    fi
  else
    { cat "$page"
      echo
      sed -n '1{/^## /p}' "$output"
      echo
      echo "<!-- figures: $name -->"
      echo
      cat "$body"
      echo
      echo "<!-- end of figures -->"
    } >"$new"
  fi
  rm -f "$body"
  chmod --reference="$page" "$new"
  mv "$new" "$page"
}
