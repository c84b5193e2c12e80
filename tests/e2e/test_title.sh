#!/usr/bin/env bash
# The program draws its title and the main frame in a real terminal and leaves on Escape.
source "$(dirname "$0")/lib.sh"

start_penwick
wait_for "Penwick"
quiet
line=$(row 1)
# capture-pane drops the trailing blanks of a row.
[ "${line:33:9}" = "  Penwick" ] || fail "title not at row 1, column 34: '$line'"
# The main frame fills rows 3 to 49, columns 2 to 79 in yellow on blue (tmux has 256 colours:
# the colour cube's 0000AF).
colours=$(screen_colours | sed -n 3p)
echo "$colours" | grep -q $'\e\[48;5;19m' || fail "row 3 is not on blue: $(printf %q "$colours")"

keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after Escape"
