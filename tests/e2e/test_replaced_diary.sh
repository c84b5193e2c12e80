#!/usr/bin/env bash
# A diary replaced while the program has it open, as other programs do it: mv of a restored copy
# over it (another header: the password is asked again), cp over it (the same inode and header:
# no password), and a real git checkout of another version. Each time the next command writes
# nothing into the other file, says "The diary file was replaced by another program", opens the
# diary again, and goes on: the Save chosen saves the entry typed before into the file now
# there, as a new entry. A touch of the file and a rewrite with the same bytes are no
# replacement: nothing is told, and the Save writes over the entry opened. A copy that keeps
# the length, header and times (cp, then touch -r) is told before Save with Y would write over
# another entry.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w"
notice="The diary file was replaced by another program"

# open_and_type NAME: the program on work.cat, an entry typed and left in the edit box.
open_and_type() {
  new_server "$1"
  start_penwick
  wait_for "SELECT DIARY"
  step "Enter password for work.cat" Down Enter
  text pw; step "File" Enter
  quiet; text F; quiet; keys Enter; quiet; text C; step "Enter the entry date:" Enter
  step "Enter Heading(10 spaces):" Enter
  text "$1"; step "Press Escape to exit edit mode" Enter
  text "typed before the $1"; quiet; keys Escape; quiet
}
# save_goes_on: the Save chosen before the notice goes on, with the date and heading as offered
# and no overwrite question.
save_goes_on() {
  wait_for "Enter the entry date:"
  step "Enter heading:" Enter
  quiet; keys Enter; quiet
  screen | grep -qF "Overwrite current entry" && fail "the overwrite question after a replacement"
  true
}
leave() {
  quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
  [ "$(wait_exit)" = 0 ] || fail "$1: the program did not end with status 0"
}
# expect ENTRIES TEXT: work.cat holds ENTRIES entries, the last one TEXT.
expect() {
  local out
  out=$("$check" "$w/work.cat")
  [ "$(echo "$out" | head -1)" = "records $(($1 + 1))" ] || fail "work.cat: $out"
  echo "$out" | tail -1 | grep -qF "$2" || fail "the last entry of work.cat: $out"
}

# mv: a restored copy with another password over the open diary.
"$check" --make "$w/work.cat" pw 1
"$check" --make "$E2E_DIR/restore.cat" pw2 3
open_and_type mv
mv "$E2E_DIR/restore.cat" "$w/work.cat"
quiet; text F; quiet; keys Enter; quiet; text S; step "$notice" Enter
keys Enter
wait_for "Enter password for work.cat"
text pw2; quiet; keys Enter
save_goes_on
leave mv
expect 4 "typed before the mv"

# cp over the file: the same inode, the same header, two more entries.
"$check" --make "$w/work.cat" pw 1
"$check" --make "$E2E_DIR/copy.cat" pw 3
inode=$(stat -c %i "$w/work.cat")
open_and_type cp
cp "$E2E_DIR/copy.cat" "$w/work.cat"
[ "$(stat -c %i "$w/work.cat")" = "$inode" ] || fail "cp made a new file"
quiet; text F; quiet; keys Enter; quiet; text S; step "$notice" Enter
keys Enter
screen | grep -qF "Enter password for" && fail "cp: the password asked for the same header"
save_goes_on
leave cp
expect 4 "typed before the cp"

# git: the diary under version control, an older version checked out while it is open.
rm -f "$w/work.cat"
git -C "$w" init -q
"$check" --make "$w/work.cat" pw 1
git -C "$w" add work.cat
git -C "$w" -c user.name=test -c user.email=test@example.org commit -q -m "one entry"
"$check" --make "$w/work.cat" pw 3
git -C "$w" -c user.name=test -c user.email=test@example.org commit -q -a -m "three entries"
open_and_type git
git -C "$w" checkout -q HEAD~1 -- work.cat
quiet; text F; quiet; keys Enter; quiet; text S; step "$notice" Enter
keys Enter
save_goes_on
leave git
expect 2 "typed before the git"
git -C "$w" diff --quiet HEAD -- work.cat && fail "git sees no change to the checked-out diary"
[ -z "$(ls -A "$w" | grep -v '^\.git$' | grep -v '^work\.cat$')" ] || fail "files left: $(ls -A "$w")"
echo "mv, cp and git checkout over the open diary: told, reopened, the Save gone on into the file now there"

