#!/usr/bin/env bash
# Files that others, or an old crash, leave beside a diary, with the built program: journals
# planted by another user in a shared sticky folder (never replayed, never removed, told in one
# line after the terminal is restored), another user's junk journal that cannot be removed (the
# diary still opens), 100,000 of them (none opened, one line), a stale journal of a file whose
# inode a new diary reuses (removed, not replayed), a save in a folder the user cannot create
# files in (the journal goes to the user's own state folder, but never to one another user owns
# or anyone may write in), a read-only diary (exported, unless a save of it is pending), and a
# marker of a diary since removed (no reader locked out; the owner's next open removes it).
# The second users are unused ids taken with setpriv, which needs root: as anyone else those
# parts are skipped with a message.
source "$(dirname "$0")/lib.sh"
tools="$(dirname "$PENWICK_BIN")/../tests"
check="$tools/diarycheck"
leave="$tools/leavejournal"
export ASAN_OPTIONS=verify_asan_link_order=0 XDG_STATE_HOME=
chmod 755 "$E2E_DIR"
owner=47110 other=47111
printf 'pw\n' > "$E2E_DIR/pass"
printf 'zz\n' > "$E2E_DIR/pass-zz"
chmod 644 "$E2E_DIR/pass" "$E2E_DIR/pass-zz"

# as UID COMMAND...: COMMAND as that user, its home in $E2E_DIR.
as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups env HOME="$E2E_DIR/home-$uid" "$@"
}

# export_diary DIARY PASSFILE: the export's status; its output in $out, its messages in $err.
export_diary() {
  set +e
  "$@" > "$E2E_DIR/out" 2> "$E2E_DIR/err"
  local status=$?
  set -e
  out=$(cat "$E2E_DIR/out")
  err=$(cat "$E2E_DIR/err")
  return $status
}

# A stale journal: a save killed in A.cat, then A.cat overwritten in place by B.cat (cp keeps
# the inode, as a new file that reuses it does). The journal is removed, not replayed.
mkdir -p "$E2E_DIR/stale"
cd "$E2E_DIR/stale"
for record in 2 5; do
  "$check" --make A.cat pw 3
  "$check" --make B.cat zz 3
  journal=$("$leave" A.cat "$record" "from A")
  cp B.cat A.cat
  before=$(cksum < A.cat)
  export_diary "$PENWICK_BIN" --export-diary A.cat --password-fd 3 3< "$E2E_DIR/pass-zz" ||
    fail "the export after a stale journal of record $record ended with $?: $err"
  [ "$(cksum < A.cat)" = "$before" ] || fail "a stale journal of record $record was replayed into B's bytes"
  [ ! -e "$journal" ] || fail "the stale journal of record $record is still there"
  grep -qF "from A" <<< "$out" && fail "A's text is in B's diary"
  [ -z "$err" ] || fail "a stale journal of our own was named: $err"
  # The same journal on the file it was written for is replayed.
  journal=$("$leave" A.cat "$record" "from A")
  export_diary "$PENWICK_BIN" --export-diary A.cat --password-fd 3 3< "$E2E_DIR/pass-zz" ||
    fail "the export with a journal of its own ended with $?: $err"
  grep -qF "from A" <<< "$out" || fail "the diary's own journal of record $record was not replayed"
  [ ! -e "$journal" ] || fail "a replayed journal is still there"
  rm -f A.cat B.cat
done
echo "stale journal: removed unreplayed after the inode was reused, replayed on its own file"

# Read-only diaries as anyone meets them: exported, refused while a save of it is pending.
read_only() {
  local diary=$1 run=("${@:2}")
  export_diary "${run[@]}" --export-diary "$diary" --password-fd 3 3< "$E2E_DIR/pass" ||
    fail "the export of a read-only diary ended with $?: $err"
  grep -qF "Heading 3" <<< "$out" || fail "the read-only export lacks an entry: $out"
  before=$(cksum < "$diary")
  journal=$("$leave" "$diary" 5 "pending")
  status=0
  export_diary "${run[@]}" --export-diary "$diary" --password-fd 3 3< "$E2E_DIR/pass" || status=$?
  [ "$status" = 1 ] || fail "a read-only diary with a pending save exported with status $status"
  [ "$err" = "penwick: a save of $diary was interrupted; open it once with write access" ] ||
    fail "a pending save on a read-only diary said: $err"
  [ -z "$out" ] || fail "a diary with a pending save was exported: $out"
  [ "$(cksum < "$diary")" = "$before" ] && [ -e "$journal" ] || fail "the read-only diary or its journal changed"
  rm -f "$journal"
}

