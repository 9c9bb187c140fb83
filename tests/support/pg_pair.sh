#!/bin/bash
# A highly available pair of PostgreSQL servers on this machine, run by
# pg_auto_failover: a monitor and two nodes, each on its own TCP port on
# 127.0.0.1, their data in DIR. The nodes replicate synchronously (the
# primary's synchronous_standby_names is ANY 1 of the standby), so that a
# commit the primary acknowledged is on the standby too; the engine alone
# decides which node is primary.
#
#   pg_pair.sh start DIR [NAME=VALUE...]
#                               make the formation and start it; database na_test;
#                               each NAME=VALUE a server setting of both nodes
#                               (max_connections=1100, say)
#   pg_pair.sh ports DIR        "MONITOR NODE1 NODE2", the ports
#   pg_pair.sh primary DIR      the port of the node that is primary now
#   pg_pair.sh switchover DIR   a planned switchover; returns when it is done
#   pg_pair.sh state DIR        the monitor's table of the nodes and their states
#   pg_pair.sh wait DIR         returns when one node is primary and the other a
#                               standby again (after a failover, say), waiting
#                               as long as the engine makes progress
#   pg_pair.sh node-state DIR NAME   "REPORTED ASSIGNED", the node's states
#                               in the monitor's table
#   pg_pair.sh settings DIR advised|defaults
#                               the monitor's failover timeouts and the nodes'
#                               network partition timeout: as the admin guide
#                               advises (what start sets) or the engine's own
#   pg_pair.sh freeze DIR NAME  stops (SIGSTOP) every process of the node, its
#                               keeper and its postgres, as a machine that is
#                               gone: its port takes connections and answers
#                               nothing
#   pg_pair.sh thaw DIR NAME    lets them run again (SIGCONT)
#   pg_pair.sh keep-logs DIR    copies the formation's logs and the engine's
#                               events beside DIR, where the destroy leaves
#                               them, and prints that folder
#
# As root, everything runs as the `postgres` system account. Connections
# from 127.0.0.1 are trusted (a test formation, reachable only from this
# machine). On failure: one line on standard error saying why, exit status 1.
#
# With NA_PAIR_NETWORK naming a file at start, each of the monitor, node1 and
# node2 runs in a network namespace of its own instead, one line of that file
# each: "NAME NAMESPACE ADDRESS" (tests/server_network/network_pair.sh makes
# them). The file is kept as DIR/network for the commands that follow; each
# server listens on every address of its namespace, and trusts the
# namespaces' network as the formation on loopback trusts 127.0.0.1 (pg_rewind
# of a node that rejoins included, which connects to the database postgres).
set -u

fail() {
  echo "pg_pair.sh: $*" >&2
  exit 1
}

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || fail "usage: pg_pair.sh start|ports|primary|state|switchover|wait|node-state|settings|freeze|thaw|keep-logs|destroy DIR"
case "$dir" in /*) ;; *) dir=$(pwd)/$dir ;; esac

# The server of the version the engine's extension is built for.
extension=$(ls /usr/lib/postgresql/*/lib/pgautofailover.so 2>/dev/null | sort -V | tail -n 1)
command -v pg_autoctl >/dev/null && [ -n "$extension" ] ||
  fail "no pg_auto_failover (packages pg-auto-failover-cli and postgresql-15-auto-failover; run make deps)"
bin=${extension%/lib/pgautofailover.so}/bin
[ -x "$bin/pg_ctl" ] || fail "no PostgreSQL server beside $extension (package postgresql; run make deps)"

