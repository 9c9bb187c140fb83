#!/usr/bin/env bash
# The curses back end in a real terminal: runs term-keyshow in tmux, types keys
# with send-keys and reads the screen back with capture-pane.
#
#   keyshow_in_tmux.sh <term-keyshow> [tmux]
#
# Each check polls the pane with a bounded timeout rather than sleeping. A private
# tmux server (-L) is used and killed at the end.
set -uo pipefail

KEYSHOW=$1
TMUX_BIN=${2:-tmux}
if ! command -v "$TMUX_BIN" >/dev/null 2>&1; then
  echo "tmux is not installed (apt-get install tmux)" >&2
  exit 1
fi
unset TMUX
export LC_ALL=C.UTF-8

SOCKET="na-keyshow-$$"
CONF=$(mktemp)
trap '"$TMUX_BIN" -L "$SOCKET" kill-server >/dev/null 2>&1; rm -f "$CONF"' EXIT
cat >"$CONF" <<'CONF'
set -g status off
set -s escape-time 0
CONF

tm() { "$TMUX_BIN" -L "$SOCKET" -f "$CONF" "$@"; }

FAILURES=0
CASE=""
fail() {
  echo "FAIL [$CASE]: $*" >&2
  FAILURES=$((FAILURES + 1))
}

now_us() { echo "${EPOCHREALTIME/./}"; }

SESSION=""
screen_text() { tm capture-pane -p -t "$SESSION" "$@"; }
row() { screen_text | sed -n "${1}p"; }
styled_row() { screen_text -e | sed -n "${1}p"; }
pane() { tm display-message -p -t "$SESSION" "$1"; }

# until COMMAND... succeeds, for at most 5 s
eventually() {
  local deadline=$(($(now_us) + 5000000))
  until "$@"; do
    (($(now_us) > deadline)) && return 1
    sleep 0.02
  done
}
row_is() { [[ "$(row "$1")" == "$2" ]]; }
shows() { screen_text | grep -qF -- "$1"; }
pane_is() { [[ "$(pane "$1")" == "$2" ]]; }
program_pid() { row 22 | sed -n 's/^pid \([0-9]*\).*/\1/p'; }

# start TERM LOCALE [ENV]: a new session running term-keyshow, once its box
# shows; ENV is env's argument for ESCDELAY (unset when not given). The pane's
# shell outlives the program and reports how it ended, so that the terminal can
# be looked at as the shell gets it back.
SESSIONS=0
start() {
  SESSION="s$((++SESSIONS))"
  tm new-session -d -s "$SESSION" -x 80 -y 25 \
    "env ${3:--u ESCDELAY} TERM=$1 LC_ALL=$2 '$KEYSHOW'; echo \"ended with \$?\"; exec sleep 600" ||
    { fail "tmux new-session failed"; return 1; }
  eventually shows "Key show" || { fail "the screen never appeared:"; screen_text >&2; return 1; }
}

# ended STATUS TERM: the program ended with STATUS, leaving the normal screen, the
# cursor shown and keypad mode off. The Linux console has no second screen.
ended() {
  eventually shows "ended with" || { fail "the program did not end"; return; }
  shows "ended with $1" || fail "$(screen_text | grep 'ended with'), not $1"
  [[ "$2" == linux ]] || pane_is '#{alternate_on}' 0 || fail "still on the alternate screen"
  pane_is '#{cursor_flag}' 1 || fail "the cursor is left hidden"
  pane_is '#{keypad_flag}#{keypad_cursor_flag}' 00 || fail "keypad mode is left on"
}

# tmux key | what the status row names it
KEYS=(
  "F1|F1" "F10|F10" "Up|UP" "Down|DOWN" "PageDown|PGDN" "Home|HOME" "DC|DEL" "Escape|ESC"
  "End|END" "PageUp|PGUP" "Left|LEFT" "Right|RIGHT" "IC|INS" "F2|F2" "F5|F5" "F12|F12"
  "BSpace|BACKSPACE" "C-h|BACKSPACE" "Enter|ENTER" "a|'a'" "é|CHR 130" "Escape|ESC"
)

