#!/usr/bin/env bash
# `make demo` installs what the demo needs and nothing more: no database
# server, no failover engine, no packaging tools, nothing only the tests use;
# `make demo-pg` adds the server and `make test` the rest. And the demo's
# configure stands without the test-only packages.
#
#   demo_packages.sh SOURCE_DIR
set -uo pipefail
SRC=$1
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# What a make target would install: the packages of each install-missing
# step in its dry run, beside no build tree, as on a fresh clone.
cp "$SRC/Makefile" "$WORK/"
dry_run() { make -n --no-print-directory -C "$WORK" "$1"; }
would_install() {
  dry_run "$1" |
    sed -n 's/^.*for p in \(.*\); do.*$/\1/p' | tr ' ' '\n' | grep -v '^$' | sort -u
}
demo=$(would_install demo)
demo_pg=$(would_install demo-pg)
test=$(would_install test)

# The demo builds and runs NA, rmutil, MN, ST and demo-setup, which link
# ncurses, SQLite, libcsv and nlohmann-json; the server store's module is
# built with them and needs libpq's headers.
expected="cmake g++ libcsv-dev libncurses-dev libpq-dev libsqlite3-dev make nlohmann-json3-dev pkg-config"
[[ "$(echo $demo)" == "$expected" ]] || fail "make demo installs: $(echo $demo); expected: $expected"
# Named outright, so that a package moved into the demo's list fails here.
for package in postgresql postgresql-15 postgresql-15-auto-failover pg-auto-failover-cli lintian dpkg-dev \
  devscripts file groff-base libgtest-dev libgmock-dev libbenchmark-dev tmux openssl clang; do
  grep -qx -- "$package" <<<"$demo" && fail "make demo installs $package"
done
grep -qx postgresql <<<"$demo_pg" || fail "make demo-pg does not install postgresql"
[[ -z "$(comm -23 <(echo "$demo") <(echo "$demo_pg"))" ]] || fail "make demo-pg lacks some of the demo's packages"
for package in $demo $demo_pg libgtest-dev libbenchmark-dev tmux postgresql-15-auto-failover lintian dpkg-dev; do
  grep -qx -- "$package" <<<"$test" || fail "make test does not install $package"
done

# On a fresh clone the demo's tree is configured without tests and
# benchmarks, and the configure needs neither GoogleTest nor Google
# Benchmark: here it is run with both hidden from it.
configure=$(dry_run demo-build | grep -o 'cmake -S \. -B build [^&]*')
[[ "$configure" == *"-DNA_TESTS=OFF"* && "$configure" == *"-DNA_BENCHMARKS=OFF"* ]] ||
  fail "the demo's configure keeps the tests or benchmarks: $configure"
options=$(grep -o -- '-D[A-Za-z_]*=[^ ]*' <<<"$configure")
# shellcheck disable=SC2086
cmake -S "$SRC" -B "$WORK/tree" $options -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$WORK/configure.log" 2>&1 ||
  fail "the demo's configure needs a test-only package: $(grep -A3 -i error "$WORK/configure.log" | head -n 8)"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "demo packages: all passed (make demo installs: $(echo $demo))"
