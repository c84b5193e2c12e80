#!/usr/bin/env bash
# A new user's day: lists whose highlight stays in view at 80 x 24, prompts that leave nothing
# behind (also at 80 x 24), a wide word that stays apart after Enter, a new diary's password
# typed twice (and one that could never be typed back refused), "Checking password..." while a sealed diary's key is derived (in the program and
# on the command line), and what --import-diary says.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
work="$E2E_DIR/work"
mkdir -p "$work"

# Lists at 80 x 24: 19 diaries, the 13th chosen; its entry list on its last entry and on MORE.
for n in $(seq -w 1 19); do "$check" --make "$work/d$n.cat" pw 30 > /dev/null; done
E2E_ROWS=24 start_penwick
wait_for "SELECT DIARY"; quiet
for _ in $(seq 12); do keys Down; done
quiet
[[ "$(row 1)" != *"rows 3-24/50" ]] || fail "the band stayed at rows 3-24 with d12.cat highlighted"
screen | grep -qF "d12.cat" || fail "the highlighted d12.cat is not in view"
keys Enter
wait_for "Enter password for d12.cat"
text pw; step "Blank" Enter
text F; quiet; keys Enter; quiet; text O; quiet; keys Enter
wait_for "Select Entry"
text P; quiet
# The list's lines are screen rows 12 to 37: the 25th on row 36, MORE on 37.
band_end() { row 1 | sed -n 's/.*rows [0-9]*-\([0-9]*\)\/50.*/\1/p'; }
[ "$(band_end)" -ge 36 ] || fail "the 25th entry (row 36) is not in view: $(row 1)"
text Q; quiet
screen | grep -qF "*** MORE ***" || fail "MORE is not in view when highlighted"
[ "$(band_end)" -ge 37 ] || fail "MORE (row 37) is not in view: $(row 1)"
keys Escape; quiet
keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
tmux -L "$E2E_SOCKET" kill-server

# Prompts at 80 x 24: an export name of 80 characters, and a heading refused ("Redo from start").
# The screen without row 2 (the clock) after an export of a short name and after the long one.
rm -f "$work"/d*.cat
"$check" --make "$work/work.cat" pw 1 > /dev/null
new_server prompts
E2E_ROWS=24 start_penwick
wait_for "SELECT DIARY"; quiet
keys Down; quiet; keys Enter
wait_for "Enter password for work.cat"
text pw; step "Blank" Enter
text F; quiet; keys Enter; quiet; text C; quiet; keys Enter
wait_for "Enter the entry date:"; quiet; keys Enter
wait_for "Enter Heading(10 spaces): ?"
text "one, two"; keys Enter
wait_for "Redo from start"
text heading; keys Enter; quiet
text "some words"; quiet; keys Escape; quiet
{ screen | sed 2d | grep -qE "Redo from start|Enter Heading" || screen | sed 2d | cut -c1-6 | grep -qE "Red|Ent"; } && fail "the refused heading left text behind"
export_as() {
  text A; quiet; keys Enter; quiet; text E; quiet; keys Enter
  wait_for "Enter filename to save as:"
  text "$1"; keys Enter; quiet
}
export_as short.txt
before=$(screen_colours | sed 2d)
long="x$(printf 'n%.0s' $(seq 79))"
export_as "$long"
[ -f "$work/$long" ] || fail "the long export name was not written"
[ "$(screen_colours | sed 2d)" = "$before" ] || fail "the long export name left cells behind: $(screen)"
text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit after the prompts did not end with 0"
tmux -L "$E2E_SOCKET" kill-server

# A word of 100 letters; Enter at the start of its second line; x typed there; Z before the word:
# the x stays a word of its own.
new_server words
start_penwick
wait_for "SELECT DIARY"; quiet
keys Down; quiet; keys Enter
wait_for "Enter password for work.cat"
text pw; step "Blank" Enter
text F; quiet; keys Enter; quiet; text C; quiet; keys Enter
wait_for "Enter the entry date:"; quiet; keys Enter
wait_for "Enter Heading(10 spaces): ?"
text h; keys Enter; quiet
text "$(printf 'abcdefghij%.0s' $(seq 10))"; quiet
keys Home; keys Enter; keys Up; text x; keys Up; keys Home; text Z; quiet
row 10 | grep -qF "i x jabcdefghij" || fail "the x was glued to the word above: $(row 10)"
keys Escape; quiet
keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit after the wide word did not end with 0"
tmux -L "$E2E_SOCKET" kill-server

# A new diary's password twice: two that differ are refused and asked again; one with a blank
# or of 21 characters is refused before it is asked again.
new_server create
start_penwick
wait_for "SELECT DIARY"; quiet
step "Enter name for catalog(8 letters or less):" Enter
text fresh; step "Enter password for this catalog(enter for none):" Enter
for refused in "red fox" "twenty-one-characters"; do
  text "$refused"; keys Enter
  wait_for "No blanks, at most 20 characters"
  screen | grep -qF "Enter it again:" && fail "'$refused' was asked again before it was refused"
  for _ in $(seq 50); do screen | grep -qF "No blanks, at most 20 characters" || break; sleep 0.1; done
  quiet
