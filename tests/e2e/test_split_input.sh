#!/usr/bin/env bash
# Control sequences that reach the program in pieces, with real pauses between them on the
# pseudo-terminal (a stalled connection): a mouse report whose parts come 150 ms apart is read
# whole, in both its forms, and one far longer than any sequence is dropped with all its tail.
# None of their bytes reaches the entry: the saved text is only what was typed.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" pw 0 > /dev/null

# raw BYTES: written into the pane as they stand.
raw() {
  local hex
  hex=$(printf '%s' "$1" | od -An -tx1 -v)
  # shellcheck disable=SC2086
  tmux -L "$E2E_SOCKET" send-keys -t =main: -H $hex
}

start_penwick
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step Blank Enter
step Entry Enter
text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces): ?" Enter
text split; step "Press Escape to exit edit mode" Enter
quiet
text "one"
# A press at column 10, row 20 (a blank line of the box: the cursor goes there), its head and
# its tail 150 ms apart.
raw $'\e[<0;10;'; sleep 0.15; raw "20M"
quiet
text "two"
# The older form of a press (column 21, row 8: the box's frame, which takes no click).
raw $'\e[M'; sleep 0.15; raw " 5("
quiet
text " three"
# A report that never ends: 6,000 digits, more than the input the program keeps at once.
raw $'\e[<'; tmux -L "$E2E_SOCKET" send-keys -t =main: -l "$(printf '7%.0s' $(seq 6000))"
quiet
sleep 0.6
text " four"
wait_for "two three four"
screen | grep -q "77" && fail "digits of the long report reached the box"
quiet; keys Escape
quiet; text F; quiet; keys Enter; quiet; text S; quiet; keys Enter    # File, Save
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter    # File, Exit
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
got=$("$check" "$E2E_DIR/work/work.cat")
echo "$got" | grep -qE $'\tsplit +\tone two three four$' || fail "the saved entry is not what was typed: $got"
echo "split input: ok"
