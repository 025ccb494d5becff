#!/bin/sh
# The help browser in a real terminal: each case runs vls '?' in a tmux pane of known size,
# presses keys with send-keys and reads the page, its title and its colours with capture-pane.
#
#   tests/e2e/help_browser_test.sh [path/to/vls]
#
# Every case also checks that the terminal is sane afterwards: the mode it had before, the
# cursor visible, the terminal's own colours, and the shell's next line below the page.
CASES=help
. "$(dirname "$0")/tmux_cases.sh"
ESC=$(printf '\033')

# The pane runs this wrapper: it notes the terminal mode, runs vls, then reports the exit code
# and whether the mode came back unchanged, and stays open to be read.
cat >"$WORK/run.sh" <<'WRAP'
cd "$WORK" || exit 1
trap 'echo INT' INT
before=$(stty -g)
"$VLS" "$@"
echo "EXIT=$?"
after=$(stty -g)
if [ "$before" = "$after" ]; then echo "MODE=SAME"; else echo "MODE=CHANGED"; fi
exec sleep 600
WRAP

# start COLUMNS ROWS [VAR=value ...] -- vls arguments
start() {
  columns=$1
  rows=$2
  shift 2
  envs=""
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    envs="$envs $1"
    shift
  done
  shift
  new_pane "$columns" "$rows" \
    "env -u NO_COLOR -u COLUMNS -u LINES WORK='$WORK' VLS='$VLS' $envs sh '$WORK/run.sh' $*"
}

# Presses a key and waits for the page's title to be there.
press() {
  tm send-keys -t t "$1"
  settle
}
title_is() { row 1 | grep -qF -- "$1"; }

# colour ROW TEXT: the colours the first TEXT of ROW is drawn in, as "fg bg" SGR numbers (39
# and 49 are the terminal's own), with " reverse" for reverse video. capture-pane writes only
# the changes from one cell to the next, so the sequences are folded from the top of the pane.
colour() {
  capture=$(tm capture-pane -p -e -t t)
  line=$(printf '%s\n' "$capture" | sed -n "$1p")
  prefix=${line%%"$2"*}
  [ "$prefix" = "$line" ] && { echo "no $2 on row $1"; return; }
  { printf '%s\n' "$capture" | sed -n "1,$(($1 - 1))p"; printf '%s' "$prefix"; } |
    grep -o "$ESC\[[0-9;]*m" | tr -d "$ESC[m" | awk -F';' '
      BEGIN { fg = 39; bg = 49; rev = 0 }
      $0 == "" { fg = 39; bg = 49; rev = 0; next }
      { for (i = 1; i <= NF; i++) {
          n = $i + 0
          if (n == 0) { fg = 39; bg = 49; rev = 0 }
          else if (n == 7) rev = 1
          else if (n == 27) rev = 0
          else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 39) fg = n
          else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107) || n == 49) bg = n
          else if (n == 38 || n == 48) i += 2
        } }
      END { printf "%d %d%s\n", fg, bg, rev ? " reverse" : "" }'
}
colour_is() { [ "$(colour "$1" "$2")" = "$3" ]; }

# The run ended with code $1, the mode and the cursor are back, the page stays above the
# shell's next line, and that line is in the terminal's own colours.
ended() {
  wait_for "MODE=" && screen | grep -qx "EXIT=$1" && screen | grep -qx "MODE=SAME" &&
    [ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] &&
    screen | grep -A1 "^╘" | tail -1 | grep -qE "^(EXIT=$1|INT)$" &&
    colour_is "$(screen | grep -n "^EXIT=" | cut -d: -f1)" "EXIT" "39 49"
}

begin "page 1 in its frame, with its title, the key hint and their colours"
start 80 25 -- "'?'"
check "the first page" 'wait_for "Basic Options (1 of 9)" && title_is " Basic Options (1 of 9) "'
check "the frame's corners" 'row 1 | grep -q "^╒═.*═╕$" && row 24 | grep -q "^╘═.*═╛$"'
check "the key hint" 'row 24 | grep -qF "═ Use PgUp and PgDn to browse the pages, ESC to quit ═"'
check "the first text line" 'row 3 | grep -q "^│ Syntax: VLS \[d:\]\[path\]"'
check "title light cyan on magenta" 'colour_is 1 "Basic Options" "96 45"'
check "frame white on blue" 'colour_is 2 "│" "97 44"'
check "a heading light cyan on blue" 'colour_is 3 "Syntax:" "96 44"'
check "text white on blue" 'colour_is 3 "VLS [d:]" "97 44"'
check "option names yellow" 'colour_is 6 "/P" "93 44"'
check "key names light red" 'colour_is 24 "PgUp" "91 44" && colour_is 24 "ESC" "91 44"'
check "the other words white" 'colour_is 24 "to browse" "97 44"'
tm send-keys -t t Escape
check "ESC ends the run, exit code 0, terminal sane" 'ended 0'
finish

# Panes of 30 rows keep the whole page in sight after the run has ended.
begin "PgDn, PgUp, Home, End, the digits and S"
start 80 30 -- "'/?'"
wait_for "(1 of 9)"
press PPage
check "PgUp on page 1 stays" 'title_is " Basic Options (1 of 9) "'
press NPage
check "PgDn to page 2" 'title_is " Advanced Control Options (2 of 9) "'
press 3
check "3 to page 3" 'title_is " Advanced Control Options Cont'"'"'d (3 of 9) "'
press End
check "End to page 9" 'title_is " Info About Vane Directory (9 of 9) "'
press NPage
check "PgDn on page 9 stays" 'title_is " Info About Vane Directory (9 of 9) "'
press S
check "S to the hidden page" 'title_is " The Secret Smile Screen (10 of 9!) "'
check "its text after four empty lines" \
  'row 7 | grep -qF "│                     Aha!  You'"'"'ve discovered" && [ -z "$(row 3,6 | tr -d " │\n")" ]'