if [ "$(id -u)" != 0 ]; then
  mkdir -p "$E2E_DIR/ro"
  cd "$E2E_DIR/ro"
  "$check" --make mine.cat pw 3
  chmod 444 mine.cat
  read_only mine.cat "$PENWICK_BIN"
  echo "read-only diary: exported, refused while a save is pending"
  echo "SKIPPED (not root): journals of another user and a folder without write access need setpriv"
  exit 0
fi

mkdir -p "$E2E_DIR/home-$owner" "$E2E_DIR/home-$other"
chown "$owner:$owner" "$E2E_DIR/home-$owner"
chown "$other:$other" "$E2E_DIR/home-$other"

# Planted journals: in a shared sticky folder another user leaves journals that name the
# diary, with every field right (made by the program's own code) but their owner.
shared="$E2E_DIR/shared"
mkdir -p "$shared"
chmod 1777 "$shared"
cd "$shared"
"$check" --make work.cat pw 3
chown "$owner:$owner" work.cat
chmod 600 work.cat
undo=$(basename "$("$leave" --undo work.cat 2650)")  # cuts the diary to its header
redo=$(basename "$("$leave" work.cat 2 planted)")    # an entry with planted text
printf 'torn junk' > .penwick-journal-junk            # torn, and not this user's to remove
# Readable, so that an open could take them (one it cannot read it passes over).
chown "$other:$other" "$undo" "$redo" .penwick-journal-junk
chmod 644 "$undo" "$redo" .penwick-journal-junk
before=$(cksum < work.cat)
export_diary as "$owner" "$PENWICK_BIN" --export-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" ||
  fail "the owner's export beside planted journals ended with $?: $err"
[ "$(cksum < work.cat)" = "$before" ] || fail "a planted journal changed the diary"
grep -qF planted <<< "$out" && fail "the planted entry was exported"
grep -qF "Heading 3" <<< "$out" || fail "the export lacks the diary's entries: $out"
for name in "$undo" "$redo" .penwick-journal-junk; do
  [ -e "$name" ] || fail "$name was removed"
done
# Another user's files are judged by their owner alone: one line for the three.
[ "$err" = "penwick: ignored 3 files beside work.cat: not the owner's" ] || fail "the planted files were told: $err"

# The program itself: the same journals named once, after the terminal is restored.
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$shared" \
  env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 \
  sh -c "'$PENWICK_BIN' 2> '$E2E_DIR/program-err'; echo \$? > '$E2E_DIR/program-status'; sleep 30"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw
step Blank Enter
quiet
text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
for _ in $(seq 100); do [ -s "$E2E_DIR/program-status" ] && break; sleep 0.1; done
[ "$(cat "$E2E_DIR/program-status" 2>/dev/null)" = 0 ] || fail "the program ended with $(cat "$E2E_DIR/program-status" 2>/dev/null)"
[ "$(cksum < work.cat)" = "$before" ] || fail "the program replayed a planted journal"
[ "$(cat "$E2E_DIR/program-err")" = "penwick: ignored 3 files beside work.cat: not the owner's" ] ||
  fail "the program did not tell the planted files once: $(cat "$E2E_DIR/program-err")"
tmux -L "$E2E_SOCKET" kill-server
echo "planted journals and junk: left alone, the diary unchanged, told once by the command line and the program"

