#!/usr/bin/env bash
# Days of a diary, end to end: entries added from the shell (words, a pipe, each refusal), an
# import whose long title stays whole in the text, the export's filters and list, --info; then
# the calendar in tmux on 24 December 2026 at 80 x 50 (the heat map's colours for 0, 1, 2 and 4
# entries in the colour cube and in the terminal's palette, undated entries, "on this day", a
# month across a year's end, 29 February, an entry opened from a day and saved over with Y)
# and at 80 x 24, where the band keeps the month in view.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
work="$E2E_DIR/work"
mkdir -p "$work"
cd "$work"
export ASAN_OPTIONS=verify_asan_link_order=0
(umask 077 && printf 'pw\n' > "$E2E_DIR/pass")
pen() { "$PENWICK_BIN" "$@" --password-fd 3 3< "$E2E_DIR/pass"; }
"$check" --make work.cat pw 0 > /dev/null

# --- from the shell ---------------------------------------------------------------------------
add() {  # add DATE TEXT...: one entry from words
  local date=$1; shift
  pen --add work.cat --date "$date" "$@" 2> said.txt || fail "--add $date ended with $?: $(cat said.txt)"
}
add 12/01/26 One. In December.
[ "$(cat said.txt)" = "penwick: entry 1 added to work.cat" ] || fail "--add said: $(cat said.txt)"
for what in a b; do printf 'Two %s.\nfrom a pipe\n' "$what" | pen --add work.cat --date 12/02/26 2> said.txt ||
  fail "--add from a pipe ended with $?"; done
for what in a b c d; do add 12/03/26 "Four $what."; done
add 12/24/26 Today. Christmas Eve.
add 12/24/25 A year ago. Snow.
add 12/24/99 Long ago. Before 2000.
add 01/01/27 New Year. Next year.
add 02/29/24 Leap day. Once in four years.
# A piped text's first line up to its full stop is the heading, the rest the text.
[ "$(pen --export-diary work.cat --format list --on 12/02/26 | head -n 1)" = \
  "2026-12-02  Two a.                from a pipe" ] || fail "the piped entry: $(pen --export-diary work.cat --format list)"
# Each refusal: one line, status 2, the diary as it was.
before=$(cksum < work.cat)
refuse() {  # refuse WANT [INPUT] -- ARGS...
  local want=$1 input=$2; shift 3
  set +e
  printf '%s' "$input" | pen --add work.cat "$@" 2> said.txt
  local status=$?
  set -e
  [ "$status" = 2 ] || fail "--add $* gave status $status"
  [ "$(cat said.txt)" = "$want" ] || fail "--add $* said: $(cat said.txt)"
  [ "$(cksum < work.cat)" = "$before" ] || fail "--add $* changed the diary"
}
refuse "penwick: --date takes MM/DD/YY, a calendar date" "" -- --date 02/29/26 x
refuse "penwick: a heading holds at most 20 characters" "" -- --heading "twenty-one characters" x
refuse "penwick: the entry's text is empty" $'\n\n' --
refuse "penwick: the text is longer than 2622 characters" "$(printf 'w%.0s' $(seq 2623))" --

# An undated entry (JSON keeps the stored date), and a jrnl title longer than a heading.
printf '{"entries": [{"date": "2026-12-05", "stored_date": "13/45/26", "title": "Odd", "body": "no day"}]}' |
  pen --import-diary work.cat --format json 2> said.txt || fail "the JSON import ended with $?"
printf '[2026-12-10 08:00] A title far longer than any heading. And then the rest\nsecond line\n' |
  pen --import-diary work.cat 2> said.txt || fail "the jrnl import ended with $?"
grep -qxF "penwick: entry 1 (line 1): title longer than a heading, kept whole in the text" said.txt ||
  fail "the import said: $(cat said.txt)"
[ "$(tail -n 1 said.txt)" = "penwick: 1 entry imported into work.cat" ] || fail "the import said: $(cat said.txt)"

pen --info work.cat > info.txt || fail "--info ended with $?"
grep -qxF "entries: 14" info.txt || fail "--info: $(cat info.txt)"
grep -qxF "first: 1999-12-24" info.txt || fail "--info: $(cat info.txt)"
grep -qxF "undated: 1" info.txt || fail "--info: $(cat info.txt)"
[ "$(pen --export-diary work.cat --format list --on-this-day --from 2000-01-01 | wc -l)" -le 2 ] ||
  fail "the filters passed too many"
[ -z "$(pen --export-diary work.cat --on 2026-12-31)" ] || fail "an empty filter wrote something"

