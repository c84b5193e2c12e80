#!/usr/bin/env bash
# A journal or marker that a real kill left, and then another file in the diary's place: the
# next open must never act on the other file, however much it looks like the diary (the same
# inode, header and length). Three saves are killed in the middle of their write (the fault
# injector's PW_FAULT_KILL at each file system call in turn, until the kill leaves the diary
# cut short beside its journal or marker):
# - a save over entry 3 of a 6-entry diary (a redo journal); then the same diary with entry 1
#   deleted and one added (the same length) is moved over it, and a copy of that made at once
#   takes the freed inode (ext4 gives it to the next new file);
# - an import killed at its third record (an undo journal); then a copy with 12 more entries
#   (the same inode and header) is copied over the diary;
# - a new entry's save (an append marker); then a backup is moved over the diary, and a copy of
#   3 entries and 2,000 bytes the program never wrote takes the freed inode.
# Each is also tried with the other file copied over the diary in place, which keeps the inode
# and its birth time, so that only the bytes tell. And each killed state, left as it is, is
# repaired by the next open, as before.
# Usage: test_reused_files.sh BUILD_TESTS_DIR
set -euo pipefail
tools=$(readlink -f "$1")
runner="$tools/penwick_script"; check="$tools/diarycheck"; faultfs="$tools/libpw_faultfs.so"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export PENWICK_SCRIPT_CLOCK="1993-12-21 10:00:00"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export HOME="$work/home" XDG_STATE_HOME=
mkdir -p "$HOME"
printf 'pw\n' > "$work/pw"
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

open_work='key Down
key Enter
text pw
key Enter'
exit_keys='text F
key Enter
text E
key Enter'
# Entry 3 of six (the list is newest first), an x typed at its start, saved over itself.
printf '%s\ntext F\nkey Enter\ntext O\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Enter\ntext x\nkey Esc\n%s\n%s\n' \
  "$open_work" 'text F
key Enter
text S
key Enter
key Enter
key Enter
text Y
key Enter' "$exit_keys" > "$work/overwrite.keys"
printf '%s\ntext F\nkey Enter\ntext C\nkey Enter\nkey Enter\ntext new\nkey Enter\ntext a new entry\nkey Esc\n%s\n%s\n' \
  "$open_work" 'text F
key Enter
text S
key Enter' "$exit_keys" > "$work/append.keys"
for i in $(seq 12); do printf '[2026-12-%02d 09:00] Imported %s\ntext %s\n\n' "$i" "$i" "$i"; done > "$work/in.jrnl"

run() {  # run KIND: the operation, in the current folder
  case $1 in
    overwrite) "$runner" ../overwrite.keys ;;
    append) "$runner" ../append.keys ;;
    import) "$runner" --import-diary work.cat --password-fd 3 3< ../pw < ../in.jrnl ;;
  esac
}
size() { stat -c %s "$1"; }
# killed KIND TEMPLATE [AFTER]: the file system call of KIND whose kill leaves the diary cut
# short beside its journal or marker (for an import, past the template's end by more than
# AFTER bytes), in $call.
killed() {
  local kind=$1 template=$2 after=${3:-0} calls n
  rm -rf "$work/probe"; mkdir "$work/probe"; cp "$template" "$work/probe/work.cat"
  (cd "$work/probe" && LD_PRELOAD="$faultfs" PW_FAULT_REPORT="$work/calls" run "$kind" > /dev/null 2>&1) ||
    { fail "$kind did not run through"; return 1; }
  calls=$(cut -d' ' -f1 "$work/calls")
  for n in $(seq "$calls"); do
    kill_at "$kind" "$template" "$n" "$work/probe"
    ls -A "$work/probe" | grep -q '^\.penwick-\(journal\|append\)-' || continue
    cmp -s "$work/probe/work.cat" "$template" && continue
    [ "$(size "$work/probe/work.cat")" -ge $(($(size "$template") + after)) ] || continue
    echo "$kind: killed at file call $n of $calls, in the diary's write"
    call=$n
    return 0
  done
  fail "$kind: no kill left the diary cut short beside its journal"
  return 1
}
# kill_at KIND TEMPLATE N DIR: DIR as the kill of KIND at file call N leaves it. Every state is
# made anew: a copy of it would be another file, which the journal's name does not name.
kill_at() {
  rm -rf "$4"; mkdir "$4"; cp "$2" "$4/work.cat"
  (cd "$4" && LD_PRELOAD="$faultfs" PW_FAULT_CALL=$3 PW_FAULT_KILL=1 run "$1" > /dev/null 2>&1) || true
}
# export_of DIARY: the export; its messages in $work/err.
export_of() { "$runner" --export-diary "$1" --password-fd 3 3< "$work/pw" 2> "$work/err"; }
# expect_untouched WHAT FILE REFERENCE: the open of FILE left it as REFERENCE.
expect_untouched() {
  local what=$1 file=$2 reference=$3
  (cd "$(dirname "$file")" && export_of "$(basename "$file")" > /dev/null) || fail "$what: the export ended with $?"
  cmp -s "$file" "$reference" || fail "$what: the other file was changed: $("$check" "$file" | head -1)"
  [ -s "$work/err" ] && fail "$what: said $(cat "$work/err")"
  return 0
}
# reused INODE FILE: whether FILE, a copy made at once after the move, took the freed inode.
reused() {
  local old=$1 new=$2
  [ "$old" = "$(stat -c %i "$new")" ] && echo "(its inode reused)" || echo "(another inode this time)"
}

