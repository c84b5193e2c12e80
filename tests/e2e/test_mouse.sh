#!/usr/bin/env bash
# The mouse in a real terminal: tmux is asked for normal tracking with SGR coordinates while the
# program runs, and gives the reports written into the pane (send-keys -H) to the program as a
# terminal sends them; at 80 x 24 a click is mapped through the band; the older report form is
# swallowed whole; PENWICK_MOUSE=0 asks for nothing, and so does GNU screen's STY without
# PENWICK_MOUSE=1; every way out turns the reports off.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" pw 2 > /dev/null

flags() { tmux -L "$E2E_SOCKET" display -p -t =main: '#{mouse_standard_flag}#{mouse_sgr_flag}'; }
# sgr BUTTON COL ROW [m]: a press (or with m, a release) as the terminal reports it.
sgr() {
  local bytes
  bytes=$(printf '\033[<%s;%s;%s%s' "$1" "$2" "$3" "${4:-M}" | od -An -tx1)
  # shellcheck disable=SC2086
  tmux -L "$E2E_SOCKET" send-keys -t =main: -H $bytes
}
click() { sgr 0 "$1" "$2"; sgr 0 "$1" "$2" m; }

# 80 x 50: the diary list, the bar, a drop-down and the edit box by mouse.
start_penwick
wait_for "SELECT DIARY"; quiet
[ "$(flags)" = 11 ] || fail "mouse reports not asked for while the program runs: $(flags)"
sgr 2 35 18; quiet  # a right click in the diary list does not end the program
click 33 19
wait_for "Enter password for work.cat"
text pw; step "Blank" Enter
quiet; click 10 2
wait_for "Active Diary"
quiet; click 12 8
wait_for "Date Created"
quiet; keys Enter
quiet; click 4 2
wait_for "Open"
quiet; click 6 5  # File, Entry
wait_for "Enter the entry date"
quiet; keys Enter
wait_for "Heading"
quiet; text mouse; keys Enter
wait_for "Press Escape to exit edit mode"
quiet; text "ab"; quiet
# The older form, ESC [ M and three bytes (a left press on column 40 of row 9, past the text):
# no byte of it is typed.
tmux -L "$E2E_SOCKET" send-keys -t =main: -H 1b 5b 4d 20 48 29
quiet; text "c"; quiet
[[ "$(row 9)" == *"║  abc "* ]] || fail "the older report reached the text: $(row 9)"
# A click on the a, then typing: the character goes in before it.
click 7 9; quiet; text "Z"; quiet
[[ "$(row 9)" == *"║  Zabc "* ]] || fail "a click did not put the cursor on the a: $(row 9)"
keys Escape; quiet
text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
[ "$(flags)" = 00 ] || fail "mouse reports still on after the program ended: $(flags)"

# 80 x 24: writing an entry, the band shows screen rows 7 to 28 on terminal rows 3 to 24, so
# terminal row 5 is screen row 9, the box's first line.
new_server short
E2E_ROWS=24 start_penwick
wait_for "SELECT DIARY"; quiet
click 33 19
wait_for "Enter password for work.cat"
text pw; step "Blank" Enter
text F; quiet; keys Enter; quiet; text C; quiet; keys Enter
wait_for "Enter the entry date"; quiet; keys Enter
wait_for "Heading"; quiet; text band; keys Enter
wait_for "rows 7-28/50"; quiet
text "alpha beta"; quiet
[[ "$(row 1)" == *"rows 7-28/50" ]] || fail "the band is not at rows 7-28: $(row 1)"
click 13 5; quiet; text Q; quiet
[[ "$(row 5)" == *"alpha Qbeta"* ]] || fail "a click on terminal row 5 did not reach screen row 9: $(row 5)"
# Too small for the screen: the message is plain text, and the mouse selects it as in a shell.
tmux -L "$E2E_SOCKET" resize-window -t =main: -x 80 -y 19
wait_for "needs a terminal of at least 80 x 20"
[ "$(flags)" = 00 ] || fail "mouse reports on under the too-small message: $(flags)"
tmux -L "$E2E_SOCKET" resize-window -t =main: -x 80 -y 24
wait_for "alpha Qbeta"
[ "$(flags)" = 11 ] || fail "mouse reports not back after the too-small message: $(flags)"
quiet; sgr 65 40 10; quiet  # the wheel: three lines down, nothing typed
keys Escape; quiet
text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit at 80 x 24 did not end with 0"

# PENWICK_MOUSE=0: no reports asked for; nor are they under GNU screen (STY set) unless
# PENWICK_MOUSE=1 says so; a bad value is refused before the screen.
n=0
for setting in "PENWICK_MOUSE=0 00" "STY=1.pts-0.host 00" "STY=1.pts-0.host PENWICK_MOUSE=1 11"; do
  n=$((n + 1))
  read -r -a words <<< "$setting"
  want=${words[-1]}
  unset 'words[-1]'
  new_server "setting-$n"
  start_penwick "${words[@]}"
  wait_for "SELECT DIARY"; quiet
  [ "$(flags)" = "$want" ] || fail "${words[*]}: mouse flags $(flags), not $want"
  keys Escape
  [ "$(wait_exit)" = 0 ] || fail "Escape did not end with 0"
done
out=$(PENWICK_MOUSE=yes "$PENWICK_BIN" 2>&1 < /dev/null) && fail "PENWICK_MOUSE=yes was taken"
[[ "$out" == *"PENWICK_MOUSE must be 0"* ]] || fail "PENWICK_MOUSE=yes: $out"
tmux -L "$E2E_SOCKET" kill-server
echo "mouse: ok"