# --- the calendar -----------------------------------------------------------------------------
# cell ROW COL: the foreground and background of the screen cell, as SGR numbers.
cell() {
  screen_colours | python3 -c '
import re, sys
row, col = int(sys.argv[1]), int(sys.argv[2])
fg, bg = "39", "49"
for number, line in enumerate(sys.stdin.read().split("\n"), 1):
    column = 0
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            codes = part[2:-1].split(";") if part[2:-1] else ["0"]
            i = 0
            while i < len(codes):
                c = codes[i]
                if c == "0": fg, bg = "39", "49"
                elif c in ("38", "48"):
                    value = codes[i + 2] if codes[i + 1] == "5" else ",".join(codes[i + 2:i + 5])
                    if c == "38": fg = value
                    else: bg = value
                    i += 2 if codes[i + 1] == "5" else 4
                elif re.fullmatch(r"3[0-7]|39|9[0-7]", c): fg = c
                elif re.fullmatch(r"4[0-7]|49|10[0-7]", c): bg = c
                i += 1
            continue
        for ch in part:
            column += 1
            if number == row and column == col:
                print(fg, bg)
                sys.exit(0)
print("none none")
' "$1" "$2"
}
# day_cell DAY FIRST_WEEKDAY: the row and the column of the day's units digit.
day_cell() {
  local at=$(($2 + $1 - 1))
  echo "$((24 + at / 7)) $((27 + 4 * (at % 7) + 2))"
}
expect_day() {  # expect_day DAY FIRST_WEEKDAY "FG BG" WHAT
  local rc
  rc=$(day_cell "$1" "$2")
  [ "$(cell $rc)" = "$3" ] || fail "$4: day $1 is '$(cell $rc)', not '$3'"
}
open_diary() {
  wait_for "SELECT DIARY"; quiet
  keys Down; quiet; keys Enter
  wait_for "Enter password for work.cat"
  text pw; step "Blank" Enter
}

PENWICK_FAKETIME="2026-12-24 10:00:00" start_penwick
open_diary
step "December 2026" F2; quiet
screen | grep -qF "entries in December 2026," || fail "no month line: $(screen)"
screen | grep -qF "1 on 12/24/26, 1 undated" || fail "no day and undated line: $(screen)"
keys Left; quiet  # the 23rd highlighted; today shows its own colours
# December 2026 starts on a Tuesday. The colour cube of tmux's 256 colours.
expect_day 4 2 "19 37" "no entry (cube)"
expect_day 1 2 "231 127" "one entry (cube)"
expect_day 2 2 "231 124" "two entries (cube)"
expect_day 3 2 "231 19" "four entries (cube)"
expect_day 24 2 "227 127" "today, one entry (cube)"
expect_day 23 2 "227 16" "the highlighted day (cube)"
# On this day: the 24th of December in 2026, 2025 and 1999, newest first.
keys T
wait_for "Select Entry"; quiet
row 12 | grep -qF "12/24/99  Long ago." || fail "on this day, line 1: $(row 12)"
row 13 | grep -qF "12/24/25  A year ago." || fail "on this day, line 2: $(row 13)"
row 14 | grep -qF "12/24/26  Today." || fail "on this day, line 3: $(row 14)"
keys Escape; quiet
screen | grep -qF "December 2026" || fail "Escape in the list did not go back to the calendar"
# Across the year's end, and to 29 February 2024 (a Thursday starts that month).
step "January 2027" PgDn; quiet
expect_day 1 5 "231 127" "New Year's Day"
keys PgDn; quiet; keys '['; quiet; keys '['; quiet; keys '['
wait_for "February 2024"; quiet
expect_day 29 4 "231 127" "29 February"
# The 10th of December: the imported entry, its long title whole in its text; opened and
# saved over with Y.
keys Home; quiet; keys Up; quiet; keys Up; quiet
step "Select Entry" Enter
keys Enter
wait_for "A title far longer than any heading. And then the rest second line"
quiet; keys End; text " (read)"; quiet; keys Escape; quiet
text F; quiet; keys Enter; quiet; text S; quiet; keys Enter
wait_for "Enter the entry date:"; quiet; keys Enter; quiet; keys Enter
wait_for "Overwrite current entry(Y or N):"
text Y; keys Enter; quiet
keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit after the calendar did not end with 0"
tmux -L "$E2E_SOCKET" kill-server
[ "$(pen --export-diary work.cat --format list | wc -l)" = 14 ] || fail "Y did not write over the entry"
pen --export-diary work.cat --on 2026-12-10 | grep -qF "second line (read)" || fail "the saved text is not there"

# The terminal's own palette.
new_server palette
PENWICK_FAKETIME="2026-12-24 10:00:00" start_penwick PENWICK_COLOURS=terminal
open_diary
step "December 2026" F2
keys Left; quiet
expect_day 4 2 "34 46" "no entry (palette)"
expect_day 1 2 "97 45" "one entry (palette)"
expect_day 2 2 "97 41" "two entries (palette)"
expect_day 3 2 "97 44" "four entries (palette)"
expect_day 24 2 "93 45" "today (palette)"
tmux -L "$E2E_SOCKET" kill-server

# 80 x 24, over the entry window: the band shows the whole month window (rows 20 to 34).
new_server short
E2E_ROWS=24 PENWICK_FAKETIME="2026-12-24 10:00:00" start_penwick
open_diary
text F; quiet; keys Enter; quiet; text C; quiet; keys Enter
wait_for "Enter the entry date:"; quiet; keys Enter
wait_for "Enter Heading(10 spaces): ?"; text h; keys Enter; quiet
text "some words"; quiet; keys Escape; quiet
step "December 2026" F2
for k in Down Down Right; do keys "$k"; quiet; done
band=$(row 1 | sed -n 's/.*rows \([0-9]*\)-\([0-9]*\)\/50.*/\1 \2/p')
read -r top bottom <<< "$band"
[ -n "$top" ] && [ "$top" -le 20 ] && [ "$bottom" -ge 34 ] || fail "the band ($band) cuts the month: $(screen)"
screen | grep -qF "January 2027" || fail "the month moved out of view: $(screen)"
tmux -L "$E2E_SOCKET" kill-server
echo "days: ok"
