#!/bin/sh
# Starts the demo suite with its address file on a PostgreSQL server, as
# stations on several machines would have it: a private server for the demo
# (its data under demo-suite-pg/, a Unix socket only, no TCP port), the demo
# addresses copied into it with `rmutil copy`, and MN run in this terminal.
# The server stops again when MN quits. `make demo-pg` calls it after the
# build; `demo/run-pg.sh --reset` stops the server and removes demo-suite-pg/.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
suite="$root/demo-suite-pg"
server_script="$root/tests/support/pg_server.sh"
addresses="$root/demo/addresses.csv"

# The server's folder: under demo-suite-pg/ when the server's account can
# reach it there and a socket name fits; else in /var/tmp, linked from
# demo-suite-pg/server.
server_dir() {
  if [ -L "$suite/server" ]; then
    readlink "$suite/server"
    return
  fi
  candidate="$suite/server"
  if [ ${#candidate} -le 90 ] && { [ "$(id -u)" -ne 0 ] || runuser -u postgres -- test -x "$suite"; }; then
    echo "$candidate"
  else
    echo "/var/tmp/na-demo-pg-$(echo "$root" | md5sum | cut -c1-12)"
  fi
}

if [ "${1:-}" = "--reset" ]; then
  if [ -e "$suite/server" ]; then
    "$server_script" destroy "$(server_dir)"
  fi
  rm -rf "$suite"
  exit 0
fi

for program in MN ST NA rmutil demo-setup; do
  if [ ! -x "$bin/$program" ]; then
    echo "demo-pg: $bin/$program is missing; build first (make build)" >&2
    exit 1
  fi
done

mkdir -p "$suite"
chmod 755 "$suite"
dir=$(server_dir)
if [ "$dir" != "$suite/server" ] && [ ! -e "$suite/server" ]; then
  ln -s "$dir" "$suite/server"
fi
"$server_script" start "$dir" shipping
stop_server() { "$server_script" stop "$dir" || true; }
trap 'stop_server' EXIT
trap 'stop_server; trap - EXIT; exit 130' INT TERM HUP

address_file="postgresql:///shipping?host=$dir&port=5432&user=postgres&file=addresses"
if [ ! -f "$suite/suite-context.json" ]; then
  # The addresses go into a file first, then onto the server with `rmutil
  # copy`, the way a site moves from one machine to a server.
  work=$(mktemp -d "$root/.demo-suite-pg.XXXXXX")
  "$bin/rmutil" create "$work/addresses.dat"
  "$bin/rmutil" import-csv "$work/addresses.dat" "$addresses"
  "$bin/rmutil" copy "$work/addresses.dat" "$address_file"
  temporary=$(grep -c '^\* ' "$addresses" || true)
  "$bin/demo-setup" "$work" "$temporary" "$address_file"
  mv "$work/suite-context.json" "$work/control.dat" "$suite/"
  rm -rf "$work"
  echo "demo-pg: made $suite, the addresses on the server in $dir"
fi

cd "$suite"
export SUITE_DIR="$bin"
export SUITE_CONTEXT="$suite/suite-context.json"
"$bin/MN"
