#!/usr/bin/env bash
# One diary folder carried between machines by real git, set up as the README says (its lines
# for the bare repository, the first machine, the others and cron, taken from the README
# itself): a scrambled and a sealed diary, and on each clone entries added by --import-diary,
# one deleted and one overwritten by the program. The second sync merges through the driver
# with no conflict, and both clones then hold exactly the expected entries, read by an
# independent decoder, every diary mode 0600, and a sync with nothing to do says nothing. A
# header changed on both sides is a conflict that leaves ours as it was and stops the next
# sync, the index untouched; the README's way out (--merge of theirs) brings theirs' entries
# in, as --merge does a sync tool's conflict copy (a name with blanks and a quote). Where the driver is not defined, a
# plain pull writes conflict markers into the diary: what --sync's set-up keeps away.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/synclib.sh"
tools="$(dirname "$PENWICK_BIN")/../tests"
check="$tools/diarycheck"
runner="$tools/penwick_script"
printf 'pw\n' > "$E2E_DIR/pw"

# The program on a key script in MACHINE's diary folder: list item N (1 secret.cat, 2
# work.cat), then the script's lines, then Exit.
run_keys() {
  local machine=$1 item=$2; shift 2
  { printf 'key Down %s\nkey Enter\ntext pw\nkey Enter\n' "$item"; printf '%s\n' "$@"; printf 'text F\nkey Enter\ntext E\nkey Enter\n'; } > "$E2E_DIR/keys"
  (cd "$E2E_DIR/$machine/diaries" && "$runner" "$E2E_DIR/keys") || fail "the key script on $machine ended with $?"
}
# Deletes the entry on line N of the entry list (newest first) and overwrites the one on line
# M after it, TEXT typed at its start.
delete_and_overwrite() {
  local machine=$1 item=$2 delete=$3 overwrite=$4 typed=$5
  run_keys "$machine" "$item" 'text E' 'key Enter' 'text D' 'key Enter' "key Down $((delete - 1))" 'key Enter' \
    'text F' 'key Enter' 'text O' 'key Enter' "key Down $((overwrite - 1))" 'key Enter' "text $typed" 'key Esc' \
    'text F' 'key Enter' 'text S' 'key Enter' 'key Enter' 'key Enter' 'text Y' 'key Enter'
}
import() {
  (cd "$E2E_DIR/$1/diaries" && "$PENWICK_BIN" --import-diary "$2" --password-fd 3 3< "$E2E_DIR/pw") ||
    fail "--import-diary into $2 on $1 ended with $?"
}
entries() { "$check" "$E2E_DIR/$1/diaries/$2" | sed 1,2d; }

# The first machine starts the folder with its two diaries; the others clone it.
make_remote
mkdir -p "$E2E_DIR/a/diaries"
"$check" --make "$E2E_DIR/a/diaries/work.cat" pw 4
"$check" --make "$E2E_DIR/a/diaries/secret.cat" pw 4
(cd "$E2E_DIR/a/diaries" && "$PENWICK_BIN" --seal secret.cat --password-fd 3 3< "$E2E_DIR/pw" > /dev/null) ||
  fail "--seal ended with $?"
first_machine a > /dev/null || fail "the first machine's line ended with $?"
for machine in b c; do other_machine $machine > /dev/null || fail "the clone's line on $machine ended with $?"; done

# Both machines write: two entries each, one deleted, one overwritten, in both diaries.
for diary in work.cat secret.cat; do
  item=2; [ $diary = secret.cat ] && item=1
  printf '[2026-12-20 09:00] Apples\npicked on a\n\n[2026-12-21 09:00] Pears\nstewed on a\n\n' > "$E2E_DIR/in"
  import a $diary < "$E2E_DIR/in"
  # Newest first: Pears Apples 4 3 2 1. Entry 2 goes, then entry 3 (line 4 of Pears Apples 4 3 1).
  delete_and_overwrite a $item 5 4 "a "
  printf '[2026-12-22 09:00] Plums\npicked on b\n\n[2026-12-23 09:00] Figs\ndried on b\n\n' > "$E2E_DIR/in"
  import b $diary < "$E2E_DIR/in"
  # Newest first: Figs Plums 4 3 2 1. Entry 4 goes, then entry 1 (line 5 of Figs Plums 3 2 1).
  delete_and_overwrite b $item 3 5 "b "
done
for diary in work.cat secret.cat; do
  grep -qF $'\ta Text of entry 3' <(entries a $diary) || fail "a's overwrite of $diary did not happen: $(entries a $diary)"
  grep -qF $'\tb Text of entry 1' <(entries b $diary) || fail "b's overwrite of $diary did not happen: $(entries b $diary)"
  [ "$(entries a $diary | wc -l)" = 5 ] && [ "$(entries b $diary | wc -l)" = 5 ] || fail "$diary: not five entries a side"
  # Ours (b) as it is less what a removed, then what a added: b's overwritten 1, Plums, Figs;
  # then a's overwritten 3, Apples, Pears.
  entries b $diary | grep -vF -e $'\tText of entry' > "$E2E_DIR/expected.$diary"
  entries a $diary | grep -vF -e $'\tText of entry' >> "$E2E_DIR/expected.$diary"
done
sync a > /dev/null || fail "a's sync ended with $?"
out=$(sync b 2>&1) || fail "b's sync (the merge) ended with $?: $out"
sync a > /dev/null || fail "a's sync after the merge ended with $?"
for diary in work.cat secret.cat; do
  diff <(entries b $diary) "$E2E_DIR/expected.$diary" || fail "$diary merged into other entries than expected"
  cmp -s "$E2E_DIR/a/diaries/$diary" "$E2E_DIR/b/diaries/$diary" || fail "$diary differs between the machines"
