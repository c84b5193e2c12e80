#!/usr/bin/env bash
# Terminals shorter than the screen. At 80 x 19: the message with the way out, and Ctrl+C leaves.
# At 80 x 24, the default size of many terminals: create a diary, write an entry down to screen
# row 40 while the band follows the cursor, walk it up and down and find the screen as drawn
# afresh, save, list and open it, leave through the credits.
# At 80 x 20, the smallest the band serves: help's whole page, the lock screen's message and
# the credits.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
PENWICK_FAKETIME="1993-12-21 10:00:00"

E2E_ROWS=19 start_penwick
wait_for "Penwick needs a terminal of at least 80 x 20; this one is 80 x 19"
wait_for "press Ctrl+C to quit"
keys C-c
status=$(wait_exit)
[ "$status" = 130 ] || fail "exit status $status after Ctrl+C on the message"

new_server short
E2E_ROWS=24 start_penwick
wait_for "SELECT DIARY"; quiet
[[ "$(row 1)" == *"rows 3-24/50" ]] || fail "no band rows on row 1: '$(row 1)'"
step "Enter name for catalog(8 letters or less):" Enter
text work; step "Enter password for this catalog(enter for none):" Enter
text secret; step "Enter it again:" Enter
text secret; step "Enter short description:" Enter
text "Short terminal"; step "Blank" Enter
step "Entry" Enter
text C; step "Enter the entry date:  12/21/93" Enter
step "Enter Heading(10 spaces): ?" Enter
# The entry window is taller than the band: it shows from its top, row 7. The band shows it
# as it grows; keys typed before the editor waits would be taken in one go, the band moving
# once, so type only when the program rests.
text "Band"; step "rows 7-28/50" Enter
quiet
# The box's text starts on screen row 9: 31 line ends bring the cursor to row 40. Each line
# starts on the screen (the cursor back in the box's first column) before the next is typed,
# so that no frame leaves out a row the cursor passes: the band moves by where the cursor is
# when a frame is drawn.
# line_started N: the cursor in the first column of the line after "line N" (the cursor stays
# there before the line is typed, so its row is checked too).
line_started() {
  local x y
  for _ in $(seq 500); do
    read -r x y < <(tmux -L "$E2E_SOCKET" display -p -t =main: '#{cursor_x} #{cursor_y}')
    [ "$x" = 6 ] && [ "$y" -ge 1 ] && row "$y" | grep -qF "line $1 " && return 0
    sleep 0.02
  done
  fail "the cursor did not come to the start of the line after line $1"
}
for n in $(seq 31); do text "line $n"; keys Enter; line_started "$n"; done
text "typed on screen row 40"
quiet
# Each time the cursor leaves the band it moves to keep 2 rows below the cursor: at row 29 to
# rows 10-31, then 13-34, 16-37 and at row 38 to 19-40. Screen row 40 is terminal row 24.
[[ "$(row 1)" == *"rows 19-40/50" ]] || fail "band rows on row 1: '$(row 1)'"
row 24 | grep -qF "typed on screen row 40" || fail "the typed line is not on terminal row 24"
row 23 | grep -qF "line 31" || fail "the line above the cursor is not above it"
row 2 | grep -qF "File" || fail "the menu bar left row 2"
[ -n "${PENWICK_SHOT:-}" ] && screen > "$PENWICK_SHOT"
# The band scrolled by the terminal, walked up through the entry and down again a line a key
# while the clock ticks, leaves every cell and colour as drawing the whole screen afresh (after
# a resize signal) does; the clock's digits aside, not its colours (a colour change inside the
# time breaks the pattern).
still_screen() { screen_colours | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}([ap]m)/HH:MM:SS\1/'; }
for _ in $(seq 31); do keys Up; sleep 0.03; done
quiet
[[ "$(row 1)" == *"rows 7-28/50" ]] || fail "walking up did not bring the band to the box's top: '$(row 1)'"
for _ in $(seq 31); do keys Down; sleep 0.03; done
quiet
[[ "$(row 1)" == *"rows 19-40/50" ]] || fail "walking down did not bring the band back: '$(row 1)'"
walked=$(still_screen)
kill -WINCH "$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_pid}')"
sleep 0.5
quiet
[ "$(still_screen)" = "$walked" ] || fail "the walked screen differs from the one drawn afresh: $(diff <(echo "$walked") <(still_screen))"
# Resized in the middle of the editor: too small, then taller, then back; each redraws at once.
tmux -L "$E2E_SOCKET" resize-window -t =main: -x 80 -y 19
wait_for "this one is 80 x 19"
tmux -L "$E2E_SOCKET" resize-window -t =main: -x 80 -y 30
wait_for "rows 19-46/50"; quiet
row 24 | grep -qF "typed on screen row 40" || fail "after growing to 30 rows the typed line is not on row 24"
tmux -L "$E2E_SOCKET" resize-window -t =main: -x 80 -y 24
wait_for "rows 19-40/50"; quiet
row 24 | grep -qF "typed on screen row 40" || fail "back at 24 rows the typed line is not on row 24"
step "rows 7-28/50" Escape
step "Entry" Enter
text S; quiet; keys Enter
quiet
keys Enter; quiet; text O; step " 1   12/21/93  Band" Enter
step "line 1" Enter
quiet
[[ "$(row 1)" == *"rows 7-28/50" ]] || fail "an opened entry does not show from its top: '$(row 1)'"
row 5 | grep -qF "line 1" || fail "the opened entry's first line is not on terminal row 5"
keys Escape; sleep 0.2; quiet
# The credits' last line shows for half a second before the program ends: it is read from the
# frame left on the pane.
keep_last_frame
keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after Exit"
# Cells of 2 x 1: the credits' row 17 is terminal row 17.
last_frame_row 17 | grep -qF "Ｔｈａｎｋ  Ｙｏｕ" || fail "the credits are not drawn 2 x 1"
"$check" "$E2E_DIR/work/work.cat" | grep -qF "typed on screen row 40" || fail "the entry was not saved"

new_server twenty
E2E_ROWS=20 start_penwick HELP="$PENWICK_SOURCE_DIR/help"
wait_for "SELECT DIARY"; quiet
[[ "$(row 1)" == *"rows 3-20/50" ]] || fail "no band rows on row 1 at 80 x 20: '$(row 1)'"
# The diary written above.
step "Enter password for work.cat" Down Enter
text secret; step "Blank" Enter
# Help on File from the bar: its title on terminal row 3, the page's 16 lines on rows 5 to 20.
step "FILE MENU" F1
quiet
[[ "$(row 1)" == *"rows 15-32/50" ]] || fail "help's rows on row 1: '$(row 1)'"
row 3 | grep -qF "On-line Help" || fail "help's title is not on terminal row 3"
row 5 | grep -qF "FILE MENU" || fail "the page's first line is not on terminal row 5"
row 20 | grep -qF "highlighted command." || fail "the page's 16th line is not on terminal row 20"
keys Escape; quiet
# The lock screen: a wrong password's message on screen row 20, the last terminal row.
keys Right Right Right Right; quiet; keys Enter; quiet
text wrong; keys Enter
# The message stays 2 s at most.
see_row 20 "Incorrect password" "the lock screen's message is not on row 20"
quiet; text secret; keys Enter
step "Blank" Left Left Left Left
keep_last_frame
keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after Exit at 80 x 20"
last_frame_row 17 | grep -qF "Ｔｈａｎｋ  Ｙｏｕ" || fail "the credits' last line is not on row 17 at 80 x 20"
echo "short terminal: ok"
