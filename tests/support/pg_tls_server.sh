#!/bin/sh
# A private PostgreSQL server reached over TCP on 127.0.0.1 with TLS only, as a
# depot's server is reached from its stations, for the tests of the encrypted
# link. Everything lies in DIR:
#
#   DIR/port                  the TCP port, chosen free at the start
#   DIR/tls/ca.crt            the depot's own CA, which signed the server's
#                             certificate (for the name localhost only) and
#                             the client certificate
#   DIR/tls/other-ca.crt      a CA that signed nothing of this server's
#   DIR/tls/clerk.crt, .key   the client certificate of the role clerk
#   DIR/teller.password       the password of the role teller, made at random
#
# Over TCP the server takes only TLS connections to na_test: the role clerk
# by its certificate, any other role by its password (scram-sha-256; the
# role teller); no rule lets a plain
# connection in. The Unix socket in DIR keeps trust for the test's setup.
#
#   pg_tls_server.sh start DIR     make the certificates and the cluster afresh
#                                  (whatever DIR held is removed), start
#   pg_tls_server.sh destroy DIR   stop and remove DIR
#
# On failure: one line on standard error saying why, exit status 1.
set -u

here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "pg_tls_server.sh: $*" >&2
  exit 1
}

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || fail "usage: pg_tls_server.sh start|destroy DIR"
command -v openssl >/dev/null || fail "no openssl command (package openssl; run make deps)"

. "$(dirname "$0")/free_port.sh"

# A certificate signed by the CA `ca` (ca.crt, ca.key in tls/): subject CN,
# the extension lines `ext`.
sign() {
  name=$1 cn=$2 ca=$3 ext=$4
  openssl req -new -nodes -newkey rsa:2048 -keyout "$tls/$name.key" -subj "/CN=$cn" -out "$tls/$name.csr" \
    2>>"$tls/openssl.log" || fail "openssl could not make the request for $name (see $tls/openssl.log)"
  printf '%s\n' "$ext" >"$tls/$name.ext"
  openssl x509 -req -in "$tls/$name.csr" -CA "$tls/$ca.crt" -CAkey "$tls/$ca.key" -CAcreateserial -days 2 \
    -extfile "$tls/$name.ext" -out "$tls/$name.crt" 2>>"$tls/openssl.log" ||
    fail "openssl could not sign $name (see $tls/openssl.log)"
  chmod 600 "$tls/$name.key"
}

make_ca() {
  openssl req -x509 -new -nodes -newkey rsa:2048 -keyout "$tls/$1.key" -subj "/CN=$2" -days 2 \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$tls/$1.crt" 2>>"$tls/openssl.log" || fail "openssl could not make the CA $1 (see $tls/openssl.log)"
}

start() {
  # Start afresh: the certificates and the port are made anew, so a server
  # an earlier start left running (ctest --repeat runs the start twice in a
  # row) would keep the old ones and listen where DIR/port no longer says.
  destroy || exit 1
  tls=$dir/tls
  mkdir -p "$tls" || fail "cannot make $tls"
  make_ca ca "NA test depot CA"
  make_ca other-ca "NA test other CA"
  sign server localhost ca "subjectAltName=DNS:localhost
extendedKeyUsage=serverAuth"
  sign clerk clerk ca "extendedKeyUsage=clientAuth"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$tls/server.key" "$tls/server.crt" || fail "cannot give the server's key to postgres"
  fi
  cat >"$dir/tls.conf" <<EOF
ssl = on
ssl_cert_file = '$tls/server.crt'
ssl_key_file = '$tls/server.key'
ssl_ca_file = '$tls/ca.crt'
password_encryption = 'scram-sha-256'
EOF
  cat >"$dir/hba.conf" <<EOF
hostssl na_test clerk 127.0.0.1/32 cert
hostssl na_test all 127.0.0.1/32 scram-sha-256
EOF
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if PG_SERVER_PORT=$port PG_SERVER_LISTEN=127.0.0.1 PG_SERVER_CONF=$dir/tls.conf PG_SERVER_HBA=$dir/hba.conf \
      "$here/pg_server.sh" start "$dir" na_test 2>"$dir/start.err"; then
      echo "$port" >"$dir/port"
      password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
      (umask 077 && echo "$password" >"$dir/teller.password")
      "$bin/psql" -h "$dir" -p "$port" -U postgres -d na_test -Atq \
        -c "CREATE ROLE clerk LOGIN" -c "CREATE ROLE teller LOGIN PASSWORD '$password'" \
        -c "GRANT CREATE ON DATABASE na_test TO clerk, teller" >/dev/null 2>"$dir/roles.err" ||
        fail "cannot make the roles: $(head -n 1 "$dir/roles.err")"
      return 0
    fi
    grep -qi "address already in use" "$dir/server.log" 2>/dev/null || break
    rm -rf "$dir/data" "$dir/server.log"
  done
  fail "the server did not start: $(cat "$dir/start.err")"
}

destroy() {
  port=$(cat "$dir/port" 2>/dev/null || echo 5432)
  PG_SERVER_PORT=$port "$here/pg_server.sh" destroy "$dir"
}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
case "$command" in
  start) start ;;
  destroy) destroy ;;
  *) fail "unknown command $command" ;;
esac