# A touch, and a rewrite with the same bytes (cp to a new file, mv over): the newest entry is
# open, and Save with Y writes over it in the file now there, with no notice.
rm -rf "$w/.git"
for how in touch rewrite; do
  "$check" --make "$w/work.cat" pw 2
  new_server "$how"
  start_penwick
  wait_for "SELECT DIARY"
  step "Enter password for work.cat" Down Enter
  text pw; step "File" Enter
  quiet; text F; quiet; keys Enter; quiet; text O; step "Select Entry" Enter
  step "Press Escape to exit edit mode" Enter
  text "$how "; quiet; keys Escape; quiet
  case $how in
    touch) touch "$w/work.cat" ;;
    rewrite) cp "$w/work.cat" "$E2E_DIR/same.cat" && mv "$E2E_DIR/same.cat" "$w/work.cat" ;;
  esac
  quiet; text F; quiet; keys Enter; quiet; text S; step "Enter the entry date:" Enter
  step "Enter heading:" Enter
  step "Overwrite current entry" Enter
  text Y; quiet; keys Enter; quiet
  screen | grep -qF "$notice" && fail "$how: told as a replacement"
  leave "$how"
  out=$("$check" "$w/work.cat")
  [ "$(echo "$out" | head -1)" = "records 3" ] || fail "$how: work.cat: $out"
  echo "$out" | tail -1 | grep -qF "$how Text of entry 2" || fail "$how: the entry was not written over: $out"
done
echo "touch and a same-bytes rewrite: no notice, the opened entry written over in the file now there"

# cp of a diary with another entry in entry 3's place (the same length and header), its times
# put back with touch -r, while entry 3 is open: Save with Y writes nothing over that entry,
# tells of a replaced diary, and the next Save appends.
"$check" --make "$w/work.cat" pw 4
"$check" --make "$E2E_DIR/five.cat" pw 5
cp "$w/work.cat" "$E2E_DIR/ref"
{ head -c $((3 * 2650)) "$w/work.cat"; tail -c 2650 "$E2E_DIR/five.cat"; tail -c 2650 "$w/work.cat"; } > "$E2E_DIR/new.cat"
touch -r "$w/work.cat" "$E2E_DIR/ref"
new_server touch-r
start_penwick
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "File" Enter
quiet; text F; quiet; keys Enter; quiet; text O; step "Select Entry" Enter
keys Down; step "Press Escape to exit edit mode" Enter
text "edited "; quiet; keys Escape; quiet
cp "$E2E_DIR/new.cat" "$w/work.cat"
touch -r "$E2E_DIR/ref" "$w/work.cat"
quiet; text F; quiet; keys Enter; quiet; text S; step "Enter the entry date:" Enter
step "Enter heading:" Enter
step "Overwrite current entry" Enter
text Y; step "$notice" Enter
keys Enter; quiet
screen | grep -qF "Enter password for" && fail "cp + touch -r: the password asked for the same header"
quiet; text F; quiet; keys Enter; quiet; text S; quiet; keys Enter
save_goes_on
leave touch-r
out=$("$check" "$w/work.cat")
[ "$(echo "$out" | head -1)" = "records 6" ] || fail "cp + touch -r: work.cat: $out"
echo "$out" | sed -n 5p | grep -qF "Text of entry 5" || fail "cp + touch -r: the other entry was written over: $out"
echo "$out" | tail -1 | grep -qF "edited Text of entry 3" || fail "cp + touch -r: the entry was not appended: $out"
echo "cp + touch -r while entry 3 is open: told before the overwrite, the other entry kept, the entry appended"
