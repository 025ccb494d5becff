#!/bin/sh
# Paging and keys in a real terminal: each case runs vls in a tmux pane of known size, presses
# keys with send-keys and reads the screen with capture-pane.
#
#   tests/e2e/terminal_test.sh [path/to/vls]
#
# Every case also checks that the terminal's mode after the run is the one it had before (so
# it echoes again), whether the run ended normally, by ESC or by a signal.
CASES=terminal
. "$(dirname "$0")/tmux_cases.sh"
PROMPT='Strike a key when ready . . .'

# Sixty small files with fixed names, so that every listing runs past a page.
mkdir -p "$WORK/dir"
i=10
while [ $i -lt 70 ]; do
  echo data >"$WORK/dir/file$i.txt"
  i=$((i + 1))
done

# The pane runs this wrapper: it notes the terminal mode, runs vls, then reports the exit
# code and whether the mode came back unchanged, and stays open to be read.
cat >"$WORK/run.sh" <<'WRAP'
cd "$WORK/dir" || exit 1
# Ctrl-C reaches the whole foreground group; the wrapper must live on to report.
trap 'echo INT' INT
[ -n "${QUIET:-}" ] && stty -echo
before=$(stty -g)
[ -n "${DELAY:-}" ] && sleep "$DELAY"
if [ -n "${OUT:-}" ]; then
  env LINES="$ROWS" "$VLS" "$@" >"$OUT"
else
  env LINES="$ROWS" "$VLS" "$@"
fi
echo "EXIT=$?"
after=$(stty -g)
if [ "$before" = "$after" ]; then echo "MODE=SAME"; else echo "MODE=CHANGED"; fi
exec sleep 600
WRAP

# start ROWS [VAR=value ...] -- vls arguments: a fresh pane of 80 columns and ROWS rows.
start() {
  rows=$1
  shift
  envs=""
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    envs="$envs $1"
    shift
  done
  shift
  new_pane 80 "$rows" \
    "env WORK='$WORK' VLS='$VLS' ROWS=\${ROWS:-$rows} $envs sh '$WORK/run.sh' $*"
}

ended() { wait_for "MODE=" && screen | grep -qx "EXIT=$1" && screen | grep -qx "MODE=SAME"; }
count_on_screen() { screen | grep -cF -- "$1"; }

begin "/P: the prompt stands on the last row and the key erases it"
start 10 -- /P
check "prompt on row 10" 'wait_for "$PROMPT" && row 10 | grep -qF "$PROMPT"'
check "the title is still on the first row" 'row 1 | grep -q "^VLS"'
tm send-keys -t t x
settle
check "one prompt after the key, again on the last row" \
  '[ "$(count_on_screen "$PROMPT")" = 1 ] && row 10 | grep -qF "$PROMPT"'
check "the old prompt's row now holds a listing line" \
  '! screen | grep -F "$PROMPT" | grep -qvx "$PROMPT"'
check "the terminal does not echo the key" '! screen | grep -qx "x"'
for k in 1 2 3 4 5 6 7 8 9; do
  screen | grep -q "bytes free" && break
  tm send-keys -t t Space
  settle
done
check "the run ends normally after the last page" 'ended 0 && screen | grep -q "bytes free"'
finish

begin "/P: ESC at the prompt ends the run at once, no footer"
start 10 -- /P
wait_for "$PROMPT"
tm send-keys -t t Escape
check "exit code 0, mode restored" 'ended 0'
check "no footer" '! screen | grep -q "bytes free"'
finish

begin "/P: Ctrl-C at the prompt is a stop key"
start 10 -- /P
wait_for "$PROMPT"
tm send-keys -t t C-c
check "exit code 0, mode restored" 'ended 0'
check "no footer" '! screen | grep -q "bytes free"'
finish

begin "/P with LINES: pages follow LINES, not the pane"
start 30 ROWS=8 -- /P
wait_for "$PROMPT"
settle
check "the prompt follows seven counted lines" \
  '[ "$(screen | grep -n -F "$PROMPT" | cut -d: -f1)" -le 8 ]'
tm send-keys -t t Escape
check "exit code 0, mode restored" 'ended 0'
finish

begin "a key typed during the listing holds it until the next key"
start 40 QUIET=1 DELAY=0.6 --
sleep 0.2
tm send-keys -t t h
check "the hold prompt appears" 'wait_for "$PROMPT"'
settle
check "the listing waits" '! screen | grep -q "bytes free"'
tm send-keys -t t g
check "the listing runs to its end" 'ended 0 && screen | grep -q "bytes free"'
check "the prompt was erased" '[ "$(count_on_screen "$PROMPT")" = 0 ]'
finish

begin "ESC typed during the listing stops it"
start 40 QUIET=1 DELAY=0.6 --
sleep 0.2
tm send-keys -t t Escape
check "exit code 0, mode restored" 'ended 0'
check "no footer" '! screen | grep -q "bytes free"'
finish

begin "an extended key at the prompt holds once more"
start 10 -- /P
wait_for "$PROMPT"
settle
lastLine=$(row 9)
tm send-keys -t t Down
settle
# The first code resumed; the second is still waiting and holds after one more line.
check "its second code holds the next line" \
  '[ "$(count_on_screen "$PROMPT")" = 1 ] && row 10 | grep -qF "$PROMPT" && [ "$(row 8)" = "$lastLine" ]'
