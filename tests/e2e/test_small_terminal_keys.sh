#!/usr/bin/env bash
# Keys typed while the terminal is too small to show the screen: in the edit box they wait and
# are typed in once the window is large again, through a storm of resizes; in the Delete list
# they are dropped, so that a blind Enter deletes nothing.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" pw 2
cp "$E2E_DIR/work/work.cat" "$E2E_DIR/before.cat"
resize() { tmux -L "$E2E_SOCKET" resize-window -t =main: -x 80 -y "$1"; }

start_penwick
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "File" Enter
quiet; text F; quiet; keys Enter; quiet; text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces):" Enter
text "storm"; step "Press Escape to exit edit mode" Enter
text "seen "; quiet
# Below any size the program can show (the threshold is 24 rows, or fewer): 10 rows.
typed=""
for word in one two three four five six seven eight; do
  resize 10
  wait_for "Penwick needs a terminal"
  # Taken while the message shows, not after the next resize.
  text "$word "; typed+="$word "
  quiet
  resize 50
  wait_for "Press Escape to exit edit mode"
done
quiet
screen | grep -qF "seen ${typed% }" || fail "the keys typed while too small did not all arrive in order"

# The Delete list open while too small: the blind Enter is dropped.
keys Escape; quiet
text E; quiet; keys Enter; quiet; text D; step "Select Entry" Enter
resize 10
wait_for "Penwick needs a terminal"
keys Enter; quiet
resize 50
wait_for "Select Entry"
quiet
screen | grep -qF "Select Entry" || fail "the blind Enter chose in the list"
keys Escape; quiet
text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "the program did not end with status 0"
cmp -s "$E2E_DIR/work/work.cat" "$E2E_DIR/before.cat" || fail "the diary changed: $("$check" "$E2E_DIR/work/work.cat")"
echo "8 resizes below the least size while typing: every key typed in order; a blind Enter in the Delete list dropped"
