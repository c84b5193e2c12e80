#!/usr/bin/env bash
# Text pasted into the terminal: the program asks for bracketed paste, so that tmux's
# paste-buffer -p brackets it, and a three-line paste goes in as text. On the bar it chooses
# nothing; at the heading prompt its line ends are blanks and do not end the line; in the edit
# box they break the lines, and one Ctrl+U takes the whole paste back. With PENWICK_PASTE=0
# the terminal is asked for nothing, and the same paste arrives as keys.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" pw 0 > /dev/null

paste() {
  tmux -L "$E2E_SOCKET" set-buffer -b three "$1"
  tmux -L "$E2E_SOCKET" paste-buffer -p -b three -t =main:
}
lines=$'first line\nsecond\tline\nthird line'

start_penwick
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step Blank Enter
quiet
# On the bar: letters and line ends that, typed, would open File and choose Exit.
paste $'F\nE\n'
sleep 0.5; quiet
for item in "Entry" "Active Diary" "Thank You"; do
  screen | grep -qF "$item" && fail "a paste on the bar chose something: $item"
done
text F; quiet; keys Enter
text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces): ?" Enter; quiet
paste "$lines"
wait_for "first line second line third line"; quiet
screen | grep -qF "Press Escape to exit edit mode" && fail "the paste ended the heading"
step "Press Escape to exit edit mode" Enter
quiet
paste "$lines"
wait_for "third line"; quiet
[[ "$(row 9)" == *"first line "* && "$(row 10)" == *"second line "* && "$(row 11)" == *"third line "* ]] ||
  fail "the paste's lines are not the box's: $(screen | sed -n 9,11p)"
keys C-u
quiet
[[ "$(screen | sed -n 9,11p)" == *line* ]] && fail "Ctrl+U did not take the whole paste back"
text "kept "
paste "$lines"
wait_for "third line"; quiet
keys Escape
quiet; text F; quiet; keys Enter; quiet; text S; quiet; keys Enter    # File, Save
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter    # File, Exit
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
got=$("$check" "$E2E_DIR/work/work.cat")
echo "$got" | grep -qE $'\tfirst line second li\tkept first line second line third line$' ||
  fail "the saved entry is not the paste: $got"

# Bracketed paste off: the first line end is Enter and ends the heading.
new_server off
start_penwick PENWICK_PASTE=0
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step Blank Enter
text F; quiet; keys Enter
text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces): ?" Enter; quiet
paste "$lines"
wait_for "Press Escape to exit edit mode"
out=$(PENWICK_PASTE=yes "$PENWICK_BIN" 2>&1 < /dev/null) && fail "PENWICK_PASTE=yes was taken"
[[ "$out" == *"PENWICK_PASTE must be 0"* ]] || fail "PENWICK_PASTE=yes: $out"
echo "paste: ok"
