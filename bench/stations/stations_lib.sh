# What the stations scripts share; source it after readme_lib.sh.
#
# StationsFile BIN WORK RECORDS: in WORK, an address file of RECORDS
# customers (numbers 1 to RECORDS) with the demo's context and control file
# beside it, and the environment the stations run with; sets ADDRESSES (the
# file) and makes WORK the current folder.
#
# StationsFolder BIN WORK RECORDS: StationsFile, and a private server
# (StartBenchServer) holding a copy of the file as keyed file "addresses".
# Sets SERVER_SOCKET (the server's folder) and POSTMASTER (its process) too.
#
# StationContexts PREFIX NAME COUNT writes COUNT contexts PREFIX0.json ...
# naming the address file NAME.
StationsFile() {
  local bin=$1 work=$2 records=$3
  awk -v n="$records" 'BEGIN {
    print "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode"
    for (i = 1; i <= n; i++) printf "%d,Customer %05d,C%05d,%d Main Street,,Springfield,IL,62701,%d\n", i, i, i, i, i % 3
  }' >"$work/addresses.csv"
  ADDRESSES=$work/addresses.dat
  "$bin/rmutil" create "$ADDRESSES" >&2
  "$bin/rmutil" import-csv "$ADDRESSES" "$work/addresses.csv" >&2
  (cd "$work" && "$bin/demo-setup" . 0 >/dev/null)
  cd "$work"
  # ESC is timed without the terminal's wait for the rest of a key's bytes:
  # every key here is written whole.
  export SUITE_DIR=$bin LC_ALL=C.UTF-8 TERM=xterm-256color ESCDELAY=1
}

StationsFolder() {
  local bin=$1 work=$2 records=$3
  StationsFile "$bin" "$work" "$records"
  StartBenchServer "$work"
  SERVER_SOCKET=$work/pg
  POSTMASTER=$(head -n 1 "$SERVER_SOCKET/data/postmaster.pid")
  "$bin/rmutil" copy "$ADDRESSES" "postgresql://postgres@/na_bench?host=$SERVER_SOCKET&file=addresses" >&2
}

StationContexts() {
  local prefix=$1 name=$2 count=$3 i
  for ((i = 0; i < count; i++)); do
    jq --arg name "$name" '.AddressFileName = $name' suite-context.json >"$prefix$i.json"
  done
}