# 100,000 files of another user beside a diary: none opened, one line for all of them.
junk="$E2E_DIR/junk"
mkdir -p "$junk"
chmod 1777 "$junk"
cd "$junk"
"$check" --make work.cat pw 3
chown "$owner:$owner" work.cat
chmod 600 work.cat
as "$other" python3 -c "
import os
for i in range(100000): os.close(os.open('.penwick-journal-%06d' % i, os.O_CREAT | os.O_WRONLY, 0o644))"
run=("$PENWICK_BIN" --export-diary work.cat --password-fd 3)
if command -v strace > /dev/null; then run=(env ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 strace -f -qq -e trace=open,openat -o "$E2E_DIR/home-$owner/opens" "${run[@]}"); fi
export_diary as "$owner" "${run[@]}" 3< "$E2E_DIR/pass" || fail "the export beside 100,000 files ended with $?: $err"
grep -qF "Heading 3" <<< "$out" || fail "the export beside 100,000 files lacks an entry"
[ "$err" = "penwick: ignored 100000 files beside work.cat: not the owner's" ] || fail "told of the 100,000: ${err:0:300}"
if [ -e "$E2E_DIR/home-$owner/opens" ]; then
  grep -q 'penwick-journal-' "$E2E_DIR/home-$owner/opens" && fail "another user's file was opened: $(grep -m1 penwick-journal- "$E2E_DIR/home-$owner/opens")"
  echo "100,000 files of another user: none opened (strace), one line"
else
  echo "100,000 files of another user: one line (strace missing: the opens not counted)"
fi
cd "$E2E_DIR"
rm -rf "$junk"

