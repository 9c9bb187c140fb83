#!/usr/bin/env bash
# What rmutil answers to a fixed list of command lines, on a file and on a
# keyed file of a private PostgreSQL server: for each line its exit status,
# its standard output and its standard error, with what changes from run to
# run (folders, times, the login and host) replaced by names. Run it on the
# program before and after a change and compare the two outputs with diff:
# every status and message should be the same, or the difference explained.
#
#   tests/rmutil/statuses.sh [BIN_DIR] > statuses.txt    (default: build/bin)
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
RMUTIL=$(cd "${1:-build/bin}" && pwd)/rmutil
[[ -x $RMUTIL ]] || { echo "statuses.sh: no rmutil in ${1:-build/bin}" >&2; exit 1; }

WORK=$(mktemp -d /tmp/rmutil-statuses.XXXXXX)
PG=$(mktemp -d /tmp/rmutil-statuses-pg.XXXXXX)
trap '"$HERE/../support/pg_server.sh" destroy "$PG"; rm -rf "$WORK"' EXIT
"$HERE/../support/pg_server.sh" start "$PG" na_test || exit 1
cd "$WORK" || exit 1

DB="postgresql:///na_test?host=$PG&port=5432&user=postgres"
# A server that refuses: no server listens in an empty folder.
NOBODY="postgresql:///na_test?host=$WORK&connect_timeout=1&file=addresses"
LOGIN=$(id -un)
HOST=$(hostname)

# Inputs: two good records, a record of a wrong length, a duplicate key,
# CSV good, with a bad row and with a bad header, an empty file, a record
# the audit finds fault with.
printf '%6d%-30s%-6s%-24s%-24s%-16s%-2s%-7s%-1s\n' \
  1 "ACME FREIGHT" ACME "1 MAIN ST" "" SPRINGFIELD IL 62701 1 \
  2 "BOLT AND NUT" BOLT "2 MAIN ST" "" PEORIA IL 61602 0 >good.txt
echo "short record" >short.txt
head -n 1 good.txt >dup.txt
printf 'CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n3,CRANE CO,CRANE,3 MAIN ST,,AURORA,IL,60505,1\r\n' >good.csv
printf 'CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n4,"unclosed\r\n' >bad.csv
printf 'CustNo,Name\r\n4,NAME\r\n' >header.csv
printf '%6d%-30s%-6s%-24s%-24s%-16s%-2s%-7s%-1s\n' 9 "" "" "" "" "" Z1 ABC 7 >findings.txt
: >empty.txt

# Each line as the shell reads it; F is the keyed file under test.
LINES=$(cat <<'EOF'
create "$F"
create "$F"
stat "$F"
load "$F" good.txt
load "$F" short.txt
load "$F" dup.txt
load "$F" missing.txt
load "$F" empty.txt
import-csv "$F" good.csv
import-csv "$F" bad.csv
import-csv "$F" header.csv
import-csv "$F" missing.csv
dump "$F"
dump "$F" --key 1
dump "$F" --key 9
dump "$F" --key x
export-csv "$F"
check "$F"
check "$F" --csv
check "$F" --control missing.dat
load "$F" findings.txt
check "$F"
check "$F" --csv
history "$F"
history "$F" 1
history "$F" --csv
history "$F" --since 2000-01-01
history "$F" --since yesterday
history "$F" --prune-before 2000-01-01
history "$F" --prune-before 2000-01-01 --csv
copy "$F" copied.dat
copy "$F" copied.dat
copy copied.dat "$F"
backup "$F" backup.dat
dump "${F}x"
stat "${F}x"
EOF
)

# One command line run, its status and output shown with what varies named.
run() {
  local line=$1 out err status
  out=$(eval "\"$RMUTIL\" $line" 2>err.txt </dev/null)
  status=$?
  err=$(cat err.txt)
  printf '$ rmutil %s\nexit %d\n' "$line" "$status"
  { [[ -n $out ]] && printf '%s\n' "$out" | sed 's/^/  /'
    [[ -n $err ]] && printf '%s\n' "$err" | sed 's/^/! /'; } |
    sed -e "s#$PG#PG#g" -e "s#$WORK#WORK#g" -e "s/by $LOGIN@$HOST /by LOGIN@HOST /" -e "s/,$LOGIN,$HOST,/,LOGIN,HOST,/" \
      -e 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9][ T][0-9][0-9]:[0-9][0-9]:[0-9][0-9]/TIME/g' \
      -e 's/\(creating\|tmp\)-[0-9]*-[A-Za-z0-9]*/\1-PID-RANDOM/g'
}

for F in "$WORK/addresses.dat" "$DB&file=addresses"; do
  echo "### on $(case $F in postgresql*) echo a server ;; *) echo a file ;; esac)"
  rm -f copied.dat backup.dat
  while IFS= read -r line; do run "$line"; done <<<"$LINES"
done

echo "### names and servers"
while IFS= read -r line; do run "$line"; done <<'EOF'
stat "postgresql:///na_test?host=$PG"
stat "$DB&file=bad-name"
stat "$DB&file=addresses&wait=0"
stat "$DB&file=addresses&wait=5&wait=6"
stat "$DB&file=nosuch"
stat "postgresql:///nosuchdb?host=$PG&user=postgres&file=addresses"
stat "postgresql:///na_test?host=$PG&user=nosuchrole&file=addresses"
stat "$NOBODY"
dump "$NOBODY"
load "$NOBODY" good.txt
history "$NOBODY"
copy "$DB&file=addresses" "$NOBODY"
EOF

echo "### the command line"
while IFS= read -r line; do run "$line"; done <<'EOF'

nosuch
dump
dump a b
stat --key 1
--help
--version
help load
load --help
EOF
