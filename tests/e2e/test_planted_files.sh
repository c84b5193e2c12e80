#!/usr/bin/env bash
# Files that another user planted, as two local users meet them: the owner and another member
# of a shared group, in a 1777 folder and in a group-writable one.
# - Create Diary writes only into the owner's own file: another's empty file of that name, a
#   file with a second name, a link of another's (to another's file or to the owner's own) are
#   refused with "Not a diary of yours" and the name asked again; so is a link planted while the
#   password is typed. An own link to an own file takes the header, and stays a link.
# - Text > Export replaces only the owner's own file (its mode kept) or the file behind an own
#   link to one; another's file or link is refused with "Not a file of yours". A new one is
#   0600.
# The users are unused ids taken with setpriv, which needs root: as anyone else the test is
# skipped with a message.
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED (not root): another user's planted files need setpriv"
  exit 0
fi
owner=47120 other=47121 group=47122
chmod 755 "$E2E_DIR"
sticky="$E2E_DIR/sticky" shared="$E2E_DIR/shared" theirs="$E2E_DIR/theirs"
mkdir -p "$sticky" "$shared" "$theirs" "$E2E_DIR/home"
chmod 1777 "$sticky"
chown "root:$group" "$shared"
chmod 770 "$shared"
chown "$other:$other" "$theirs"
chown "$owner:$owner" "$E2E_DIR/home"

# as UID COMMAND...: COMMAND as that user, in the shared group.
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --groups="$group" "$@"
}
# state FILE: what must not change about it: owner, mode, bytes.
state() { stat -c '%U %a %s' "$1"; cksum < "$1"; }

# start_as_owner FOLDER: the program as the owner in FOLDER, its status and messages in files.
start_as_owner() {
  rm -f "$E2E_DIR/home/status" "$E2E_DIR/home/err"
  new_server "$(basename "$1")"
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$1" \
    env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 \
    setpriv --reuid="$owner" --regid="$owner" --groups="$group" env HOME="$E2E_DIR/home" \
    sh -c "'$PENWICK_BIN' 2> '$E2E_DIR/home/err'; echo \$? > '$E2E_DIR/home/status'; sleep 30"
  wait_for "SELECT DIARY"
}
exit_program() {
  quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
  for _ in $(seq 100); do [ -s "$E2E_DIR/home/status" ] && break; sleep 0.1; done
  [ "$(cat "$E2E_DIR/home/status" 2>/dev/null)" = 0 ] ||
    fail "the program ended with $(cat "$E2E_DIR/home/status" 2>/dev/null): $(cat "$E2E_DIR/home/err")"
  tmux -L "$E2E_SOCKET" kill-server
}

name_prompt="Enter name for catalog(8 letters or less):"
# refused_name NAME: Create Diary refuses it, and asks the name again on an empty line.
refused_name() {
  text "$1"; quiet; keys Enter
  wait_for "Not a diary of yours"
  for _ in $(seq 50); do screen | grep -qF "Not a diary of yours" || break; sleep 0.1; done
  wait_for "$name_prompt"
  row 7 | grep -qF "$1" && fail "$1: the name was not asked again on an empty line"
  quiet
}

# In the sticky folder: another's empty journal.cat, mode 0666; the owner's own file with a
# second name; the owner's own empty file, which takes the header.
cd "$sticky"
as "$other" sh -c 'umask 0; : > journal.cat; chmod 666 journal.cat'
as "$owner" sh -c 'umask 077; echo private > twice.txt; ln twice.txt twice.cat; : > own.cat'
journal_before=$(state journal.cat)
twice_before=$(state twice.txt)
start_as_owner "$sticky"
step "$name_prompt" Enter
refused_name journal
refused_name twice
text own; step "Enter password for this catalog" Enter
step "Enter short description:" Enter
keys Enter
wait_for "File  Edit  Text  Print  Blank"
exit_program
[ "$(state journal.cat)" = "$journal_before" ] || fail "another's journal.cat was written into"
[ "$(state twice.txt)" = "$twice_before" ] || fail "the file with a second name was written into"
[ "$(stat -c '%U %s' own.cat)" = "#$owner 2650" ] || [ "$(stat -c '%u %s' own.cat)" = "$owner 2650" ] ||
  fail "own.cat did not take the header: $(stat -c '%u %s' own.cat)"
echo "sticky folder: another's file and a file with two names refused, the owner's own empty file created over"

