#!/usr/bin/env bash
# penwick --sync with real git, on machines set up by the README's own lines (synclib.sh): what
# the first use sets up and what each sync says; the lost entry of a driver set to a program
# that is not there (refused with nothing committed, pulled or pushed, and both entries kept
# once it is mended); an unfinished merge and rebase refused with the index as they were; a killed save's
# marker and journal put right before the diary is committed; a diary the running program
# holds left out and named; a diary removed from one folder removed from the other; a folder
# of a file-sync tool with a conflict copy of each naming form merged and removed, and one
# that cannot be merged left; and git missing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/synclib.sh"
tools="$(dirname "$PENWICK_BIN")/../tests"
check="$tools/diarycheck"
runner="$tools/penwick_script"
printf 'pw\n' > "$E2E_DIR/pw"
import() {
  (cd "$E2E_DIR/$1/diaries" && "$PENWICK_BIN" --import-diary "$2" --password-fd 3 3< "$E2E_DIR/pw" > /dev/null 2>&1) ||
    fail "--import-diary into $2 on $1 ended with $?"
}
entries() { "$check" "$E2E_DIR/$1/diaries/$2" | sed 1,2d; }
# expect_sync MACHINE STATUS OUTPUT: the sync ends so and says exactly that (both streams).
expect_sync() {
  local out status=0
  out=$(sync "$1" 2>&1) || status=$?
  [ "$status" = "$2" ] || fail "$1's sync ended with $status, not $2: $out"
  [ "$out" = "$3" ] || fail "$1's sync said: $out"$'\n'"not: $3"
}
# The state a refused sync must leave as it was: HEAD, the index, the remote and what was fetched.
state() { (cd "$E2E_DIR/$1/diaries" && git rev-parse HEAD origin/main && cksum < .git/index && git -C "$remote" rev-parse main); }

# The first machine, with a diary already in its folder; a second one cloned.
make_remote
mkdir -p "$E2E_DIR/a/diaries"
"$check" --make "$E2E_DIR/a/diaries/work.cat" pw 2
out=$(first_machine a 2>&1) || fail "the first machine's line ended with $?: $out"
[ "$(tail -n 1 <<< "$out")" = "penwick: work.cat: sent" ] || fail "the first sync said: $out"
cd "$E2E_DIR/a/diaries"
[ "$(cat .gitattributes)" = "*.cat merge=penwick -diff" ] || fail ".gitattributes: $(cat .gitattributes)"
[ "$(cat .gitignore)" = $'.penwick-*\npenwick-unsaved-*' ] || fail ".gitignore: $(cat .gitignore)"
[ "$(git config --local merge.penwick.driver)" = "'$PENWICK_BIN' --merge-driver %O %A %B" ] ||
  fail "the driver was set to: $(git config --local merge.penwick.driver)"
[ "$(git log -1 --format=%s)" = "penwick: diaries from $(hostname)" ] || fail "the commit says: $(git log -1 --format=%s)"
[ -z "$(git status --porcelain)" ] || fail "the first sync left changes: $(git status --porcelain)"
[ "$(git -C "$remote" rev-parse main)" = "$(git rev-parse HEAD)" ] || fail "the first sync did not push"
other_machine b > /dev/null || fail "the clone's line ended with $?"
[ "$(stat -c %a "$E2E_DIR/b/diaries/work.cat")" = 600 ] || fail "the clone's diary is not 0600"
expect_sync b 0 ""

# The lost entry: a driver set up as a program that is not there. The sync stops before it
# commits, pulls or pushes anything...
import a work.cat <<< $'[2026-12-20 09:00] Apples\nfrom a\n'
expect_sync a 0 "penwick: work.cat: sent"
import b work.cat <<< $'[2026-12-21 09:00] Pears\nfrom b\n'
cd "$E2E_DIR/b/diaries"
git config merge.penwick.driver "'$E2E_DIR/gone/penwick' --merge-driver %O %A %B"
before=$(state b)
expect_sync b 1 "penwick: the merge driver $E2E_DIR/gone/penwick does not run; mend merge.penwick.driver in git's configuration, or remove it and --sync sets it; see 'Keeping a diary on several machines' in the README"
[ "$(state b)" = "$before" ] && [ "$(git status --porcelain)" = " M work.cat" ] || fail "the refused sync changed git's state"
# ... and once the setting is removed, the next one sets it again and keeps both entries.
git config --unset merge.penwick.driver
expect_sync b 0 "penwick: work.cat: sent and received"
expect_sync a 0 "penwick: work.cat: received"
for machine in a b; do
  [ "$(entries $machine work.cat | cut -f2 | tr -d ' ' | tr '\n' ,)" = "Heading1,Heading2,Pears,Apples," ] ||
    fail "$machine holds: $(entries $machine work.cat)"
