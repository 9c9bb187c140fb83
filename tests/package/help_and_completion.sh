#!/usr/bin/env bash
# --help and --version of every program of the package, rmutil's help on each
# command, and rmutil's bash completion against that help.
#
#   help_and_completion.sh BIN_DIR VERSION COMPLETION_SCRIPT
set -uo pipefail
BIN=$1 VERSION=$2 COMPLETION=$3
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
# run ARGS...: sets out, err and status
run() {
  out=$("$@" 2>/tmp/help-err.$$)
  status=$?
  err=$(cat /tmp/help-err.$$)
}
trap 'rm -f /tmp/help-err.$$' EXIT

for program in NA MN ST demo-setup rmutil; do
  run "$BIN/$program" --version
  [[ $status == 0 && "$out" == "$program $VERSION" && -z "$err" ]] ||
    fail "$program --version: status $status, \"$out\" $err"
  run "$BIN/$program" --help
  [[ $status == 0 && "$out" == usage:* && -z "$err" ]] || fail "$program --help: status $status, \"$out\" $err"
done
# The stand-ins take no arguments: anything else is wrong use, told on
# standard error, rather than a suite started on a typo.
for program in MN ST; do
  run "$BIN/$program" --hlep
  [[ $status == 2 && -z "$out" && "$err" == usage:* ]] || fail "$program --hlep: status $status"
done
# NA says what was wrong, in one line, and where the help is; what it
# quotes cannot act on the terminal.
while IFS='|' read -r arg said; do
  run "$BIN/NA" "$(printf -- "$arg")"
  [[ $status == 2 && -z "$out" && "$err" == "NA: $said"$'\n'"Try 'NA --help'." ]] ||
    fail "NA $arg: status $status, \"$err\""
done <<'CASES'
--hlep|unknown option '--hlep'
-x|unknown option '-x'
addresses.dat|unexpected argument 'addresses.dat'
\033[2J|unexpected argument '\x1B[2J'
CASES

commands=$("$BIN/rmutil" --help | grep -oE '^  rmutil [a-z-]+' | awk '{print $2}' | sort -u)
[[ -n "$commands" ]] || fail "rmutil --help lists no command"
for command in $commands; do
  run "$BIN/rmutil" help "$command"
  help=$out
  [[ $status == 0 && "$help" == "usage: rmutil $command "* ]] || fail "rmutil help $command: status $status, $help"
  # The usage lines of help COMMAND are the general usage's.
  while read -r line; do
    "$BIN/rmutil" --help | grep -qF -- "  $line" || fail "rmutil --help lacks \"$line\""
  done < <(sed -n 's/^usage: //p; s/^       rmutil/rmutil/p' <<<"$help")
  # And every option the general usage gives the command, its help explains.
  for option in $("$BIN/rmutil" --help | grep -E "^  rmutil $command " | grep -oE -- '--[a-z][a-z-]*'); do
    grep -q -- "^  $option" <<<"$help" || fail "rmutil help $command does not explain $option"
  done
  for args in "$command --help" "$command some.dat --help"; do
    run "$BIN/rmutil" $args
    [[ $status == 0 && "$out" == "$help" ]] || fail "rmutil $args: status $status, not the help of $command"
  done
done
for args in "help" "help --help" "-h"; do
  run "$BIN/rmutil" $args
  [[ $status == 0 && "$out" == "$("$BIN/rmutil" --help)" ]] || fail "rmutil $args: status $status, not the usage"
done
run "$BIN/rmutil" help nosuch
[[ $status == 2 && -z "$out" && "$err" == *"Try 'rmutil --help'." ]] || fail "rmutil help nosuch: status $status"
run "$BIN/rmutil" nosuch --help
[[ $status == 2 ]] || fail "rmutil nosuch --help: status $status"
# After "--" a --help is a file's name.
run "$BIN/rmutil" stat -- --help
[[ $status == 1 && "$err" == *--help* ]] || fail "rmutil stat -- --help: status $status, $err"

# The completion: the commands, each command's options as its help lists
# them, and file names where a FILE stands.
source "$COMPLETION"
complete_words() {  # complete_words WORD... (the last is the one being typed)
  COMP_WORDS=(rmutil "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _rmutil
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
expected=$(printf '%s\n' $commands help --help --version | sort)
[[ "$(complete_words "")" == "$expected" ]] || fail "completion of the command: $(complete_words "" | tr '\n' ' ')"
for command in $commands; do
  options=$( ("$BIN/rmutil" help "$command" | grep -oE -- '--[a-z][a-z-]*'; echo --help) | sort -u)
  got=$(complete_words "$command" f.dat --)
  [[ "$got" == "$options" ]] || fail "completion of $command's options: $(tr '\n' ' ' <<<"$got"), not $(tr '\n' ' ' <<<"$options")"
done
WORK=$(mktemp -d)
trap 'rm -f /tmp/help-err.$$; rm -rf "$WORK"' EXIT
touch "$WORK/addresses.dat" "$WORK/addresses.csv" "$WORK/context.json"
cd "$WORK"
for words in "stat addr" "import-csv addresses.dat addr" "check addresses.dat --context con" "copy a.dat addr" \
  "dump -- addr"; do
  set -- $words
  [[ -n "$(complete_words "$@")" ]] || fail "completion of rmutil $words offers no file"
done
for words in "stat addresses.dat addr" "history addresses.dat 10" "create a.dat --key 0" "dump a.dat --key x"; do
  set -- $words
  [[ -z "$(complete_words "$@")" ]] || fail "completion of rmutil $words offers $(complete_words "$@")"
done
[[ "$(complete_words import-csv addresses.dat addresses.c)" == addresses.csv ]] ||
  fail "completion of a CSV file: $(complete_words import-csv addresses.dat addresses.c)"

if ((FAILURES)); then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "help_and_completion: all passed"