tm send-keys -t t Escape
check "exit code 0, mode restored" 'ended 0'
finish

begin "/NK: a key typed during the listing neither holds nor stops it"
start 40 QUIET=1 DELAY=0.6 -- /NK
sleep 0.2
tm send-keys -t t Escape
check "the listing runs to its end" 'ended 0 && screen | grep -q "bytes free"'
check "no prompt" '[ "$(count_on_screen "$PROMPT")" = 0 ]'
finish

begin "/NK: Ctrl-C is a signal that still restores the terminal"
start 10 -- /P /NK
wait_for "$PROMPT"
tm send-keys -t t C-c
check "exit code 1 from the signal, mode restored" 'ended 1'
finish

begin "output redirected: no key is read and the terminal is left alone"
start 10 QUIET=1 DELAY=0.6 OUT="$WORK/out.txt" -- /P
sleep 0.2
tm send-keys -t t Escape
check "exit code 0, mode unchanged" 'ended 0'
check "the whole listing is in the file" 'grep -q "bytes free" "$WORK/out.txt"'
check "no prompt in the file" '! grep -qF "$PROMPT" "$WORK/out.txt"'
finish

begin "output redirected with /1K: ESC stops the run"
start 10 QUIET=1 DELAY=0.6 OUT="$WORK/out1k.txt" -- /1K
sleep 0.2
tm send-keys -t t Escape
check "exit code 0, mode restored" 'ended 0'
check "no footer in the file" '! grep -q "bytes free" "$WORK/out1k.txt"'
finish

# Stops at the prompt, from the keyboard or from outside: the shell gets its line mode back
# before the run stops, and the run its key mode when it goes on.
for how in key signal nk; do
  case $how in
    key) title="Ctrl-Z at the prompt stops the run, and fg takes it up again"; args=/P ;;
    signal) title="SIGTSTP from outside does the same"; args=/P ;;
    nk) title="/NK: Ctrl-Z as the terminal's own stop key does the same"; args="/P /NK" ;;
  esac
  begin "$title"
  new_shell 80 10
  enter "cd '$WORK/dir' && LINES=10 '$VLS' $args"
  wait_for "$PROMPT"
  check "key mode while the run reads keys" 'eventually key_mode'
  if [ $how = signal ]; then kill -TSTP "$(running)"; else tm send-keys -t t C-z; fi
  check "the run stops" 'wait_for Stopped'
  check "the shell has its line mode" 'eventually line_mode'
  enter fg
  settle
  check "key mode again after fg" 'eventually key_mode'
  before=$(count_on_screen "FILE")
  tm send-keys -t t x
  settle
  check "a key goes on without Enter" '[ "$(count_on_screen "FILE")" -gt "$before" ] && ! screen | grep -qx x'
  tm send-keys -t t Escape
  settle
  # The shell gave up the rest of the command line when the run stopped; fg's status is the
  # run's.
  enter 'echo EXIT=$?'
  check "ESC ends the run" 'wait_for EXIT=0'
  check "the shell's line mode after the run" 'eventually line_mode'
  finish
done

begin "VLS_CODEPAGE=437 on a terminal: an ESC in a description shows as its glyph"
mkdir -p "$WORK/cp"
echo data >"$WORK/cp/note.txt"
printf 'note.txt \033]0;PWNED\007\033[2J a note\r\n' >"$WORK/cp/descript.ion"
new_pane 80 20 "cd '$WORK/cp' && env VLS_CODEPAGE=437 '$VLS' /NK; exec sleep 600"
check "the description's bytes are glyphs" 'wait_for "bytes free" && screen | grep -qF "←]0;PWNED•←[2J a note"'
check "the title is not set" '[ "$(tm display -p -t t "#{pane_title}")" != PWNED ]'
check "the screen is not cleared" 'row 1 | grep -q "^VLS"'
finish

# Memory cannot be limited under the address sanitizer, which reserves its shadow memory.
if (ulimit -v 20000 && "$VLS" --version) >/dev/null 2>&1; then
  begin "out of memory under /P: the line says so and the terminal is restored"
  mkdir -p "$WORK/many"
  # Long names, so that the names alone need more than the limit, however little the
  # program keeps of each entry.
  long=$(printf '%0200d' 0 | tr 0 x)
  (cd "$WORK/many" && seq 100000 140000 | sed "s/\$/$long.txt/" | xargs touch)
  new_pane 80 10 "cd '$WORK/many' && stty -g >'$WORK/mode' && (ulimit -v 10000 && exec '$VLS' /P); \
    echo EXIT=\$?; [ \"\$(stty -g)\" = \"\$(cat '$WORK/mode')\" ] && echo MODE=SAME; exec sleep 600"
  check "exit code 1, mode restored" 'wait_for MODE=SAME && screen | grep -qx EXIT=1'
  check "the line on standard error" 'screen | grep -qx "vls: not enough memory"'
  finish
fi

begin "no controlling terminal: nothing waits"
rm -f "$WORK/notty.txt"
(cd "$WORK/dir" && LINES=5 timeout 5 setsid "$VLS" /P /NK </dev/null >"$WORK/notty.txt" 2>&1)
rc=$?
check "the run ends at the first pause with exit code 0" '[ $rc = 0 ]'
finish

summary