# Each key arrives as itself, once, whatever terminfo entry the program runs with:
# tmux sends its own sequences, which the entries of xterm and the Linux console
# partly do not list.
for term in screen tmux-256color xterm-256color linux; do
  CASE="keys, TERM=$term"
  start "$term" C.UTF-8 || continue
  n=0
  for entry in "${KEYS[@]}"; do
    key=${entry%%|*} name=${entry#*|}
    n=$((n + 1))
    sent=$(now_us)
    tm send-keys -t "$SESSION" "$key"
    if ! eventually row_is 20 "#$n KEY $name"; then
      fail "$key should show as '#$n KEY $name', shows '$(row 20)'"
      n=$(row 20 | sed -n 's/^#\([0-9]*\) .*/\1/p')
      [[ -n "$n" ]] || n=0
      continue
    fi
    # The escape delay is 25 ms; curses' default of a second would show here.
    if [[ "$key" == Escape ]] && (($(now_us) - sent > 400000)); then
      fail "a lone ESC took $((($(now_us) - sent) / 1000)) ms"
    fi
  done
  tm send-keys -t "$SESSION" q
  ended 0 "$term"
done

# An arrow whose sequence a slow link splits 150 ms after the ESC: within an
# ESCDELAY of 400 ms it is still Down; with the default 25 ms the ESC acts alone
# and the rest arrives as typed.
for entry in "ESCDELAY=400|#1 KEY DOWN" "-u ESCDELAY|#3 KEY 'B'"; do
  setting=${entry%%|*} expected=${entry#*|}
  CASE="split arrow, $setting"
  start tmux-256color C.UTF-8 "$setting" || continue
  tm send-keys -t "$SESSION" Escape
  sleep 0.15
  tm send-keys -t "$SESSION" -l '[B'
  eventually row_is 20 "$expected" || fail "shows '$(row 20)', not '$expected'"
  tm send-keys -t "$SESSION" q
  ended 0 tmux-256color
done

# Code page 437 as Unicode, in the top-left 80 x 25, the lower-right cell included.
CASE="UTF-8 screen"
if start tmux-256color C.UTF-8; then
  row 3 | grep -qF "╔═ Key show ═" || fail "row 3: $(row 3)"
  row 3 | grep -qF "═╗" || fail "row 3: $(row 3)"
  row 12 | grep -qE "╚═+╝" || fail "row 12: $(row 12)"
  row 7 | grep -qF "║  ► marker" || fail "row 7: $(row 7)"
  row 8 | grep -qF "║  ↑↓" || fail "row 8: $(row 8)"
  row_is 25 "$(printf '%79s*' '')" || fail "row 25: '$(row 25)'"
  # White on blue, then bright yellow (93 in tmux's terms), then black on light
  # grey, then bright white on bright blue (104).
  styled=$(styled_row 10)
  [[ "$styled" == *$'\e[97m\e[44m'*$'\e[93mBRIGHT'*$'\e[30m\e[47mBAR'*$'\e[104m'*BG* ]] ||
    fail "row 10 colours: $(printf %q "$styled")"

  # An 80 x 24 terminal asks to be enlarged; back at 80 x 25 the screen returns
  # exactly as it was. A key typed at the notice is dropped.
  CASE="resize"
  before=$(screen_text -e)
  tm resize-window -t "$SESSION" -x 80 -y 24
  eventually row_is 1 "Please enlarge the terminal to at least 80 x 25." || fail "80 x 24: $(row 1)"
  tm send-keys -t "$SESSION" z
  tm resize-window -t "$SESSION" -x 40 -y 30
  eventually row_is 2 "80 x 25." || fail "40 columns, the notice wrapped: '$(row 1)' '$(row 2)'"
  row_is 1 "Please enlarge the terminal to at least" || fail "40 columns: '$(row 1)'"
  tm resize-window -t "$SESSION" -x 80 -y 25
  eventually shows "Key show" || fail "80 x 25 again: the screen did not return"
  [[ "$(screen_text -e)" == "$before" ]] || { fail "the screen came back different:"; screen_text >&2; }
  pane_is '#{cursor_y},#{cursor_x}' "19,0" || fail "cursor at $(pane '#{cursor_y},#{cursor_x}')"

  # Waiting for a key uses no CPU (utime + stime, in clock ticks).
  CASE="idle"
  pid=$(program_pid)
  cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  before_cpu=$(cpu)
  sleep 0.5
  after_cpu=$(cpu)
  ((after_cpu - before_cpu <= 1)) || fail "used $((after_cpu - before_cpu)) ticks of CPU while waiting"

  # An exception out of main puts the terminal back too (the runtime then aborts).
  CASE="exception"
  tm send-keys -t "$SESSION" x
  ended 134 tmux-256color
fi

# Without UTF-8: the terminal's line drawing (the SO ... SI runs) and ASCII stand-ins.
CASE="C locale"
if start screen C; then
  [[ "$(styled_row 3)" == *$'\016lq\017 Key show \016qq'*$'qk'* ]] || fail "row 3: $(styled_row 3 | cat -v)"
  [[ "$(styled_row 12)" == *$'\016mqq'*$'qj'* ]] || fail "row 12: $(styled_row 12 | cat -v)"
  row 7 | grep -qF "x  > marker" || fail "row 7: $(row 7)"
  row 8 | grep -qF "x  ^v" || fail "row 8: $(row 8)"
fi

# Every signal that would end the program puts the terminal back first and ends
# it with 128 + signal: SIGQUIT as Ctrl-\ sends it, SIGABRT as abort() raises it,
# the real-time ones as well as the classic ones.
for sig in HUP TERM INT QUIT ABRT PIPE ALRM USR1 USR2 SEGV RTMIN+2; do
  CASE="SIG$sig"
  start tmux-256color C.UTF-8 || continue
  kill "-$sig" "$(program_pid)"
  ended $((128 + $(kill -l "$sig"))) tmux-256color
done

# Stopped from a job-control shell, the terminal is handed back to the shell; in
# the foreground again, the screen returns and keys still arrive.
CASE="stop and continue"
SESSION="s$((++SESSIONS))"
tm new-session -d -s "$SESSION" -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
eventually shows '$' || fail "no shell prompt"
tm send-keys -t "$SESSION" "env TERM=tmux-256color '$KEYSHOW'" Enter
if eventually shows "Key show"; then
  kill -TSTP "$(program_pid)"
  eventually shows "Stopped" || fail "the program did not stop"
  pane_is '#{alternate_on}' 0 || fail "stopped, the terminal was not given back"
  pane_is '#{cursor_flag}' 1 || fail "stopped, the cursor is left hidden"
  tm send-keys -t "$SESSION" fg Enter
  eventually shows "Key show" || fail "in the foreground again, the screen did not return"
  tm send-keys -t "$SESSION" F3
  eventually row_is 20 "#1 KEY F3" || fail "after continuing, F3 shows as '$(row 20)'"
  tm send-keys -t "$SESSION" q
else
  fail "the screen never appeared"
fi

if ((FAILURES > 0)); then
  echo "$FAILURES check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