# 1. The redo journal.
"$check" --make "$work/six.cat" pw 6
"$check" --make "$work/seven.cat" pw 7
rec=2650
# Entry 1 deleted, entry 7 added: the same length and header.
{ head -c $rec "$work/six.cat"; tail -c +$((2 * rec + 1)) "$work/six.cat"; tail -c $rec "$work/seven.cat"; } > "$work/other-version.cat"
was=$failed
if killed overwrite "$work/six.cat"; then
  kill_at overwrite "$work/six.cat" "$call" "$work/control"
  (cd "$work/control" && export_of work.cat > "$work/out") || fail "redo: the repair's export ended with $?"
  grep -qF "xText of entry 3" "$work/out" || fail "redo: the killed save was not written again"
  kill_at overwrite "$work/six.cat" "$call" "$work/inplace"
  cp "$work/other-version.cat" "$work/inplace/work.cat"
  expect_untouched "redo, the other version copied over in place" "$work/inplace/work.cat" "$work/other-version.cat"
  kill_at overwrite "$work/six.cat" "$call" "$work/moved"
  inode=$(stat -c %i "$work/moved/work.cat")
  (cd "$work/moved" && cp ../other-version.cat . && mv other-version.cat work.cat && cp work.cat copy.cat)
  how=$(reused "$inode" "$work/moved/copy.cat")
  expect_untouched "redo, a copy in the freed inode $how" "$work/moved/copy.cat" "$work/other-version.cat"
  [ "$failed" = "$was" ] && echo "redo journal: never replayed into the other version or its copy $how"
fi

# 2. The undo journal.
"$check" --make "$work/eighteen.cat" pw 18
was=$failed
if killed import "$work/six.cat" $((2 * rec)); then
  kill_at import "$work/six.cat" "$call" "$work/control"
  (cd "$work/control" && export_of work.cat > /dev/null) || fail "undo: the repair's export ended with $?"
  cmp -s "$work/control/work.cat" "$work/six.cat" || fail "undo: the killed import was not taken back"
  kill_at import "$work/six.cat" "$call" "$work/inplace"
  cp "$work/eighteen.cat" "$work/inplace/work.cat"
  expect_untouched "undo, a copy with 12 more entries over it in place" "$work/inplace/work.cat" "$work/eighteen.cat"
  [ "$failed" = "$was" ] && echo "undo journal: the copy with 12 more entries kept whole"
fi

# 3. The append marker.
"$check" --make "$work/three.cat" pw 3
# 2,000 bytes the program never wrote there: the start of another diary's record.
{ cat "$work/three.cat"; tail -c $rec "$work/seven.cat" | head -c 2000; } > "$work/old-machine.cat"
was=$failed
if killed append "$work/three.cat"; then
  kill_at append "$work/three.cat" "$call" "$work/control"
  (cd "$work/control" && export_of work.cat > /dev/null) || fail "marker: the repair's export ended with $?"
  cmp -s "$work/control/work.cat" "$work/three.cat" || fail "marker: the killed append was not cut back"
  kill_at append "$work/three.cat" "$call" "$work/inplace"
  cp "$work/old-machine.cat" "$work/inplace/work.cat"
  expect_untouched "marker, 2,000 bytes copied over in place" "$work/inplace/work.cat" "$work/old-machine.cat"
  kill_at append "$work/three.cat" "$call" "$work/moved"
  inode=$(stat -c %i "$work/moved/work.cat")
  (cd "$work/moved" && cp ../three.cat backup.cat && mv backup.cat work.cat && cp ../old-machine.cat old.cat)
  how=$(reused "$inode" "$work/moved/old.cat")
  expect_untouched "marker, a copy in the freed inode $how" "$work/moved/old.cat" "$work/old-machine.cat"
  [ "$failed" = "$was" ] && echo "append marker: the 2,000 bytes never cut $how"
fi

[ "$failed" -eq 0 ] || { echo "$failed failed"; exit 1; }
echo "killed saves, then another file in the diary's place: nothing acted on the other file"
