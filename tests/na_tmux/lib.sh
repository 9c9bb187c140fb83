# What the tmux scripts share: a private tmux server, a pane of 80 x 25, and
# checks that poll the screen with a bounded timeout instead of sleeping.
unset TMUX
export LC_ALL=C.UTF-8
SOCKET="na-tmux-$$"
CONF=$(mktemp)
cat >"$CONF" <<'CONF'
set -g status off
set -s escape-time 0
CONF
tm() { "$TMUX_BIN" -L "$SOCKET" -f "$CONF" "$@"; }
cleanup_tmux() { tm kill-server >/dev/null 2>&1; rm -f "$CONF"; }

FAILURES=0
CASE=""
fail() {
  echo "FAIL [$CASE]: $*" >&2
  echo "--- screen:" >&2
  tm capture-pane -p -t main >&2 2>/dev/null || true
  FAILURES=$((FAILURES + 1))
}
now_us() { echo "${EPOCHREALTIME/./}"; }
screen_text() { tm capture-pane -p -t main "$@"; }
row() { screen_text | sed -n "${1}p"; }
shows() { screen_text | grep -qF -- "$1"; }
# until COMMAND... succeeds, for at most 10 s
eventually() {
  local deadline=$(($(now_us) + 10000000))
  until "$@"; do
    (($(now_us) > deadline)) && return 1
    sleep 0.02
  done
}
expect_shows() { eventually shows "$1" || fail "the screen does not show: $1"; }
keys() { tm send-keys -t main "$@"; }
# Types each key only after the screen has settled on the last one's effect:
# a key, then a wait until the text given shows.
key_then() {
  local text=$1
  shift
  keys "$@"
  expect_shows "$text"
}
# start DIR COMMAND: a new session running COMMAND in DIR; the pane's shell
# writes the command's exit status to DIR/exit when it ends.
start() {
  local dir=$1
  shift
  rm -f "$dir/exit"
  # A session that outlives the others keeps the server up between programs;
  # without it, killing the last session ends the server while the next one
  # is being made.
  tm has-session -t keeper >/dev/null 2>&1 || tm new-session -d -s keeper "sleep 3600"
  tm kill-session -t main >/dev/null 2>&1
  tm new-session -d -s main -x 80 -y 25 -c "$dir" \
    "env TERM=xterm-256color $*; echo \$? > '$dir/exit'; sleep 600"
}
exit_status() { cat "$1/exit" 2>/dev/null; }
wait_exit() { eventually test -s "$1/exit" || fail "the program did not end"; }

# The demo suite in folder $1 as `make demo` makes it: the address file loaded
# from the demo's CSV ($CSV), the context and the control file. Needs $BIN.
make_demo_suite() {
  mkdir -p "$1" &&
    (cd "$1" && "$BIN/rmutil" create addresses.dat && "$BIN/rmutil" import-csv addresses.dat "$CSV" &&
      "$BIN/demo-setup" . "$(grep -c '^\* ' "$CSV")")
}