check "its colours" 'colour_is 7 "Aha!" "93 44" && colour_is 10 "Smile!" "91 44"'
press NPage
press End
check "PgDn and End there do nothing" 'title_is "(10 of 9!)"'
press PPage
check "PgUp from there to page 9" 'title_is "(9 of 9)"'
press s
press Home
check "Home to page 1" 'title_is "(1 of 9)"'
press 6
check "6 to page 6" 'title_is " Colorizing Directory Listings (6 of 9) "'
check "blue text on cyan" 'colour_is 19 " Blue " "34 46"'
check "yellow on blue" 'colour_is 20 " Yellow " "93 44"'
press 7
check "page 7 ends with the undocumented keys" \
  'screen | grep -qF "Also, discover the 12 undocumented keys for browsing these help screens!"'
tm send-keys -t t Escape
check "ESC: exit code 0, terminal sane, the last page stays" 'ended 0 && title_is "(7 of 9)"'
finish

begin "NO_COLOR: a monochrome display"
start 80 25 NO_COLOR=1 -- "'?'"
wait_for "(1 of 9)"
check "the title in reverse video" 'colour_is 1 "Basic Options" "39 49 reverse"'
check "no colour anywhere else" 'colour_is 3 "Syntax:" "39 49" && colour_is 24 "PgUp" "39 49"'
press 6
check "no colour for the colour names" 'colour_is 19 " Blue " "39 49"'
tm send-keys -t t Escape
check "exit code 0, terminal sane" 'ended 0'
finish

begin "a larger terminal keeps the 80 by 24 page in its top-left corner"
start 100 40 -- "'?'"
wait_for "(1 of 9)"
check "the frame ends in column 80" \
  'row 1 | grep -q "^╒═.*═╕$" && [ "$(row 1 | wc -m)" -eq 81 ] && [ "$(row 2 | wc -m)" -eq 81 ]'
check "nothing below row 24" '[ -z "$(row 25)" ]'
tm send-keys -t t Escape
check "exit code 0, terminal sane" 'ended 0'
finish

begin "a smaller terminal shows what fits and the keys still work"
start 60 15 -- "'?'"
check "the top of page 1" 'wait_for "Basic Options" && row 1 | grep -q "^╒"'
press 9
check "9 to page 9" 'row 1 | grep -qF "Info About Vane"'
tm send-keys -t t Escape
check "exit code 0, mode back" 'wait_for "MODE=" && screen | grep -qx "EXIT=0" && screen | grep -qx "MODE=SAME"'
check "cursor visible" '[ "$(tm display -p -t t "#{cursor_flag}")" = 1 ]'
finish

begin "Ctrl-C is a signal: the screen and the terminal come back"
start 80 30 -- "'?'"
wait_for "(1 of 9)"
press 4
tm send-keys -t t C-c
check "exit code 1, terminal sane, the page stays" 'ended 1 && title_is "(4 of 9)"'
finish

begin "Ctrl-Z gives the terminal back, and fg draws the page again"
new_shell 80 30
enter "cd '$WORK' && env -u COLUMNS -u LINES '$VLS' '?'"
wait_for "(1 of 9)"
press 4
check "the cursor hidden, key mode" '! cursor_shown && eventually key_mode'
tm send-keys -t t C-z
check "the run stops" 'wait_for Stopped'
check "the cursor shown, the shell's line mode" 'eventually cursor_shown && eventually line_mode'
enter clear
settle
enter fg
redrawn() { title_is " Advanced Output Options (4 of 9) " && row 24 | grep -q "^╘═.*═╛$"; }
check "the page is drawn again" 'eventually redrawn'
check "the cursor hidden again, key mode" '! cursor_shown && eventually key_mode'
press 5
check "the keys work" 'title_is "(5 of 9)"'
tm send-keys -t t Escape
settle
enter 'echo EXIT=$?'
check "ESC: exit code 0, the cursor and line mode back" \
  'wait_for EXIT=0 && cursor_shown && eventually line_mode'
finish

begin "a resize draws the page as a fresh start at the new size would"
start 80 25 -- "'?'"
wait_for "(1 of 9)"
press 3
larger() {
  title_is "(3 of 9)" && row 1 | grep -q "^╒═.*═╕$" && [ "$(row 1 | wc -m)" -eq 81 ] &&
    row 24 | grep -q "^╘═.*═╛$"
}
tm resize-window -t t -x 100 -y 40
check "the 80 by 24 page in the top-left corner" 'eventually larger'
check "nothing beside or below it" '[ -z "$(row 25)" ] && [ -z "$(row 40)" ]'
smaller() { row 1 | grep -q "^╒═" && [ "$(row 1 | wc -m)" -eq 61 ] && row 3 | grep -q "^│ "; }
tm resize-window -t t -x 60 -y 15
check "clipped on a smaller one" 'eventually smaller'
press 9
check "the keys work" 'row 1 | grep -qF "Info About Vane"'
tm send-keys -t t Escape
check "exit code 0, mode back" 'wait_for "MODE=" && screen | grep -qx "EXIT=0" && screen | grep -qx "MODE=SAME"'
check "cursor visible" 'cursor_shown'
finish

for signal in TERM HUP; do
  begin "SIG$signal does the same"
  start 80 25 -- "'?'"
  wait_for "(1 of 9)"
  pane=$(tm display -p -t t '#{pane_pid}')
  child=$(cat "/proc/$pane/task/$pane/children" 2>/dev/null | tr -d ' ')
  [ -n "$child" ] && kill "-$signal" "$child"
  check "exit code 1, terminal sane" 'ended 1'
  finish
done

summary
