# free_port: a loopback TCP port nobody uses now, for the test servers
# (sourced by pg_pair.sh and pg_tls_server.sh). Below the kernel's range of
# ephemeral ports: a port from that range may be the local end of any
# client's connection a moment later, and postgres cannot listen on a port a
# connection holds. Another tree's server may still take it before ours
# starts, so the callers try again on another.
free_port() {
  read -r ephemeral _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || ephemeral=32768
  [ "$ephemeral" -gt 12000 ] 2>/dev/null || ephemeral=32768
  while :; do
    port=$(( $(od -An -N2 -tu2 /dev/urandom) % (ephemeral - 10000) + 10000 ))
    hex=$(printf '%04X' "$port")
    # Any socket with that local port, listening or connected.
    grep -q "^ *[0-9]*: [0-9A-F]*:$hex " /proc/net/tcp /proc/net/tcp6 2>/dev/null || break
  done
  echo "$port"
}