# A server's namespace and address, on a network of namespaces: "ip netns
# exec NAMESPACE" to run a command there (nothing on loopback), and the address
# the others reach it at.
network_field() { [ -f "$dir/network" ] && awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$dir/network"; }
in_ns() {
  ns=$(network_field "$1" 2)
  [ -n "$ns" ] && echo "ip netns exec $ns"
}
address_of() {
  address=$(network_field "$1" 3)
  echo "${address:-127.0.0.1}"
}

# pg_autoctl as the account that owns the formation, with its configuration,
# state and process ids inside DIR rather than in that account's home; in the
# namespace of the server its --pgdata names.
autoctl() {
  at=
  previous=
  for argument in "$@"; do
    [ "$previous" = --pgdata ] && at=$(in_ns "$(basename "$argument")")
    previous=$argument
  done
  set -- ${limit:+timeout "$limit"} env XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/share" XDG_RUNTIME_DIR="$dir/run" PATH="$bin:/usr/bin:/bin" pg_autoctl "$@"
  [ "$(id -u)" -eq 0 ] && set -- runuser -u postgres -- "$@"
  # shellcheck disable=SC2086
  $at "$@"
}

# Starts the keeper of `node` (monitor, node1, node2) in the background with
# no descriptor of the caller's but its log: a runner that waits for the end
# of its test's output (ctest) would otherwise wait for the formation's end.
run_keeper() {
  (
    for fd in $(ls /proc/self/fd); do
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done
    exec 0</dev/null 1>>"$dir/$1.log" 2>&1
    autoctl run --pgdata "$dir/$1"
  ) &
}

# Waits up to `seconds` until the monitor's state table holds `pattern`.
await_state() {
  pattern=$1 seconds=$2
  while [ "$seconds" -gt 0 ]; do
    autoctl show state --pgdata "$dir/monitor" 2>/dev/null | grep -Eq "$pattern" && return 0
    sleep 1
    seconds=$((seconds - 1))
  done
  return 1
}

. "$(dirname "$0")/free_port.sh"

start_once() {
  # What a run that was killed left behind goes first.
  destroy
  mkdir -p "$dir" || fail "cannot make $dir"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || fail "no postgres system account (package postgresql)"
    chown postgres: "$dir" || fail "cannot give $dir to postgres"
  fi
  chmod 700 "$dir"
  mkdir -p "$dir/run" && chmod 700 "$dir/run"
  if [ -n "${NA_PAIR_NETWORK:-}" ]; then
    cp "$NA_PAIR_NETWORK" "$dir/network" || fail "no network file $NA_PAIR_NETWORK"
  fi
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/run"
  monitor=$(free_port) node1=$(free_port) node2=$(free_port)
  [ "$monitor" != "$node1" ] && [ "$node1" != "$node2" ] && [ "$monitor" != "$node2" ] || node2=$(free_port)
  echo "$monitor $node1 $node2" >"$dir/ports"
  common="--auth trust --no-ssl --pgctl $bin/pg_ctl"
  # Each server alone in its namespace listens on all its addresses
  # (loopback for this script's psql, the network for the others).
  listen=127.0.0.1
  [ -f "$dir/network" ] && listen='*'
  # shellcheck disable=SC2086
  autoctl create monitor --pgdata "$dir/monitor" --pgport "$monitor" --hostname "$(address_of monitor)" \
    --listen "$listen" $common >"$dir/monitor.log" 2>&1 ||
    fail "the monitor was not made: $(grep -E 'ERROR|FATAL' "$dir/monitor.log" | tail -n 1)"
  run_keeper monitor
  uri="postgres://autoctl_node@$(address_of monitor):$monitor/pg_auto_failover?sslmode=disable"
  for node in node1 node2; do
    eval port=\$$node
    # shellcheck disable=SC2086
    autoctl create postgres --pgdata "$dir/$node" --pgport "$port" --name "$node" --dbname na_test \
      --hostname "$(address_of "$node")" --listen "$listen" --monitor "$uri" $common >"$dir/$node.log" 2>&1 ||
      fail "$node was not made: $(grep -E 'ERROR|FATAL' "$dir/$node.log" | tail -n 1)"
    if [ -f "$dir/network" ]; then
      printf 'host all all samenet trust\nhost replication all samenet trust\n' >>"$dir/$node/pg_hba.conf"
      runuser -u postgres -- "$bin/pg_ctl" -D "$dir/$node" reload >/dev/null 2>&1
    fi
    run_keeper "$node"
    if [ "$node" = node1 ]; then
      await_state "node1 .*\| *single *\| *single" 60 || fail "node1 did not become primary (see $dir/node1.log)"
      server_settings "$@"
    fi
  done
  await_state "\| *secondary *\| *secondary" 120 || fail "node2 did not become a standby (see $dir/node2.log)"
  await_state "\| *primary *\| *primary" 60 || fail "no primary (see $dir/node1.log)"
  # Synchronous from here on: the primary waits for the standby at commit.
  for i in $(seq 30); do
    names=$($(in_ns node1) "$bin/psql" -h 127.0.0.1 -p "$node1" -U postgres -d na_test -Atqc \
      "SHOW synchronous_standby_names" 2>/dev/null)
    case "$names" in "ANY 1 ("*) return 0 ;; esac
    sleep 1
  done
  fail "the primary does not replicate synchronously (synchronous_standby_names '$names')"
}