# In the group-writable folder: the owner's precious.txt, and another's file in their folder.
cd "$shared"
as "$owner" sh -c "umask 077; head -c 3000 /dev/urandom > precious.txt; : > real.dat; ln -s real.dat ownlink.cat"
as "$other" sh -c "umask 0; echo 'their words' > '$theirs/victim.txt'; chmod 666 '$theirs/victim.txt'"
as "$other" ln -s precious.txt precious.cat
precious_before=$(state precious.txt)
victim_before=$(state "$theirs/victim.txt")
start_as_owner "$shared"
step "$name_prompt" Enter
# A link of another's to the owner's own file.
refused_name precious
text notes; step "Enter password for this catalog" Enter
# Planted while the password is typed: a link to another's file.
as "$other" ln -s "$theirs/victim.txt" notes.cat
text pw; step "Enter it again:" Enter
text pw; step "Enter short description:" Enter
text "planted"; quiet; keys Enter
wait_for "Not a diary of yours"
for _ in $(seq 50); do screen | grep -qF "Not a diary of yours" || break; sleep 0.1; done
wait_for "$name_prompt"
# The owner's own link to the owner's own empty file takes the header.
text ownlink; quiet; keys Enter
wait_for "File  Edit  Text  Print  Blank"
[ "$(state precious.txt)" = "$precious_before" ] || fail "precious.txt was written into"
[ "$(state "$theirs/victim.txt")" = "$victim_before" ] || fail "another's file behind a planted link was written into"
[ -L ownlink.cat ] && [ "$(stat -c '%u %s' real.dat)" = "$owner 2650" ] ||
  fail "the own link to an own file did not take the header: $(ls -l)"
echo "group folder: another's links refused (one planted during the password), the own link followed"

# Export, from the diary just made, of an entry typed into it.
as "$other" sh -c "umask 0; echo 'their plain' > plain.txt; chmod 666 plain.txt; ln -s '$theirs/victim.txt' tolink.txt; ln -s precious.txt toprecious.txt"
as "$other" sh -c "umask 0; echo 'their sticky' > '$sticky/theirs.txt'; chmod 666 '$sticky/theirs.txt'"
as "$owner" sh -c "umask 027; echo old > out.txt; ln -s out.txt mylink.txt"
plain_before=$(state plain.txt)
sticky_before=$(state "$sticky/theirs.txt")
quiet; text F; quiet; keys Enter; quiet; text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces):" Enter
text "exported"; step "Press Escape to exit edit mode" Enter
text "private words"; quiet
step "You have not saved this entry" Escape
export_prompt="Enter filename to save as:"
export_to() {
  quiet; text A; quiet; keys Enter; quiet; text E; step "$export_prompt" Enter
  text "$1"; quiet; keys Enter
}
for name in plain.txt tolink.txt toprecious.txt ../sticky/theirs.txt; do
  export_to "$name"
  wait_for "Not a file of yours"
  wait_for "$export_prompt"
  quiet; keys Enter  # an empty name leaves the export
  for _ in $(seq 50); do screen | grep -qF "$export_prompt" || break; sleep 0.1; done
done
export_to mylink.txt
quiet
screen | grep -qF "$export_prompt" && fail "the own link was refused"
export_to new.txt
quiet
exit_program
[ "$(state plain.txt)" = "$plain_before" ] || fail "another's plain.txt was replaced"
[ "$(state "$sticky/theirs.txt")" = "$sticky_before" ] || fail "another's file in the sticky folder was replaced"
[ "$(state "$theirs/victim.txt")" = "$victim_before" ] || fail "another's file behind a link was replaced"
[ "$(state precious.txt)" = "$precious_before" ] || fail "precious.txt was replaced through another's link"
[ -L mylink.txt ] || fail "the own link is no longer a link"
cmp -s out.txt <(printf 'private words\r\n') || fail "out.txt: $(od -c out.txt)"
[ "$(stat -c '%u %a' out.txt)" = "$owner 640" ] || fail "out.txt kept not its mode: $(stat -c '%u %a' out.txt)"
cmp -s new.txt <(printf 'private words\r\n') && [ "$(stat -c '%u %a' new.txt)" = "$owner 600" ] ||
  fail "new.txt: $(stat -c '%u %a' new.txt)"
left=$(ls -A | grep -v -x -e precious.txt -e precious.cat -e real.dat -e ownlink.cat -e notes.cat \
  -e plain.txt -e tolink.txt -e toprecious.txt -e out.txt -e mylink.txt -e new.txt |
  grep -v '^penwick-unsaved-' || true)  # Exit keeps the entry, never saved
[ -z "$left" ] || fail "left behind: $left"
echo "export: another's file and links refused (the sticky folder's too), the own link's file replaced with its mode, a new file 0600"
