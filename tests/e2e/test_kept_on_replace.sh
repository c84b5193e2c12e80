#!/usr/bin/env bash
# An entry typed and not saved, then replaced: by Open, by Text > Import and by Entry's
# new-entry form. Each time it is kept first (a recovery file, 0600; in a sealed diary the
# diary itself, sealed) and a notice names the file; leaving the list without a choice and an
# import file that is not there keep nothing.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
home="$E2E_DIR/home"
mkdir -p "$w" "$home"
"$check" --make "$w/work.cat" pw 2 > /dev/null
printf 'imported line\n' > "$w/in.txt"

choose() {  # choose TITLE ITEM: a menu title's hotkey, Enter, the item's hotkey, Enter
  quiet; text "$1"; quiet; keys Enter; quiet; text "$2"; quiet; keys Enter
}
new_entry() {  # new_entry TEXT: File > Entry, today's date, heading h, TEXT typed, Escape
  choose F C
  wait_for "Enter the entry date:"; quiet; keys Enter
  wait_for "Enter Heading(10 spaces): ?"; text h; keys Enter
  wait_for "Press Escape to exit edit mode"; quiet; text "$1"; quiet; keys Escape
}
# expect_notice N: the notice shows the Nth recovery file (by time) on its second line; it holds TEXT.
expect_notice() {
  wait_for "Unsaved entry kept in"
  screen | sed -n 10p | grep -qF "║ Unsaved entry kept in " || fail "the notice's first line is not on row 10"
  local kept
  kept=$(ls -tr "$w"/penwick-unsaved-*.txt | sed -n "${1}p")
  [ -n "$kept" ] || fail "no recovery file $1"
  screen | sed -n 11p | grep -qF "║ $(basename "$kept") " || fail "row 11 does not name $(basename "$kept")"
  [ "$(cat "$kept")" = "$2"$'\r' ] || fail "recovery file $1 holds: $(cat "$kept")"
  [ "$(stat -c %a "$kept")" = 600 ] || fail "recovery file $1 is mode $(stat -c %a "$kept")"
  keys Space  # ends the notice
}

start_penwick HOME="$home"
wait_for "SELECT DIARY"; quiet
keys Down; quiet; keys Enter
wait_for "Enter password for work.cat"
text pw; step "Blank" Enter
new_entry "first unsaved words"
# Left without a choice, and a file that is not there: nothing kept, nothing said.
choose F O
wait_for "Select Entry"; quiet; keys Escape; quiet
choose A I
wait_for "enter filename to import:"; text missing.txt; keys Enter; quiet
text exit; keys Enter; quiet
screen | grep -qF "Unsaved entry" && fail "a notice without a replacement"
ls "$w"/penwick-unsaved-* > /dev/null 2>&1 && fail "kept without a replacement: $(ls "$w")"
# Open: the newest entry replaces the typed one.
choose F O
wait_for "Select Entry"; quiet; keys Enter
expect_notice 1 "first unsaved words"
wait_for "Text of entry 2 with some words"; quiet
keys End; text " and more"; quiet; keys Escape
# Import: the opened entry, changed, is kept before the file's text replaces it.
choose A I
wait_for "enter filename to import:"; text in.txt; keys Enter
expect_notice 2 "Text of entry 2 with some words and more"
wait_for "Enter the entry date:"; quiet; keys Enter
wait_for "Enter Heading(10 spaces): ?"; text imp; keys Enter
wait_for "imported line"; quiet; keys Escape
# Entry: the new-entry form empties the imported text, which was never saved.
choose F C
expect_notice 3 "imported line"
wait_for "Enter the entry date:"; quiet; keys Enter
wait_for "Enter Heading(10 spaces): ?"; text last; keys Enter
wait_for "Press Escape to exit edit mode"; quiet; text "saved at last"; quiet; keys Escape
choose F S; quiet
choose F E
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
[ "$(ls "$w"/penwick-unsaved-* | wc -l)" = 3 ] || fail "recovery files: $(ls "$w")"
"$check" "$w/work.cat" | tail -n 1 | grep -qF "saved at last" || fail "the last entry was not saved"
tmux -L "$E2E_SOCKET" kill-server
rm -f "$w"/penwick-unsaved-*

# A sealed diary: the typed text goes into the diary, sealed, headed (recovered); no file
# anywhere holds it in the clear.
"$check" --make "$w/sealed.cat" pw 2 > /dev/null
ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --seal "$w/sealed.cat" --password-fd 3 3<<<pw > /dev/null ||
  fail "--seal failed"
new_server sealed
start_penwick HOME="$home"
wait_for "SELECT DIARY"; quiet
keys Down; quiet; keys Enter  # sealed.cat, before work.cat
wait_for "Enter password for sealed.cat"
text pw; step "Blank" Enter
new_entry "sealed secret words"
choose F O
wait_for "Select Entry"; quiet; keys Down; quiet; keys Enter
wait_for "Unsaved entry kept in"
screen | sed -n 11p | grep -qF "║ sealed.cat " || fail "row 11 does not name sealed.cat"
keys Space
wait_for "Text of entry 1 with some words"; quiet; keys Escape
choose F E
[ "$(wait_exit)" = 0 ] || fail "Exit from the sealed diary did not end with 0"
out=$(DIARYCHECK_PASSWORD=pw "$check" "$w/sealed.cat")
[ "$(echo "$out" | head -n 1)" = "records 4 sealed" ] || fail "the sealed diary: $out"
echo "$out" | tail -n 1 | grep -qE $'\t\\(recovered\\) *\tsealed secret words$' || fail "the kept entry: $out"
grep -rlaF "sealed secret" "$w" "$home" && fail "the sealed diary's text is in a file in the clear"
ls "$w"/penwick-unsaved-* "$home"/penwick-unsaved-* > /dev/null 2>&1 && fail "a recovery file was written"
echo "kept on replace: ok"