# The servers' own settings (NAME=VALUE each), given to node1 while it is
# alone and restarted there: node2 is made as a copy of node1, settings file
# included, and so starts with them too. A standby needs at least the
# primary's max_connections, which this keeps true on either side.
server_settings() {
  [ $# -gt 0 ] || return 0
  # The keeper starts node1's server a moment after the monitor calls it single.
  for i in $(seq 60); do
    $(in_ns node1) "$bin/pg_isready" -q -h 127.0.0.1 -p "$node1" && break
    sleep 1
  done
  for setting in "$@"; do
    name=${setting%%=*} value=${setting#*=}
    case "$name" in '' | *[!a-z_]*) fail "not a server setting: $setting" ;; esac
    # The value quoted by psql (-c does not expand variables; standard input does).
    echo "ALTER SYSTEM SET $name = :'value'" |
      $(in_ns node1) "$bin/psql" -h 127.0.0.1 -p "$node1" -U postgres -d na_test -Atq -v ON_ERROR_STOP=1 \
        -v value="$value" >/dev/null || fail "node1 did not take $setting"
  done
  owner=
  [ "$(id -u)" -eq 0 ] && owner="runuser -u postgres --"
  # shellcheck disable=SC2086
  $(in_ns node1) $owner "$bin/pg_ctl" -D "$dir/node1" -m fast -w -t 60 restart >>"$dir/node1.log" 2>&1 ||
    fail "node1 did not restart with $* (see $dir/node1.log)"
}

# The monitor's failover timeouts and the nodes' partition timeout. The
# admin guide advises these (a whole node lost taken over in about 10 s) and
# says what each trades; `defaults` puts back the engine's own, to measure
# them beside the advised ones.
settings() {
  case "${1:-}" in
    advised) unhealthy=4s demote=5s period=1s timeout=1s retries=1 delay=500ms partition=4 ;;
    defaults) unhealthy=20s demote=30s period=5s timeout=5s retries=2 delay=2s partition=20 ;;
    *) fail "usage: pg_pair.sh settings DIR advised|defaults" ;;
  esac
  read -r monitor _ <"$dir/ports" || fail "no formation in $dir"
  for setting in "node_considered_unhealthy_timeout = '$unhealthy'" "primary_demote_timeout = '$demote'" \
    "health_check_period = '$period'" "health_check_timeout = '$timeout'" \
    "health_check_max_retries = $retries" "health_check_retry_delay = '$delay'"; do
    $(in_ns monitor) "$bin/psql" -h 127.0.0.1 -p "$monitor" -U postgres -d pg_auto_failover -Atqc "ALTER SYSTEM SET pgautofailover.$setting" \
      >/dev/null || fail "the monitor did not take $setting"
  done
  $(in_ns monitor) "$bin/psql" -h 127.0.0.1 -p "$monitor" -U postgres -d pg_auto_failover -Atqc "SELECT pg_reload_conf()" >/dev/null ||
    fail "the monitor did not reload its settings"
  for node in node1 node2; do
    limit=30 autoctl config set --pgdata "$dir/$node" timeout.network_partition_timeout "$partition" >/dev/null ||
      fail "$node did not take network_partition_timeout $partition"
  done
}

# Every process of a node: its keeper (pg_autoctl run and its services, and
# the runuser that started it as postgres, which stops itself when its child
# stops and so must be let go on too), its postgres and all their children,
# found from those that name the node's folder.
node_processes() {
  ps -eo pid=,ppid=,args= | awk -v keeper="pg_autoctl run --pgdata $dir/$1" -v server="-D $dir/$1 " '
    { parent[$1] = $2; line = $0; sub(/^ *[0-9]+ +[0-9]+ +/, "", line)
      n = length(line) - length(keeper)
      if (line == keeper || (line ~ /^runuser / && n > 0 && substr(line, n + 1) == keeper) || index(line " ", server))
        root[$1] = 1 }
    END { do { more = 0
            for (p in parent) if (!(p in root) && (parent[p] in root)) { root[p] = 1; more = 1 } } while (more)
          for (p in root) print p }'
}