# A save in a folder the user cannot create files in: the diary is the user's, the folder
# root's. The journal goes to the user's state folder (made 0700), and a journal left there is
# replayed by the next open.
ro="$E2E_DIR/ro"
mkdir -p "$ro"
chmod 755 "$ro"
cd "$ro"
"$check" --make work.cat pw 3
chown "$owner:$owner" work.cat
chmod 600 work.cat
printf '[2024-01-01 10:00] Imported here\nwith a body\n\n' > "$E2E_DIR/in.jrnl"
chmod 644 "$E2E_DIR/in.jrnl"
set +e
err=$(as "$owner" "$PENWICK_BIN" --import-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" < "$E2E_DIR/in.jrnl" 2>&1)
status=$?
set -e
[ "$status" = 0 ] || fail "the import in a folder without write access ended with $status: $err"
[ "$("$check" work.cat | sed -n 1p)" = "records 5" ] || fail "the import did not land: $("$check" work.cat | sed -n 1p)"
state="$E2E_DIR/home-$owner/.local/state/penwick"
for folder in .local .local/state .local/state/penwick; do
  [ "$(stat -c %a:%u "$E2E_DIR/home-$owner/$folder")" = "700:$owner" ] ||
    fail "$folder is $(stat -c %a:%u "$E2E_DIR/home-$owner/$folder")"
done
[ -z "$(ls -A "$state")" ] || fail "left in the state folder: $(ls -A "$state")"
journal=$(as "$owner" "$leave" work.cat 6 "kept aside")
[ "$(dirname "$journal")" = "$state" ] || fail "the journal went to $journal"
export_diary as "$owner" "$PENWICK_BIN" --export-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" ||
  fail "the export with a journal in the state folder ended with $?: $err"
grep -qF "kept aside" <<< "$out" || fail "the journal in the state folder was not replayed"
[ ! -e "$journal" ] || fail "the replayed journal is still in the state folder"
[ "$(ls -A "$ro")" = work.cat ] || fail "left beside the diary: $(ls -A "$ro")"

# The program's own save there, as the owner.
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$ro" \
  env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 \
  setpriv --reuid="$owner" --regid="$owner" --clear-groups env HOME="$E2E_DIR/home-$owner" \
  sh -c "'$PENWICK_BIN' 2> '$E2E_DIR/home-$owner/save-err'; echo \$? > '$E2E_DIR/home-$owner/save-status'; sleep 30"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw
step Blank Enter
quiet
text F; quiet; keys Enter; quiet; text C; quiet; keys Enter
quiet; keys Enter  # today's date
quiet; text "saved here"; keys Enter
quiet; text "a save without a writable folder"; keys Escape
quiet; text F; quiet; keys Enter; quiet; text S; quiet; keys Enter
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
for _ in $(seq 100); do [ -s "$E2E_DIR/home-$owner/save-status" ] && break; sleep 0.1; done
[ "$(cat "$E2E_DIR/home-$owner/save-status" 2>/dev/null)" = 0 ] ||
  fail "the save in a folder without write access ended with $(cat "$E2E_DIR/home-$owner/save-status" 2>/dev/null): $(cat "$E2E_DIR/home-$owner/save-err")"
"$check" work.cat | grep -qF "saved here" || fail "the entry was not saved: $("$check" work.cat)"
[ -z "$(ls -A "$state")" ] && [ "$(ls -A "$ro")" = work.cat ] || fail "a journal was left behind"
tmux -L "$E2E_SOCKET" kill-server
echo "folder without write access: import and save done, their journals in the user's state folder"

# A read-only diary: another user's, readable by the one who exports it.
"$check" --make theirs.cat pw 3
chmod 644 theirs.cat
read_only theirs.cat as "$owner" "$PENWICK_BIN"
echo "read-only diary: exported, refused while a save is pending"

# The per-user folder used only when it and the folder holding it are the user's alone:
# XDG_STATE_HOME naming another user's open folder, or the user's own that anyone may write
# in. The import in the folder without write access goes on without a journal, says so once,
# and writes nothing into the folder.
cd "$ro"
rm -f theirs.cat
for state in theirs open; do
  folder="$E2E_DIR/state-$state"
  mkdir -p "$folder"
  chmod 777 "$folder"
  chown "$([ $state = theirs ] && echo "$other" || echo "$owner")" "$folder"
  before=$("$check" work.cat | sed -n 1p)
  set +e
  err=$(as "$owner" env XDG_STATE_HOME="$folder" "$PENWICK_BIN" --import-diary work.cat --password-fd 3 \
    3< "$E2E_DIR/pass" < "$E2E_DIR/in.jrnl" 2>&1)
  status=$?
  set -e
  [ "$status" = 0 ] || fail "the import with a state folder of $state ended with $status: $err"
  [ "$("$check" work.cat | sed -n 1p)" != "$before" ] || fail "the import with a state folder of $state did not land"
  [ "$(grep -c "ignored" <<< "$err")" = 1 ] && grep -qxF "penwick: ignored $folder: not yours" <<< "$err" ||
    fail "the state folder of $state was not told once: $err"
  [ -z "$(ls -A "$folder")" ] || fail "written into the state folder of $state: $(ls -A "$folder")"
  [ "$(ls -A "$ro")" = work.cat ] || fail "left beside the diary: $(ls -A "$ro")"
done
echo "state folder of another user, or open to all: not used, told once, the import done without a journal"

# A marker of a killed append to gone.cat, then gone.cat removed: a reader of work.cat is not
# locked out by it (its name says it is another file's), and the owner's next open removes it.
# A marker for work.cat itself still refuses the reader's export, and the owner's open cuts by it.
mine="$E2E_DIR/mine"
mkdir -p "$mine"
chown "$owner:$owner" "$mine"
chmod 755 "$mine"
cd "$mine"
as "$owner" "$check" --make work.cat pw 3
as "$owner" "$check" --make gone.cat pw 2
chmod 644 work.cat
marker=$(as "$owner" "$leave" --marker gone.cat killed 1000)
rm gone.cat
for _ in 1 2; do
  export_diary as "$other" "$PENWICK_BIN" --export-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" ||
    fail "a reader of work.cat was refused over gone.cat's marker ($?): $err"
  grep -qF "Heading 3" <<< "$out" || fail "the reader's export lacks an entry"
done
[ -e "$marker" ] || fail "a reader's export removed the owner's marker"
export_diary as "$owner" "$PENWICK_BIN" --export-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" ||
  fail "the owner's export ended with $?: $err"
[ ! -e "$marker" ] || fail "the owner's open left the marker of a file no longer there"
before=$(cksum < work.cat)
marker=$(as "$owner" "$leave" --marker work.cat killed 1000)
status=0
export_diary as "$other" "$PENWICK_BIN" --export-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" || status=$?
[ "$status" = 1 ] && [ "$err" = "penwick: a save of work.cat was interrupted; open it once with write access" ] ||
  fail "a reader exported past a pending append of work.cat ($status): $err"
export_diary as "$owner" "$PENWICK_BIN" --export-diary work.cat --password-fd 3 3< "$E2E_DIR/pass" ||
  fail "the owner's export with its own pending append ended with $?: $err"
[ "$(cksum < work.cat)" = "$before" ] && [ ! -e "$marker" ] || fail "the owner's open did not cut the killed append back"
echo "a marker of a removed diary: the reader not locked out, the owner's open removes it; one of this diary refuses the reader until the owner's open cuts"
