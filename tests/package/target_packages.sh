#!/usr/bin/env bash
# `make demo` installs what the demo needs and nothing more: no database
# server, no failover engine, no packaging tools, nothing only the tests use;
# `make demo-pg` adds the server and `make test` the rest. `make deb` and
# `make install` add to the demo's only dpkg's tools. And the configures of
# the demo, the package and its tree stand without the test-only packages.
#
#   target_packages.sh SOURCE_DIR -- PACKAGE_TREE_CONFIGURE...
#     PACKAGE_TREE_CONFIGURE: cmake's arguments for the package's own tree
#     (cmake/Package.cmake)
set -uo pipefail
SRC=$1
shift 2
PACKAGE_TREE=("$@")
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
    sed -n 's/^.*for p in \([^;]*\); do.*$/\1/p' | tr ' ' '\n' | grep -v '^$' | sort -u
}
demo=$(would_install demo)
demo_pg=$(would_install demo-pg)
test=$(would_install test)
deb=$(would_install deb)
install=$(would_install install)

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

# The package's build: the demo's packages, dpkg-buildflags and
# dpkg-shlibdeps (dpkg-dev), and file for CPack; make install builds the
# same tree.
expected_deb=$(printf '%s\n' $demo dpkg-dev file | sort -u)
for target in deb install; do
  got=${!target}
  [[ "$got" == "$expected_deb" ]] || fail "make $target installs: $(echo $got); expected: $(echo $expected_deb)"
done
for package in postgresql postgresql-15 postgresql-15-auto-failover pg-auto-failover-cli lintian devscripts \
  groff-base libgtest-dev libgmock-dev libbenchmark-dev tmux openssl clang; do
  grep -qx -- "$package" <<<"$deb" && fail "make deb installs $package"
done

# configure_without_tests WHAT ARGS...: cmake with GoogleTest and Google
# Benchmark hidden from it (a REQUIRED find of a package hidden so fails).
configure_without_tests() {
  local what=$1
  shift
  cmake "$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$WORK/configure.log" 2>&1 ||
    fail "$what needs a test-only package: $(grep -A3 -i error "$WORK/configure.log" | head -n 8)"
  rm -rf "$WORK/tree"
}
# On a fresh clone the tree that the demo, make deb and make install
# configure is without tests and benchmarks.
for target in demo-build deb install; do
  configure=$(dry_run "$target" | grep -o 'cmake -S \. -B build [^&]*')
  [[ "$configure" == *"-DNA_TESTS=OFF"* && "$configure" == *"-DNA_BENCHMARKS=OFF"* ]] ||
    fail "the configure of make $target keeps the tests or benchmarks: $configure"
  # shellcheck disable=SC2046
  configure_without_tests "the configure of make $target" -S "$SRC" -B "$WORK/tree" \
    $(grep -o -- '-D[A-Za-z_]*=[^ ]*' <<<"$configure")
done
# And the package's own tree, which the ordinary tree configures as it is
# given here, in a folder of the test's own.
for ((i = 0; i < ${#PACKAGE_TREE[@]}; i++)); do
  [[ "${PACKAGE_TREE[i]}" == -B ]] && PACKAGE_TREE[i + 1]=$WORK/tree
done
configure_without_tests "the package tree's configure" "${PACKAGE_TREE[@]}"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "target packages: all passed (make demo installs: $(echo $demo); make deb: $(echo $deb))"
