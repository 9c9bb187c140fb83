#!/usr/bin/env bash
# The Debian packages as a depot's administrator meets them: the package tree
# configured and built as `make deb` does it (Debian's flags, no tests), the
# packages made from it, checked by lintian and by what their programs are
# built with, installed into and purged from a private dpkg database, and the
# demo suite run from the installed files: rmutil makes and shows the
# address file, and MN from /usr/lib/na starts NA to its menu in tmux.
#
#   package.sh SOURCE_DIR VERSION TMUX MODULE -- CONFIGURE...
#     MODULE: the server store's file, or "" when the tree builds none;
#     CONFIGURE: cmake's arguments for the package tree (cmake/Package.cmake)
set -uo pipefail
SRC=$1 VERSION=$2 TMUX_BIN=${3:-tmux} MODULE=${4:-}
shift 5
CONFIGURE=("$@")
for tool in "$TMUX_BIN" lintian dpkg-deb dpkg-buildflags readelf cpack; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (make deps installs it)" >&2; exit 1; }
done
source "$(dirname "$0")/../na_tmux/lib.sh"
WORK=$(mktemp -d)
trap 'cleanup_tmux; rm -rf "$WORK"' EXIT
ARCH=$(dpkg --print-architecture)

# The tree is the one that `make deb` builds (build/package), so that a second
# run builds only what changed.
TREE=""
for ((i = 0; i < ${#CONFIGURE[@]}; i++)); do
  [[ "${CONFIGURE[i]}" == -B ]] && TREE=${CONFIGURE[i + 1]}
done
{ cmake "${CONFIGURE[@]}" && env -u MAKEFLAGS cmake --build "$TREE" --parallel "$(nproc)" --target na_installed; } \
  >"$WORK/build.log" 2>&1 || { tail -n 40 "$WORK/build.log" >&2; echo "the package tree does not build" >&2; exit 1; }

CASE="the packages are made"
# Into a folder of its own, so that the tree's packages stay as make deb left them.
cpack -G DEB --config "$TREE/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; echo "cpack failed" >&2; exit 1; }
MAIN="$WORK/out/na_${VERSION}_$ARCH.deb"
SERVER="$WORK/out/na-pgsql_${VERSION}_$ARCH.deb"
DEBS=("$MAIN")
[[ -n "$MODULE" ]] && DEBS+=("$SERVER")
for deb in "${DEBS[@]}"; do
  [[ -f "$deb" ]] || { ls "$WORK/out" >&2; echo "no $deb" >&2; exit 1; }
done
[[ "$(dpkg-deb -f "$MAIN" Package) $(dpkg-deb -f "$MAIN" Version)" == "na $VERSION" ]] || fail "package or version"

CASE="dependencies: a station on a file does not pull libpq"
# What dpkg-shlibdeps found that the programs and the module link.
depends=$(dpkg-deb -f "$MAIN" Depends)
for library in libc6 libncursesw6 libsqlite3-0 libcsv3; do
  [[ "$depends" == *"$library "* ]] || fail "na's Depends lacks $library: $depends"
done
[[ "$depends" != *libpq* ]] || fail "na depends on libpq: $depends"
suggests=$(dpkg-deb -f "$MAIN" Suggests)
[[ "$suggests" == *bash-completion* ]] || fail "na does not suggest bash-completion: $suggests"
if [[ -n "$MODULE" ]]; then
  [[ "$suggests" == *na-pgsql* ]] || fail "na does not suggest na-pgsql: $suggests"
  [[ "$(dpkg-deb -f "$MAIN" Description)" == *na-pgsql* ]] || fail "na's description does not say what na-pgsql is for"
  server_depends=$(dpkg-deb -f "$SERVER" Depends)
  # The module and the programs compare their builds: one version only.
  [[ "$server_depends" == *"na (= $VERSION)"* ]] || fail "na-pgsql does not depend on na $VERSION: $server_depends"
  [[ "$server_depends" == *"libpq5 "* && "$server_depends" == *"libc6 "* ]] ||
    fail "na-pgsql's Depends lacks what the module links: $server_depends"
fi

CASE="no maintainer scripts (no ldconfig for a module loaded by its path)"
for deb in "${DEBS[@]}"; do
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vxE '\./|\./control|\./md5sums')
  [[ -z "$scripts" ]] || fail "$(basename "$deb") has maintainer scripts: $scripts"
done

CASE="lintian"
# Quiet at every level but info, and no override left unused; the info
# remarks are shown in the log below.
lintian --pedantic --fail-on error,warning,pedantic --display-level '>=info' "${DEBS[@]}" >"$WORK/lintian.log" 2>&1 ||
  fail "$(grep -v 'running with root privileges' "$WORK/lintian.log")"
! grep -E '^[EWP]: |unused-override' "$WORK/lintian.log" || fail "lintian is not quiet"

CASE="the files and where they land"
ROOT="$WORK/root"
for deb in "${DEBS[@]}"; do
  dpkg-deb -x "$deb" "$ROOT" || fail "dpkg-deb -x $deb"
done
documents=()
for document in reference.md admin-guide.md benchmarks.md; do
  [[ -f "$SRC/docs/$document" ]] && documents+=("usr/share/doc/na/$document.gz")
done
for file in usr/bin/rmutil usr/lib/na/NA usr/lib/na/MN usr/lib/na/ST usr/lib/na/demo-setup \
  usr/share/na/addresses.csv usr/share/man/man1/NA.1.gz usr/share/man/man1/rmutil.1.gz \
  usr/share/man/man5/suite-context.json.5.gz usr/share/doc/na/copyright usr/share/doc/na/changelog.gz \
  "${documents[@]}" usr/share/bash-completion/completions/rmutil \
  ${MODULE:+usr/lib/na/$MODULE usr/share/doc/na-pgsql/copyright usr/share/doc/na-pgsql/changelog.gz}; do
  [[ -f "$ROOT/$file" ]] || fail "the packages lack /$file"
done
if [[ -n "$MODULE" ]] && dpkg-deb -c "$MAIN" | grep -q "/$MODULE\$"; then fail "na holds the module"; fi
[[ -z "$(ls "$ROOT/usr/bin" | grep -vx rmutil)" ]] || fail "more than rmutil on the PATH: $(ls "$ROOT/usr/bin")"
for page in "$ROOT"/usr/share/man/man*/*.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1)
  [[ -z "$warnings" ]] || fail "$page: $warnings"
done
for document in "${documents[@]}"; do
  cmp -s <(zcat "$ROOT/$document") "$SRC/docs/$(basename "$document" .gz)" || fail "/$document is not the source's"
done
[[ "$(zcat "$ROOT/usr/share/doc/na/changelog.gz" | head -1)" == "na ($VERSION) "* ]] || fail "the changelog's version"
# make install lays out the very same files under its PREFIX.
cmake --install "$TREE" --prefix "$WORK/prefix" --strip >/dev/null || fail "cmake --install"
packaged=$(cd "$ROOT/usr" && find . -type f | sort)
installed=$(cd "$WORK/prefix" && find . -type f | sort)
[[ "$packaged" == "$installed" ]] || fail "make install differs: $(diff <(echo "$packaged") <(echo "$installed"))"

CASE="built as Debian builds packages"
# Every compile of the tree had dpkg-buildflags' flags...
for kind in CPPFLAGS CXXFLAGS; do
  for flag in $(cd "$SRC" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $kind); do
    grep '"command"' "$TREE/compile_commands.json" | grep -vqF -- " $flag " &&
      fail "a compile in the package tree lacks $flag"
  done
done
# ... and what they give shows in every program and the module: position-
# independent, read-only relocations bound at start (relro, bindnow), the
# stack protector; and fortified calls in each program. (The module's few
# calls of that kind are ones the compiler proved safe, so it has none.)
for elf in usr/bin/rmutil usr/lib/na/NA usr/lib/na/MN usr/lib/na/ST usr/lib/na/demo-setup ${MODULE:+usr/lib/na/$MODULE}; do
  headers=$(readelf -W -h -l -d --dyn-syms "$ROOT/$elf")
  grep -qE 'Type:\s+DYN' <<<"$headers" || fail "/$elf is not position-independent"
  grep -q GNU_RELRO <<<"$headers" || fail "/$elf has no RELRO segment"
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$headers" || fail "/$elf is not bound now"
  grep -q __stack_chk_fail <<<"$headers" || fail "/$elf has no stack protector"
  if [[ "$elf" != *"$MODULE" || -z "$MODULE" ]]; then
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$headers" || fail "/$elf calls no fortified function"
  fi
done

CASE="the installed rmutil"
RMUTIL="$ROOT/usr/bin/rmutil"
[[ "$("$RMUTIL" --version)" == "rmutil $VERSION" ]] || fail "rmutil --version: $("$RMUTIL" --version)"
for program in NA MN ST demo-setup; do
  [[ "$("$ROOT/usr/lib/na/$program" --version)" == "$program $VERSION" ]] || fail "$program --version"
done
SUITE="$WORK/suite"
mkdir "$SUITE"
(cd "$SUITE" && "$RMUTIL" create addresses.dat && "$RMUTIL" import-csv addresses.dat "$ROOT/usr/share/na/addresses.csv" &&
  "$ROOT/usr/lib/na/demo-setup" . 3) || fail "cannot make the suite from the installed files"
"$RMUTIL" stat "$SUITE/addresses.dat" | grep -qx "records: 40" || fail "rmutil stat: $("$RMUTIL" stat "$SUITE/addresses.dat" 2>&1)"

if [[ -n "$MODULE" ]]; then
  CASE="a server name, with and without na-pgsql"
  # No server listens in an empty folder: with the module the connection
  # fails; without it, the line says which package to install.
  server_name="postgresql:///shipping?host=$WORK/nothing&file=addresses"
  mkdir "$WORK/nothing"
  said=$("$RMUTIL" stat "$server_name" 2>&1)
  [[ "$said" == *"cannot connect to the server"* ]] || fail "with na-pgsql: $said"
  ONLY_MAIN="$WORK/only-main"
  dpkg-deb -x "$MAIN" "$ONLY_MAIN" || fail "dpkg-deb -x $MAIN"
  said=$("$ONLY_MAIN/usr/bin/rmutil" stat "$server_name" 2>&1)
  [[ "$said" == *"install the package na-pgsql"* ]] || fail "without na-pgsql: $said"
fi

CASE="the demo suite from the installed files"
start "$SUITE" "SUITE_DIR=$ROOT/usr/lib/na SUITE_CONTEXT=$SUITE/suite-context.json $ROOT/usr/lib/na/MN"
expect_shows "Choice:"
key_then "SHIPPING ADDRESS PROCESSING MENU" 1 Enter
expect_shows "Press ESCAPE to exit."
keys Escape
expect_shows "Back from NA"
expect_shows "ReturnCode 2, AddressCount 40"
keys 5 Enter
wait_exit "$SUITE"
[[ "$(exit_status "$SUITE")" == 0 ]] || fail "MN ended with status $(exit_status "$SUITE")"
grep -q '"ReturnCode": 2' "$SUITE/suite-context.json" || fail "NA did not hand the context back to MN"

CASE="installed and purged"
# With dpkg, into a database of its own: the packages hold no scripts, so
# nothing runs. Their dependencies are this machine's, not that database's.
DPKG_ROOT="$WORK/dpkg"
mkdir -p "$DPKG_ROOT/var/lib/dpkg/updates" "$DPKG_ROOT/var/lib/dpkg/info"
touch "$DPKG_ROOT/var/lib/dpkg/status"
dpkg_private() { dpkg --root="$DPKG_ROOT" "$@" >>"$WORK/dpkg.log" 2>&1; }
dpkg_private --force-depends -i "${DEBS[@]}" || fail "dpkg -i: $(tail -n 5 "$WORK/dpkg.log")"
[[ -x "$DPKG_ROOT/usr/lib/na/NA" && -x "$DPKG_ROOT/usr/bin/rmutil" ]] || fail "dpkg -i installed no programs"
if [[ -n "$MODULE" ]]; then
  [[ -f "$DPKG_ROOT/usr/lib/na/$MODULE" ]] || fail "dpkg -i installed no module"
  ! dpkg_private --purge na || fail "na was purged from under na-pgsql"
fi
dpkg_private --purge $(for deb in "${DEBS[@]}"; do dpkg-deb -f "$deb" Package; done) || fail "dpkg --purge: $(tail -n 5 "$WORK/dpkg.log")"
left=$(cd "$DPKG_ROOT" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg*')
[[ -z "$left" ]] || fail "left after the purge: $left"

if ((FAILURES)); then
  cat "$WORK/lintian.log" >&2
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "package: all passed ($(cd "$WORK/out" && echo *.deb))"
cat "$WORK/lintian.log"
