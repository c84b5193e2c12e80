#!/usr/bin/env bash
# Help in a real terminal once an entry is written, when the main frame and the entry window
# are open: F1 on the bar and on the Edit menu's third item show their help files, and
# leaving help puts back every character and colour (the ticking clock aside).
source "$(dirname "$0")/lib.sh"
PENWICK_FAKETIME="2026-12-23 10:00:00"

# The screen with its colours, the clock's columns 60 to 69 of row 2 left out.
still_screen() {
  screen_colours | sed 2d
  row 2 | cut -c1-59,70-
}

start_penwick HELP="$PENWICK_SOURCE_DIR/help"
wait_for "SELECT DIARY"
step "Enter name for catalog(8 letters or less):" Enter
text work; step "Enter password for this catalog(enter for none):" Enter
keys Enter; step "Enter short description:"
text "help check"; step "Blank" Enter
step "Entry" Enter
text C; step "Enter the entry date:  12/23/26" Enter
step "Enter Heading(10 spaces): ?" Enter
text "Help"; step "Press Escape to exit edit mode" Enter
text "Written before asking for help."
step "You have not saved this entry" Escape
quiet
row 9 | grep -qF "Written before asking for help." || fail "the entry text is not on row 9"
before=$(still_screen)

keys F1
wait_for "The File menu holds the commands for your entries"
keys Escape
quiet
[ "$(still_screen)" = "$before" ] || fail "the screen differs after help from the bar"

text E; step "Search" Enter
keys Down Down; quiet
before=$(still_screen)
keys F1
wait_for "Search asks for a text and lists every entry"
keys Escape
quiet
[ "$(still_screen)" = "$before" ] || fail "the screen differs after help from Edit, item 3"
echo "help over the entry window: ok"