done
cmp -s "$E2E_DIR/a/diaries/work.cat" work.cat || fail "the two machines' diaries differ"

# A merge that git holds unfinished: nothing added or committed, the index as it was; after
# git merge --abort the sync does it all.
import a work.cat <<< $'[2026-12-22 09:00] Plums\nfrom a\n'
expect_sync a 0 "penwick: work.cat: sent"
"$check" --make notes.cat pw 1
git add notes.cat && git commit -qm notes
import b notes.cat <<< $'[2026-12-22 10:00] Figs\nfrom b\n'
git fetch -q && git merge -q --no-ff --no-commit origin/main > /dev/null 2>&1
before=$(state b)
expect_sync b 1 "penwick: git holds an unfinished merge; finish it (git commit) or take it back (git merge --abort); see 'Keeping a diary on several machines' in the README"
[ "$(state b)" = "$before" ] || fail "the sync changed the unfinished merge's state"
git merge --abort
expect_sync b 0 $'penwick: notes.cat: sent\npenwick: work.cat: received'
# A rebase stopped half way, the same.
git commit -q --allow-empty -m "to be rebased"
GIT_SEQUENCE_EDITOR='sed -i 1s/^pick/edit/' git rebase -q -i HEAD~1 > /dev/null 2>&1
import b notes.cat <<< $'[2026-12-22 11:00] Dates\nfrom b\n'
before=$(state b)
expect_sync b 1 "penwick: git holds an unfinished rebase; finish it (git rebase --continue) or take it back (git rebase --abort, a diary written since copied aside first); see 'Keeping a diary on several machines' in the README"
[ "$(state b)" = "$before" ] || fail "the sync changed the unfinished rebase's state"
cp notes.cat "$E2E_DIR/aside.cat" && git rebase --abort && mv "$E2E_DIR/aside.cat" notes.cat
expect_sync b 0 "penwick: notes.cat: sent"

# A save killed in the middle of writing a new entry leaves its marker and a partial record,
# and one killed as it wrote over an entry leaves its journal: the sync puts both right under
# the diaries' locks before it commits them.
printf 'key Down 2\nkey Enter\ntext pw\nkey Enter\ntext F\nkey Enter\ntext C\nkey Enter\nkey Enter\ntext Quince\nkey Enter\ntext cut short\nkey Esc\ntext F\nkey Enter\ntext S\nkey Enter\ntext F\nkey Enter\ntext E\nkey Enter\n' > "$E2E_DIR/save.keys"
whole=$(stat -c %s work.cat)
LD_PRELOAD="$tools/libpw_faultfs.so" PW_FAULT_REPORT="$E2E_DIR/calls" "$runner" "$E2E_DIR/save.keys" > /dev/null 2>&1 ||
  fail "the save to be killed did not run through"
[ "$(stat -c %s work.cat)" = $((whole + 2650)) ] || fail "the save to be killed saved nothing"
for n in $(seq "$(cut -d' ' -f1 "$E2E_DIR/calls")"); do
  git checkout -q -- work.cat && rm -f .penwick-*
  { (LD_PRELOAD="$tools/libpw_faultfs.so" PW_FAULT_CALL=$n PW_FAULT_KILL=1 "$runner" "$E2E_DIR/save.keys" > /dev/null 2>&1); } 2> /dev/null || true
  size=$(stat -c %s work.cat)
  [ $((size % 2650)) != 0 ] && ls -A | grep -q '^\.penwick-append-' && break
done
[ $((size % 2650)) != 0 ] || fail "no kill left a partial record"
"$tools/leavejournal" notes.cat 2 Rewritten > /dev/null || fail "leavejournal ended with $?"
expect_sync b 0 "penwick: notes.cat: sent"
ls -A | grep -q '^\.penwick-' && fail "a marker or journal was left: $(ls -A)"
[ "$(git show HEAD:work.cat | wc -c)" = "$whole" ] && cmp -s <(git show HEAD:work.cat) work.cat ||
  fail "the partial record was committed"
[ "$("$check" notes.cat | sed -n 3p | cut -f2 | tr -d ' ')" = Rewritten ] && cmp -s <(git show HEAD:notes.cat) notes.cat ||
  fail "the journal was not written again before the commit"
expect_sync a 0 "penwick: notes.cat: received"

