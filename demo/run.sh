#!/bin/sh
# Starts the demo suite: makes demo-suite/ on the first run, then hands this
# terminal to MN, the stand-in for the suite's main program. `make demo` calls
# it after the build; `make demo-reset` removes demo-suite/ for a fresh start.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
suite="$root/demo-suite"
addresses="$root/demo/addresses.csv"

for program in MN ST NA rmutil demo-setup; do
  if [ ! -x "$bin/$program" ]; then
    echo "demo: $bin/$program is missing; build first (make build)" >&2
    exit 1
  fi
done

if [ ! -d "$suite" ]; then
  # Made in a directory of its own and renamed when complete, so that a failed
  # or interrupted first run leaves no half-made demo behind.
  work=$(mktemp -d "$root/.demo-suite.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  trap 'rm -rf "$work"; exit 130' INT TERM
  chmod 755 "$work"
  "$bin/rmutil" create "$work/addresses.dat"
  "$bin/rmutil" import-csv "$work/addresses.dat" "$addresses"
  # demo-setup takes the temporary addresses of the demo's data by default.
  "$bin/demo-setup" "$work"
  mv "$work" "$suite"
  trap - EXIT INT TERM
  echo "demo: made $suite"
fi

# The names in the context are relative to demo-suite/, so the suite runs there.
cd "$suite"
export SUITE_DIR="$bin"
export SUITE_CONTEXT="$suite/suite-context.json"
exec "$bin/MN"
