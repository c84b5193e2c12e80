#!/usr/bin/env bash
# A user's first session and a second one, in a real terminal with the date pinned: create a
# diary, write and save an entry, leave through the credits; start again, open the diary with
# its password, find the entry in the list, delete it, leave. The diary file's bytes are read
# back with an independent decoder after each session.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
PENWICK_FAKETIME="1993-12-21 10:00:00"

start_penwick
wait_for "SELECT DIARY"
step "Enter name for catalog(8 letters or less):" Enter
text work; step "Enter password for this catalog(enter for none):" Enter
text secret; step "Enter it again:" Enter
text secret; step "Enter short description:" Enter
text "My first diary"; step "Blank" Enter
step "Entry" Enter
text C; step "Enter the entry date:  12/21/93" Enter
step "Enter Heading(10 spaces): ?" Enter
text "First day"; step "Press Escape to exit edit mode" Enter
text "Hello from the diary, written in a real terminal."
quiet
row 9 | grep -qF "Hello from the diary, written in a real terminal." || fail "the typed text is not on row 9"
step "You have not saved this entry" Escape
step "Entry" Enter
text S; quiet; keys Enter
quiet
screen | grep -qF "You have not saved this entry" && fail "the notice stayed after Save"
# The credits in large letters end the program half a second after their last line: they are
# read from the frame left on the pane.
keep_last_frame
keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after Exit"
screen | grep -qF "Ｔｈａｎｋ  Ｙｏｕ" || fail "the credits were not the last screen"

got=$("$check" "$E2E_DIR/work/work.cat")
expected=$(printf 'records 2\nheader 12/21/93\tMy first diary\n12/21/93\tFirst day           \tHello from the diary, written in a real terminal.')
[ "$got" = "$expected" ] || fail "diary after the first session: $got"
[ "$(stat -c %a "$E2E_DIR/work/work.cat")" = 600 ] || fail "the diary is not private"

new_server second
start_penwick
wait_for "work.cat"
step "Enter password for work.cat    :" Down Enter
text secret; step "File" Enter
# The typed password never reaches the terminal.
screen | grep -qF secret && fail "the password shows on the screen"
step "Open" Enter
text O; step " 1   12/21/93  First day" Enter
step "Hello from the diary" Enter
step "You have not saved this entry" Escape
text E; step "Delete" Enter
text D; step "Select Entry" Enter
quiet; keys Enter  # the top line: the only entry
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after the second session"
got=$("$check" "$E2E_DIR/work/work.cat")
[ "$got" = "$(printf 'records 1\nheader 12/21/93\tMy first diary')" ] || fail "diary after the deletion: $got"
ls -A "$E2E_DIR/work" | grep -v '^work\.cat$' && fail "a scratch file was left behind"
echo "diary round trip: ok"