# SIGSTOP to every process of the node. A process stops when it next runs,
# and a postmaster may fork between the listing and the signal: the listing
# is repeated until every process in it has stopped (or ended: a zombie
# waits for its parent).
freeze() {
  [ -d "$dir/$1" ] || fail "no node $1 in $dir"
  for i in $(seq 100); do
    running=
    for pid in $(node_processes "$1"); do
      state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
      case "$state" in '' | T | t | Z | X) ;; *) running="$running $pid" ;; esac
    done
    [ -z "$running" ] && return 0
    # shellcheck disable=SC2086
    kill -STOP $running 2>/dev/null
    sleep 0.05
  done
  fail "the processes of $1 did not all stop:$running"
}

thaw() {
  [ -d "$dir/$1" ] || fail "no node $1 in $dir"
  # shellcheck disable=SC2046
  kill -CONT $(node_processes "$1") 2>/dev/null
  return 0
}

# Two tries: on a busy machine the engine's making of a node now and then
# fails on its own (a node's first start racing another test's server for
# the port it was given, say); the second try starts from nothing, on new
# ports. The first try's reason is on standard error either way.
start() {
  ( start_once "$@" ) && return 0
  echo "pg_pair.sh: making the formation once more; the first try's logs are in $(keep_logs)" >&2
  ( start_once "$@" ) && return 0
  echo "pg_pair.sh: the formation's logs are in $(keep_logs)" >&2
  destroy
  exit 1
}

primary() {
  read -r _ node1 node2 <"$dir/ports" || fail "no formation in $dir"
  state=$(autoctl show state --pgdata "$dir/monitor" 2>/dev/null) || fail "the monitor does not answer"
  port=$(echo "$state" | awk -F'|' '$7 ~ /^ *primary *$/ && $6 ~ /^ *primary *$/ { split($3, a, ":"); print a[2]+0 }' | head -n 1)
  [ -n "$port" ] || fail "no node is primary now"
  echo "$port"
}

switchover() {
  before=$(primary)
  # Bounded: a switchover the engine cannot complete (a node that does not
  # come back) would otherwise wait for ever.
  limit=180 autoctl perform switchover --pgdata "$dir/node1" >>"$dir/switchover.log" 2>&1 ||
    fail "the switchover failed (see $dir/switchover.log)"
  wait_pair
  after=$(primary)
  [ "$after" != "$before" ] || fail "the primary is still on port $before"
}

# The monitor's own tables, read over SQL: "NAME REPORTED ASSIGNED" per node,
# and the number of the engine's last event.
monitor_sql() {
  read -r monitor _ <"$dir/ports" || return 1
  $(in_ns monitor) "$bin/psql" "postgresql://autoctl_node@127.0.0.1:$monitor/pg_auto_failover?connect_timeout=10" -AtqF ' ' -c "$1" 2>/dev/null
}
node_states() { monitor_sql "SELECT nodename, reportedstate, goalstate FROM pgautofailover.node ORDER BY nodename"; }
last_event() { monitor_sql "SELECT coalesce(max(eventid), 0) FROM pgautofailover.event"; }

node_state() {
  line=$(node_states | grep "^$1 ") || fail "the monitor does not answer, or knows no node $1"
  echo "${line#* }"
}

