#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (under ASan and UBSan) and
# runs each for a while. Inputs that find new paths go to a work folder in
# the build tree; the corpus kept in fuzz/corpus/ is only read.
#
#   fuzz/run.sh [SECONDS] [TARGET...]   run each target SECONDS (default 600)
#   fuzz/run.sh merge [TARGET...]       add to fuzz/corpus/ the work inputs
#                                       that reach code the corpus does not
#
# Targets: context, csv_import, record_manager. A crash leaves its input in
# build-fuzz/artifacts/; mend the fault, then keep the input in
# fuzz/corpus/TARGET/ so that `make test` replays it from then on.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NA_FUZZ_BUILD:-$root/build-fuzz}
all="context csv_import record_manager"

mode=run
seconds=600
case "${1:-}" in
  merge) mode=merge; shift ;;
  ''|*[!0-9]*) ;;
  *) seconds=$1; shift ;;
esac
targets=${*:-$all}

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: needs clang and libFuzzer (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNA_SANITIZE=ON -DNA_FUZZ=ON -DNA_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
set --
for t in $targets; do set -- "$@" --target "fuzz_$t"; done
cmake --build "$build" -j2 "$@"

for t in $targets; do
  work=$build/work/$t
  mkdir -p "$work" "$build/artifacts"
  if [ "$mode" = merge ]; then
    # Edges only, not hit counts: the kept corpus stays at dozens of inputs.
    "$build/bin/fuzz_$t" -merge=1 -use_counters=0 -use_value_profile=0 "$root/fuzz/corpus/$t" "$work"
    continue
  fi
  dict=
  [ -f "$root/fuzz/$t.dict" ] && dict=-dict=$root/fuzz/$t.dict
  echo "== $t: $seconds seconds"
  # shellcheck disable=SC2086  # $dict is one word or none
  "$build/bin/fuzz_$t" $dict -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$work" "$root/fuzz/corpus/$t" 2>&1 | tee "$build/$t.log" |
    grep -E '^(#[0-9]+ +(INITED|DONE)|stat::|==[0-9]+==|SUMMARY|.*check failed)' || true
done