# A diary that the program holds open is left out and named; the other one goes on.
import b work.cat <<< $'[2026-12-23 09:00] Sloe\nfrom b\n'
import b notes.cat <<< $'[2026-12-23 10:00] Medlar\nfrom b\n'
ln -s "$E2E_DIR/b/diaries" "$E2E_DIR/work"
start_penwick
wait_for "*Create Diary*"
step "Enter password for work.cat" Down Down Enter
text pw; step "Print  Blank" Enter
expect_sync b 0 $'penwick: work.cat is in use; not synced\npenwick: notes.cat: sent'
[ "$(git status --porcelain)" = " M work.cat" ] || fail "the diary in use was committed: $(git status --porcelain)"
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "the program did not end cleanly"
expect_sync b 0 "penwick: work.cat: sent"
# A diary removed from one machine's folder goes from the other's too.
rm notes.cat
expect_sync b 0 "penwick: notes.cat: sent"
expect_sync a 0 $'penwick: notes.cat: received\npenwick: work.cat: received'
[ ! -e "$E2E_DIR/a/diaries/notes.cat" ] && cmp -s "$E2E_DIR/a/diaries/work.cat" work.cat || fail "a did not follow b"

# git missing: one line.
out=$(PATH=/nonexistent "$PENWICK_BIN" --sync 2>&1) && fail "a sync without git ended with 0"
[ "$out" = "penwick: --sync needs git" ] || fail "a sync without git said: $out"

# A folder that a file-sync tool carries, synced from cron as the README says: each copy's
# entries added to its diary and the copy removed; a sealed copy beside a scrambled diary,
# which cannot be merged, is named and left, and a diary that only looks like a copy is left.
tool_line=$(readme_line '*/15 * * * * cd "$HOME/Sync/diaries" && ')
folder="$E2E_DIR/t/Sync/diaries"
mkdir -p "$folder"
cd "$folder"
"$check" --make work.cat pw 2
syncthing=work.sync-conflict-20261225-101010-ABCDEFG.cat
dropbox="work (Ann's conflicted copy 2026-12-25).cat"
nextcloud="work (conflicted copy 2026-12-26).cat"
n=0
for copy in "$syncthing" "$dropbox" "$nextcloud"; do
  n=$((n + 1))
  cp work.cat "$copy"
  "$PENWICK_BIN" --import-diary "$copy" --password-fd 3 3< "$E2E_DIR/pw" <<< "[2026-12-25 09:00] Copy $n"$'\nthe copy\n' > /dev/null 2>&1 ||
    fail "the import into $copy ended with $?"
done
"$check" --make "notes (draft).cat" pw 1
cp "notes (draft).cat" notes.cat
cp notes.cat "notes (conflicted copy 2026-12-25).cat"
"$PENWICK_BIN" --seal "notes (conflicted copy 2026-12-25).cat" --password-fd 3 3< "$E2E_DIR/pw" > /dev/null || fail "--seal ended with $?"
out=$(on t "$(for_test "${tool_line#\*/15 \* \* \* \* }")" 2>&1) && fail "a copy that cannot be merged ended with 0"
expected="penwick: 'notes (conflicted copy 2026-12-25).cat' not merged: notes.cat is scrambled and notes (conflicted copy 2026-12-25).cat is sealed; nothing added
penwick: 1 entry of 'work (Ann's conflicted copy 2026-12-25).cat' added to work.cat
penwick: 1 entry of 'work.sync-conflict-20261225-101010-ABCDEFG.cat' added to work.cat
penwick: 1 entry of 'work (conflicted copy 2026-12-26).cat' added to work.cat"
[ "$(sort <<< "$out")" = "$(sort <<< "$expected")" ] || fail "the sync tool's folder said: $out"
[ "$(ls | tr '\n' ,)" = "notes (conflicted copy 2026-12-25).cat,notes (draft).cat,notes.cat,work.cat," ] ||
  fail "the folder holds: $(ls)"
[ "$("$check" work.cat | sed 1,4d | cut -f2 | sort | tr -d ' ' | tr '\n' ,)" = "Copy1,Copy2,Copy3," ] ||
  fail "work.cat holds: $("$check" work.cat)"
cd /
out=$("$PENWICK_BIN" --sync "$folder" 2>&1) && fail "the copy left behind was merged"
[ "$out" = "penwick: 'notes (conflicted copy 2026-12-25).cat' not merged: $folder/notes.cat is scrambled and $folder/notes (conflicted copy 2026-12-25).cat is sealed; nothing added" ] ||
  fail "the second sync of the folder said: $out"
echo "sync: ok"
