#!/bin/bash
# The pair of tests/support/pg_pair.sh on a network of its own: the monitor,
# each node and the stations each in a network namespace, every one joined by
# a veth pair to a bridge in a namespace of its own, with addresses that exist
# only inside those namespaces (10.38.0.0/24: no packet leaves them, and two
# runs at once do not meet). The faults are nftables rules on that bridge, so
# that both ends of a link see the same silence, as across a real network.
#
#   network_pair.sh start DIR    makes the namespaces (names unique to this
#                                run), then the formation in DIR on them; where
#                                namespaces are refused (not root, or `ip netns
#                                add` fails) says so in one line, leaves the
#                                reason in DIR/refused and succeeds
#   network_pair.sh destroy DIR  the formation, then the namespaces and
#                                whatever still runs in them
#   network_pair.sh cut DIR NAME [PEER]
#                                drops every packet between NAME and PEER
#                                (monitor, node1, node2, stations), or between
#                                NAME and everyone, silently
#   network_pair.sh loss DIR NAME PEER PERCENT
#                                drops that share of the packets between
#                                NAME and PEER, each way, at random
#   network_pair.sh heal DIR     takes every fault away
#
# DIR/network lists "NAME NAMESPACE ADDRESS" for the monitor, node1, node2,
# the stations and the bridge; a test enters the stations' namespace and runs
# the formation's commands through pg_pair.sh on DIR as usual. On failure: one
# line on standard error saying why, exit status 1.
set -u

fail() {
  echo "network_pair.sh: $*" >&2
  exit 1
}

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || fail "usage: network_pair.sh start|destroy|cut|loss|heal DIR ..."
case "$dir" in /*) ;; *) dir=$(pwd)/$dir ;; esac
pair=$(dirname "$0")/../support/pg_pair.sh
# The namespaces' list outlives DIR (which the pair's start and destroy
# remove): a run that was killed leaves its namespaces to the next start.
network=$dir.network

field() { [ -f "$network" ] && awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$network"; }
in_bridge() { ip netns exec "$(field bridge 2)" "$@"; }

remove_namespaces() {
  [ -f "$network" ] || return 0
  for ns in $(awk '{ print $2 }' "$network"); do
    [ -e "/run/netns/$ns" ] || continue
    # shellcheck disable=SC2046
    kill -9 $(ip netns pids "$ns" 2>/dev/null) 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  rm -f "$network"
}

destroy() {
  "$pair" destroy "$dir"
  remove_namespaces
  rm -rf "$dir"
}

# Where namespaces cannot be made the tests skip, saying why.
refuse() {
  echo "network_pair.sh: network namespaces refused ($1): the network tests skip"
  mkdir -p "$dir" && echo "$1" >"$dir/refused"
  exit 0
}

make_namespaces() {
  [ "$(id -u)" -eq 0 ] || refuse "not root"
  command -v nft >/dev/null || fail "no nft (package nftables; run make deps)"
  # Unique to this run: the build's folder and this process.
  prefix=na$(echo "$dir" | md5sum | cut -c1-6)-$$
  ip netns add "$prefix-bridge" 2>/dev/null || refuse "ip netns add failed"
  echo "bridge $prefix-bridge -" >"$network"
  in_bridge ip link add br0 type bridge && in_bridge ip link set br0 up ||
    fail "no bridge in $prefix-bridge"
  host=1
  for name in monitor node1 node2 stations; do
    ns=$prefix-$name address=10.38.0.$host
    ip netns add "$ns" || fail "cannot add namespace $ns"
    echo "$name $ns $address" >>"$network"
    ip -n "$(field bridge 2)" link add "$name" type veth peer name eth0 netns "$ns" &&
      ip -n "$(field bridge 2)" link set "$name" master br0 up &&
      ip -n "$ns" addr add "$address/24" dev eth0 &&
      ip -n "$ns" link set eth0 up &&
      ip -n "$ns" link set lo up || fail "cannot join $ns to the bridge"
    host=$((host + 1))
  done
  # One table of faults on the bridge, empty until a test adds one.
  in_bridge nft -f - <<EOF || fail "nftables refused the faults' table"
table bridge na_fault {
  chain links {
    type filter hook forward priority 0; policy accept;
  }
}
EOF
}

start() {
  destroy
  make_namespaces
  NA_PAIR_NETWORK=$network "$pair" start "$dir" || { remove_namespaces; exit 1; }
}

address() {
  a=$(field "$1" 3)
  [ -n "$a" ] && [ "$a" != - ] || fail "no $1 on the network of $dir"
  echo "$a"
}

# A rule each way between `name` and `peer` (everyone when empty).
both_ways() {
  from=$(address "$1") || exit 1
  if [ -z "$2" ]; then
    in_bridge nft add rule bridge na_fault links ip saddr "$from" $3 drop &&
      in_bridge nft add rule bridge na_fault links ip daddr "$from" $3 drop
  else
    to=$(address "$2") || exit 1
    in_bridge nft add rule bridge na_fault links ip saddr "$from" ip daddr "$to" $3 drop &&
      in_bridge nft add rule bridge na_fault links ip saddr "$to" ip daddr "$from" $3 drop
  fi || fail "nftables refused the rule"
}

case "$command" in
  start) start ;;
  destroy) destroy ;;
  cut) both_ways "${3:-}" "${4:-}" "" ;;
  loss)
    case "${5:-}" in '' | *[!0-9]*) fail "usage: network_pair.sh loss DIR NAME PEER PERCENT" ;; esac
    both_ways "${3:-}" "${4:-}" "numgen random mod 100 < $5"
    ;;
  heal) in_bridge nft flush chain bridge na_fault links || fail "nftables did not take the faults away" ;;
  *) fail "unknown command $command" ;;
esac
