# The frame of the tests that drive vls in a real terminal, sourced by each of them after it has
# set CASES to a short name: the program under test (the script's first argument), a work
# folder WORK, a tmux server of its own for every case, reading the pane, and counting cases.
# A script's own `start` makes each case's pane with `new_pane`.
set -u

VLS=${1:-/work/main/build/vls}
case $VLS in /*) ;; *) VLS=$(pwd)/$VLS ;; esac
if [ ! -x "$VLS" ]; then
  echo "no vls at $VLS" >&2
  exit 2
fi
command -v tmux >/dev/null || { echo "tmux is missing" >&2; exit 2; }

SOCKET=vls-$CASES-test-$$
WORK=$(mktemp -d "/tmp/vls-$CASES-XXXXXX")
PASSED=0
FAILED=0

# Each case gets a tmux server of its own, so that no case waits for the last one's to go.
RUN=0
cleanup() {
  n=1
  while [ $n -le $RUN ]; do
    tmux -L "$SOCKET-$n" kill-server 2>/dev/null
    n=$((n + 1))
  done
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

tm() { tmux -L "$SOCKET-$RUN" -f /dev/null "$@"; }

# new_pane COLUMNS ROWS COMMAND: the next case's server, with one pane that runs COMMAND.
new_pane() {
  tm kill-server 2>/dev/null
  RUN=$((RUN + 1))
  tm new-session -d -s t -x "$1" -y "$2" "$3"
}

# new_shell COLUMNS ROWS: the next case's server, with an interactive shell that has job
# control, for cases that stop a run and take it up again; `enter` gives it a command line.
new_shell() {
  new_pane "$1" "$2" "env -i PATH=/usr/bin:/bin TERM=screen HOME='$WORK' PS1='$ ' sh -i"
  wait_for '$ '
}
enter() { tm send-keys -t t "$1" Enter; }

# The terminal's line mode as two words: "icanon echo" where a shell reads lines, "-icanon
# -echo" in a run's key mode.
mode() {
  stty -F "$(tm display -p -t t '#{pane_tty}')" -a 2>/dev/null | tr ' ;' '\n\n' |
    grep -E '^-?(icanon|echo)$' | tr '\n' ' ' | sed 's/ $//'
}
key_mode() { [ "$(mode)" = "-icanon -echo" ]; }
line_mode() { [ "$(mode)" = "icanon echo" ]; }
cursor_shown() { [ "$(tm display -p -t t '#{cursor_flag}')" = 1 ]; }
# The process id of the program the pane's shell runs now.
running() {
  pane=$(tm display -p -t t '#{pane_pid}')
  cat "/proc/$pane/task/$pane/children" 2>/dev/null | tr -d ' '
}

screen() { tm capture-pane -p -t t 2>/dev/null; }
row() { screen | sed -n "$1p"; }

# Waits up to three seconds for a text to appear on the screen.
wait_for() {
  n=0
  while [ $n -lt 60 ]; do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
    n=$((n + 1))
  done
  return 1
}

# Waits up to three seconds for a condition (a shell command) to hold.
eventually() {
  n=0
  while [ $n -lt 60 ]; do
    if eval "$1"; then return 0; fi
    sleep 0.05
    n=$((n + 1))
  done
  return 1
}

# Waits for the screen to stop changing, so that a check does not race the output.
settle() {
  last=""
  n=0
  while [ $n -lt 40 ]; do
    now=$(screen)
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.1
    n=$((n + 1))
  done
}

CASE=""
fails=0
begin() {
  CASE=$1
  fails=0
}
check() {
  if ! eval "$2"; then
    echo "  $CASE: $1" >&2
    fails=$((fails + 1))
  fi
}
finish() {
  if [ $fails -eq 0 ]; then
    PASSED=$((PASSED + 1))
    echo "ok   $CASE"
  else
    FAILED=$((FAILED + 1))
    echo "FAIL $CASE"
    screen | sed 's/^/     | /' >&2
  fi
}

# The last line of a script: the count of cases, and its exit code.
summary() {
  echo "$PASSED passed, $FAILED failed"
  [ $FAILED -eq 0 ]
}