done
"$check" "$E2E_DIR/b/diaries/secret.cat" | head -1 | grep -qx 'records 7 sealed' || fail "the sealed diary is not whole"
ls -A "$E2E_DIR/b/diaries" | grep -q '^\.penwick-' && fail "a scratch file was left behind"
# The clones' diaries came out under the umask; the syncs made every one the user's alone.
modes=$(stat -c '%n %a' "$E2E_DIR"/[abc]/diaries/*.cat | grep -v ' 600$' || true)
[ -z "$modes" ] || fail "diaries not 0600 after the syncs: $modes"
for machine in a b; do
  out=$(sync $machine 2>&1) || fail "$machine's sync with nothing to do ended with $?"
  [ -z "$out" ] || fail "$machine's sync with nothing to do said: $out"
done

# The header changed on both sides: a conflict, ours as it was.
cd "$E2E_DIR/b/diaries"
import a work.cat <<< $'[2026-12-24 09:00] Quince\nfrom a\n'
for machine in a b; do
  "$check" --make "$E2E_DIR/header.cat" "new$machine" 0
  dd if="$E2E_DIR/header.cat" of="$E2E_DIR/$machine/diaries/work.cat" bs=2650 count=1 conv=notrunc status=none
done
sync a > /dev/null || fail "a's sync of its new header ended with $?"
before=$(cksum < work.cat)
set +e
out=$(sync b 2>&1)
status=$?
set -e
[ "$status" != 0 ] || fail "both headers changed, and the sync did not stop"
[ -n "$(git ls-files -u work.cat)" ] || fail "git did not record a conflict: $out"
grep -qF "penwick: both sides changed the diary's header: keep yours with git checkout --ours FILE" <<< "$out" ||
  fail "the driver's reason is missing: $out"
[ "$(cksum < work.cat)" = "$before" ] || fail "the conflict changed ours"
# Until it is resolved, the next sync stops at it, the index as it was.
index=$(cksum < .git/index)
out=$(sync b 2>&1) && fail "a sync went on over the unmerged diary: $out"
[ "$out" = "penwick: work.cat is in an unfinished merge; see 'Keeping a diary on several machines' in the README" ] ||
  fail "the sync over the unmerged diary said: $out"
[ "$(cksum < .git/index)" = "$index" ] && [ "$(cksum < work.cat)" = "$before" ] || fail "the refused sync changed the index or the diary"
# The way out that the README gives.
way_out=$(grep -A1 -xF '    git checkout --ours work.cat' "$readme" | sed 's/^ *//')
[ "$(wc -l <<< "$way_out")" = 2 ] || fail "the README has no way out"
out=$(PATH="$E2E_DIR/bin:$PATH" bash -c "set -e; $way_out") || fail "the README's way out ended with $?"
[ "$out" = "penwick: 1 entry of theirs.cat added to work.cat" ] || fail "--merge said: $out"
entries b work.cat | tail -1 | grep -qF $'Quince              \tfrom a' || fail "theirs' entry did not come in"
grep -qF 'then `rm theirs.cat`, `git add work.cat`, `git commit`, and `penwick --sync` again' "$readme" ||
  fail "the README's way out ends otherwise"
rm theirs.cat
git add work.cat && git commit -qm "both headers" || fail "the resolved merge did not commit"
out=$(sync b) || fail "the sync after the way out ended with $?"
[ "$out" = "penwick: work.cat: sent" ] || fail "the sync after the way out said: $out"
[ "$(sync a)" = "penwick: work.cat: received" ] || fail "a did not receive the resolved merge"
cmp -s "$E2E_DIR/a/diaries/work.cat" work.cat || fail "the resolved diary differs between the machines"

# A sync tool's conflict copy with one entry more, merged in and deleted as the README says.
copy="work (Ann's conflicted copy 2026-12-25).cat"
cp work.cat "$copy"
"$PENWICK_BIN" --import-diary "$copy" --password-fd 3 3< <(echo newb) <<< $'[2026-12-25 10:00] Sloe\nfrom the copy\n' ||
  fail "the import into the conflict copy ended with $?"
out=$("$PENWICK_BIN" --merge work.cat "$copy" && rm "$copy") || fail "--merge of the conflict copy ended with $?"
[ "$out" = "penwick: 1 entry of $copy added to work.cat" ] || fail "--merge of the conflict copy said: $out"
[ "$(entries b work.cat | tail -1 | cut -f2)" = "Sloe                " ] || fail "the copy's entry did not come in"

# Without the driver defined (a clone where --sync never ran), a plain pull merges the diary
# as text, markers and all, here where both sides changed the header (elsewhere git may even
# merge the bytes without a word).
cd "$E2E_DIR/c/diaries"
git config --unset merge.penwick.driver
import c work.cat <<< $'[2026-12-25 09:00] Medlar\nfrom c\n'
"$check" --make "$E2E_DIR/header.cat" newc 0
dd if="$E2E_DIR/header.cat" of=work.cat bs=2650 count=1 conv=notrunc status=none
git commit -qam "c's entry"
git pull -q --no-rebase --no-edit > /dev/null 2>&1 && fail "a pull without the driver merged cleanly"
grep -qa '^<<<<<<<' work.cat || fail "without the driver git left no conflict markers in the diary"
echo "git merge: ok"
