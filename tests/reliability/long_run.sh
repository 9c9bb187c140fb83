#!/bin/bash
# The long forms of the reliability tests, with the figures they report.
#
#   tests/reliability/long_run.sh [BUILD_DIR] [KILLS] [STEPS] [SEEDS]
#
# Defaults: build/, 5000 kills, 200000 keys of two stations per seed, seeds
# 1 to 3. Exit status 0 only when every run passes.
set -u
BUILD=${1:-build}
KILLS=${2:-5000}
STEPS=${3:-200000}
SEEDS=${4:-3}
BIN="$BUILD/bin"
status=0

for seed in $(seq 1 "$SEEDS"); do
  NA_CRASH_KILLS=$((KILLS / SEEDS)) NA_CRASH_SEED=$seed "$BIN/reliability_crash_test" >"/tmp/na-crash-$$.log" 2>&1 || {
    status=1
    tail -40 "/tmp/na-crash-$$.log"
  }
  grep '^crash safety' "/tmp/na-crash-$$.log"
  NA_STATIONS_STEPS=$STEPS NA_STATIONS_SEED=$seed "$BIN/reliability_two_stations_test" \
    --gtest_filter='TwoStations.Random*' >"/tmp/na-stations-$$.log" 2>&1 || {
    status=1
    tail -40 "/tmp/na-stations-$$.log"
  }
  grep '^two stations' "/tmp/na-stations-$$.log"
done
rm -f "/tmp/na-crash-$$.log" "/tmp/na-stations-$$.log"
exit $status
