#!/usr/bin/env bash
# Two copies of the program on one diary: the second is told the diary is in use and goes back
# to the list, and the first goes on writing. The passwords typed in either never reach the
# terminal: every byte the program sends is recorded and searched for them.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" sesame 1

first=$E2E_SOCKET
start_penwick
tmux -L "$first" pipe-pane -t =main: -o "cat >> '$E2E_DIR/first.bytes'"
step "Enter password for work.cat" Down Enter
text sesame; step Blank Enter

new_server second
start_penwick
tmux -L "$E2E_SOCKET" pipe-pane -t =main: -o "cat >> '$E2E_DIR/second.bytes'"
step "Diary is in use" Down Enter
step "SELECT DIARY" Enter
quiet
screen | grep -qF "Diary is in use" && fail "the notice stayed"
keys Escape
[ "$(wait_exit)" = 0 ] || fail "the second copy did not end normally"

# The first copy still holds the diary and can write to it.
E2E_SOCKET=$first
quiet; keys Enter; quiet; text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces): ?" Enter
text "still mine"; step "Press Escape to exit edit mode" Enter
text "written while another copy looked"; quiet; keys Escape
quiet; text F; quiet; keys Enter; quiet; text S; quiet; keys Enter
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "the first copy did not end normally"
"$check" "$E2E_DIR/work/work.cat" | grep -qF "still mine" || fail "the entry was not saved"

for log in "$E2E_DIR/first.bytes" "$E2E_DIR/second.bytes"; do
  [ -s "$log" ] || fail "nothing recorded in $log"
  grep -qF sesame "$log" && fail "the password reached the terminal ($log)"
done
grep -qaF sesame "$E2E_DIR/work/work.cat" && fail "the password is stored in the clear"
echo "two copies and secrets: ok"