done
text secret; step "Enter it again:" Enter
text secert; keys Enter
wait_for "Passwords do not match"
# The message stays two seconds (a key would end it, and not be typed).
for _ in $(seq 50); do screen | grep -qF "Passwords do not match" || break; sleep 0.1; done
quiet
screen | grep -qF "Enter it again:" && fail "the second question stayed after the mismatch"
text secret; step "Enter it again:" Enter
text secret; step "Enter short description:" Enter
text "made twice"; step "Blank" Enter
keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit after creating did not end with 0"
printf 'secret\n' | ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --export-diary "$work/fresh.cat" \
  --password-fd 0 > /dev/null || fail "the new diary does not open with the password typed twice"
tmux -L "$E2E_SOCKET" kill-server

# A sealed diary: "Checking password..." below the prompt while its key is derived, and on the
# command line on standard error (a terminal), erased after.
cd "$work"
(umask 077 && printf 'pw\n' > "$E2E_DIR/pass")
cp work.cat sealed.cat
ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --seal sealed.cat --password-fd 3 3< "$E2E_DIR/pass" > /dev/null ||
  fail "--seal ended with $?"
new_server sealed
start_penwick
tmux -L "$E2E_SOCKET" pipe-pane -t =main: -o "cat >> '$E2E_DIR/sealed.bytes'"
wait_for "SELECT DIARY"; quiet
keys Down; keys Down; quiet; keys Enter
wait_for "Enter password for sealed.cat"
text pw; step "Blank" Enter
quiet
grep -qaF "Checking password..." "$E2E_DIR/sealed.bytes" || fail "no Checking password... in the program"
screen | grep -qF "Checking password..." && fail "Checking password... stayed on the screen"
keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit from the sealed diary did not end with 0"
tmux -L "$E2E_SOCKET" kill-server
new_server exportsealed
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$work" \
  env ASAN_OPTIONS=verify_asan_link_order=0 PENWICK_BIN="$PENWICK_BIN" \
  sh -c '"$PENWICK_BIN" --export-diary sealed.cat > out.txt; s=$?; sleep 1; exit $s'
tmux -L "$E2E_SOCKET" pipe-pane -t =main: -o "cat >> '$E2E_DIR/export.bytes'"
wait_for "Password for sealed.cat:"
text pw; keys Enter
[ "$(wait_exit)" = 0 ] || fail "the sealed export did not end with 0"
grep -qaF "Checking password..." "$E2E_DIR/export.bytes" || fail "no Checking password... on the command line"
grep -qaF $'\r                    \r' "$E2E_DIR/export.bytes" || fail "Checking password... was not erased"
screen | grep -qF "Checking password..." && fail "Checking password... stayed on the terminal"
grep -qF "Text of entry" out.txt || fail "the sealed export lacks its entry"
tmux -L "$E2E_SOCKET" kill-server

# What --import-diary says, and that the import is not mistaken for a quiet failure.
printf '[2024-01-01 10:00] One\ntext\n\n[2024-01-02 10:00] A heading far longer than twenty\nx\n' > two.txt
ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --import-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" \
  < two.txt 2> said.txt || fail "--import-diary ended with $?"
[ "$(tail -n 1 said.txt)" = "penwick: 2 entries imported into work.cat" ] ||
  fail "--import-diary said: $(cat said.txt)"
ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --import-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" \
  < /dev/null 2> said.txt || fail "an empty --import-diary ended with $?"
[ "$(cat said.txt)" = "penwick: no entries imported into work.cat" ] || fail "an empty import said: $(cat said.txt)"

# Exit with an unsaved entry, and Escape in the diary list after Active Diary carried one there:
# the entry is kept (0600) and the report follows the restored screen; status 0 both times.
rm -f penwick-unsaved-*
for way in exit escape; do
  new_server "keep-$way"
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$work" \
    env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 PENWICK_BIN="$PENWICK_BIN" \
    sh -c '"$PENWICK_BIN"; s=$?; echo "status $s"; sleep 1; exit $s'
  wait_for "SELECT DIARY"; quiet
  keys Down; keys Down; keys Down; quiet; keys Enter  # fresh, sealed, work
  wait_for "Enter password for work.cat"
  text pw; step "Blank" Enter
  text F; quiet; keys Enter; quiet; text C; quiet; keys Enter
  wait_for "Enter the entry date:"; quiet; keys Enter
  wait_for "Enter Heading(10 spaces): ?"
  text h; keys Enter; quiet
  text "typed before $way"; quiet; keys Escape; quiet
  if [ "$way" = exit ]; then
    text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
  else
    text E; quiet; keys Enter; quiet; text A; quiet; keys Enter
    wait_for "SELECT DIARY"; quiet; keys Escape
  fi
  wait_for "status 0"
  wait_for "Unsaved entry kept in $work/penwick-unsaved-"
  kept=$(ls penwick-unsaved-*.txt)
  [ "$(cat "$kept")" = "typed before $way"$'\r' ] || fail "$way kept: $(cat "$kept")"
  [ "$(stat -c %a "$kept")" = 600 ] || fail "the kept entry's mode is $(stat -c %a "$kept")"
  rm -f "$kept"
  tmux -L "$E2E_SOCKET" kill-server
done
echo "daily use: ok"
