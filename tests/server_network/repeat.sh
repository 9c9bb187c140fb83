#!/bin/bash
# Runs the network tests (ctest label `network`) N times in a row in a build
# folder, each run with a network and a formation of its own, and prints the
# figures each run printed, how many passed and where each failed run's logs
# are (tests/server_pair/repeat.sh, which this hands on to).
#
#   tests/server_network/repeat.sh [--busy] N BUILD_DIR
exec "$(dirname "$0")/../server_pair/repeat.sh" --label network "$@"
