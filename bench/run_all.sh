#!/usr/bin/env bash
# `make bench`: builds what the benchmarks need, then runs every executable
# bench/*/readme_*.sh in name order. Each prints its table(s) in markdown under
# a heading of its own, with the date, the load and its anchors side by side;
# the figures of every script that succeeds replace its earlier ones in the
# benchmarks page (docs/benchmarks.md, WriteFigures in readme_lib.sh), so that
# the page's figures come from one run on one machine, and its words stay as
# they are. A script that fails leaves its earlier figures on the page and makes
# the run fail. Nothing else should run meanwhile: the figures are times.
#
# Each script gets the build folder (absolute) as its one argument, finds the
# programs in its bin/, and may use bench/readme_lib.sh (ReadmeHeading, Median).
#
#   bench/run_all.sh [BUILD_DIR]    (default: build, configured as `make build` does)
#
# BENCH_PAGE names another page to write (default docs/benchmarks.md).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/readme_lib.sh"
BUILD=${1:-$ROOT/build}
PAGE=${BENCH_PAGE:-$ROOT/docs/benchmarks.md}
JOBS=$(nproc 2>/dev/null || echo 2)

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNA_WERROR=ON >&2
fi
# bench_all: the programs and every target under bench/ (bench/CMakeLists.txt).
cmake --build "$BUILD" -j"$JOBS" --target bench_all >&2
BUILD=$(cd "$BUILD" && pwd)

output=$(mktemp)
trap 'rm -f "$output"' EXIT
echo "# Benchmarks, written into ${PAGE#"$ROOT"/}"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -n), $(nproc) cores; load at the start:$(uptime | sed 's/.*load average: */ /')"
status=0
for script in "$ROOT"/bench/*/readme_*.sh; do
  [[ -x "$script" ]] || continue
  echo
  if "$script" "$BUILD" >"$output"; then
    cat "$output"
    WriteFigures "$PAGE" "${script#"$ROOT"/}" "$output" || status=1
  else
    cat "$output"
    echo "$script failed; ${PAGE#"$ROOT"/} keeps its earlier figures" >&2
    status=1
  fi
done
exit $status