# Returns once the engine has settled: one node primary and the other a
# standby, each as the monitor assigned it and as its keeper reported it.
# The engine moves a node through its states one keeper report at a time,
# and how long each step takes depends on the machine's load; so this waits
# as long as the engine makes progress (a new event in the monitor's log),
# and fails only when it has made none for `stall` seconds. A keeper whose
# postgres failed to start too often has given up and ended: it is started
# again, as a service manager would, which is progress too.
wait_pair() {
  stall=${stall:-120}
  quiet=0 seen=
  while :; do
    states=$(node_states)
    echo "$states" | grep -q " primary primary$" && echo "$states" | grep -q " secondary secondary$" && return 0
    event=$(last_event)
    if [ -n "$event" ] && [ "$event" != "$seen" ]; then
      seen=$event quiet=0
    fi
    # A keeper that ended shows as an engine that stopped moving.
    [ "$quiet" -ge 10 ] && for node in node1 node2; do
      keeper=no
      for cmdline in /proc/[0-9]*/cmdline; do
        [ "$(tr '\0' ' ' <"$cmdline" 2>/dev/null)" = "pg_autoctl run --pgdata $dir/$node " ] && keeper=yes
      done
      if [ "$keeper" = no ]; then
        echo "pg_pair.sh: the keeper of $node had ended; started again" >&2
        run_keeper "$node"
        quiet=0
      fi
    done
    [ "$quiet" -ge "$stall" ] &&
      fail "the engine made no progress for $stall s, its nodes (reported, assigned): $(echo $states)"
    sleep 1
    quiet=$((quiet + 1))
  done
}

# What tells why the formation misbehaved: the keepers' logs, the servers'
# own, the monitor's table and its events (every state change the engine
# decided and every one a node reported), the formation's processes.
keep_logs() {
  [ -d "$dir" ] || fail "no formation in $dir"
  kept=$dir-logs-$(date -u +%Y%m%d-%H%M%S)-$$
  mkdir -p "$kept" || fail "cannot make $kept"
  cp "$dir"/*.log "$kept"/ 2>/dev/null
  for node in monitor node1 node2; do
    [ -d "$dir/$node/log" ] && cp -r "$dir/$node/log" "$kept/$node-server-log"
    [ -f "$dir/$node/startup.log" ] && cp "$dir/$node/startup.log" "$kept/$node-startup.log"
  done
  limit=30 autoctl show state --pgdata "$dir/monitor" >"$kept/state.txt" 2>&1
  limit=30 autoctl show events --count 200 --pgdata "$dir/monitor" >"$kept/events.txt" 2>&1
  ps -eo pid,ppid,stat,etime,args | grep -F "$dir/" | grep -v grep >"$kept/processes.txt"
  echo "$kept"
}

destroy() {
  [ -d "$dir" ] || return 0
  # A node a test froze and did not thaw (it failed first) stops like the rest.
  for node in node1 node2; do
    [ -d "$dir/$node" ] && thaw "$node"
  done
  # The nodes first, so that the monitor sees no failure to act on.
  for node in node2 node1 monitor; do
    [ -d "$dir/$node" ] || continue
    autoctl stop --pgdata "$dir/$node" >/dev/null 2>&1
  done
  for node in node2 node1 monitor; do
    [ -f "$dir/$node/postmaster.pid" ] || continue
    for i in $(seq 30); do
      [ -f "$dir/$node/postmaster.pid" ] || break
      sleep 1
    done
    # A keeper that did not stop leaves its server behind.
    if [ -f "$dir/$node/postmaster.pid" ]; then
      if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$bin/pg_ctl" -D "$dir/$node" -m immediate stop >/dev/null 2>&1
      else
        "$bin/pg_ctl" -D "$dir/$node" -m immediate stop >/dev/null 2>&1
      fi
    fi
  done
  # Whatever of the formation outlived its keeper (a test that killed a
  # node's keeper leaves the keeper's helpers behind) is known by the
  # configuration folder in its environment.
  for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "XDG_CONFIG_HOME=$dir/config"; then
      pid=${environ#/proc/}
      kill -9 "${pid%/environ}" 2>/dev/null
    fi
  done
  rm -rf "$dir"
}

case "$command" in
  start) shift 2 && start "$@" && settings advised ;;
  settings) settings "${3:-}" ;;
  freeze) freeze "${3:-}" ;;
  thaw) thaw "${3:-}" ;;
  ports) cat "$dir/ports" 2>/dev/null || fail "no formation in $dir" ;;
  primary) primary ;;
  switchover) switchover ;;
  wait) wait_pair ;;
  node-state) node_state "${3:-}" ;;
  keep-logs) keep_logs ;;
  state) autoctl show state --pgdata "$dir/monitor" ;;
  destroy) destroy ;;
  *) fail "unknown command $command" ;;
esac
