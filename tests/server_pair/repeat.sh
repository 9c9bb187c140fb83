#!/bin/bash
# Runs the failover tests (ctest label `failover`) N times in a row in a build
# folder, each run with a formation of its own, and prints what each run
# measured, how many passed and where each failed run's logs are: ctest's
# output, and the formation's logs that the failed test kept (the folder it
# printed).
#
#   tests/server_pair/repeat.sh [--label LABEL] [--busy] N BUILD_DIR
#
# --label runs another label's tests instead (network: the faults of the
# network, which tests/server_network/repeat.sh runs). --busy keeps every
# core busy meanwhile with another program (stress-ng when it is installed,
# else a shell loop per core), as a loaded machine.
# Exit status 0 when every run passed, 1 otherwise, 2 on wrong usage.
set -u

label=failover
[ "${1:-}" = --label ] && { label=${2:-}; shift 2; }
busy=no
[ "${1:-}" = --busy ] && { busy=yes; shift; }
runs=${1:-} build=${2:-}
case "$runs" in '' | *[!0-9]*) runs= ;; esac
if [ -z "$runs" ] || [ -z "$build" ] || [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "usage: repeat.sh [--label LABEL] [--busy] N BUILD_DIR (a configured and built build folder)" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
logs=$build/$label-repeat-$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$logs" || exit 1

loaders=()
stop_loaders() {
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null; done
  loaders=()
}
trap stop_loaders EXIT
if [ "$busy" = yes ]; then
  cores=$(nproc)
  if command -v stress-ng >/dev/null; then
    stress-ng --cpu "$cores" --quiet &
    loaders+=($!)
  else
    for _ in $(seq "$cores"); do
      (while :; do :; done) &
      loaders+=($!)
    done
  fi
fi

passed=0
for run in $(seq "$runs"); do
  out=$logs/run-$run.log
  start=$(date +%s)
  if (cd "$build" && ctest -L "$label" -V) >"$out" 2>&1; then
    passed=$((passed + 1))
    echo "run $run: passed in $(($(date +%s) - start)) s"
    # What each test measured.
    grep -E "(failover: |node lost \(|network, )" "$out" | sed 's/^[0-9]*: /  /'
  else
    echo "run $run: FAILED in $(($(date +%s) - start)) s; ctest's output: $out"
    grep -h "the formation's logs and the engine's events:\|pg_pair.sh: .*logs are in" "$out" | sed 's/^/  /'
  fi
done
echo "$label tests: $passed of $runs passed$([ "$busy" = yes ] && echo ", every core kept busy"); outputs in $logs"
[ "$passed" -eq "$runs" ]
