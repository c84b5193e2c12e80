#!/usr/bin/env bash
# A damaged sealed header is told from a wrong password: one bit flipped in the header's
# password check. The program says "Diary is sealed but its header is damaged" and opens the
# entries with the typed password; --export-diary says so too and exports every entry
# (status 3: a record could not be read); --unseal refuses (the header cannot be given back).
# A flipped salt cannot be told apart: a wrong password.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w"
"$check" --make "$w/work.cat" pw 2
"$PENWICK_BIN" --seal "$w/work.cat" --password-fd 3 3<<<pw > /dev/null || fail "--seal failed"
cp "$w/work.cat" "$E2E_DIR/good.cat"
# flip BYTE-OFFSET FILE: one bit of one byte changed in place.
flip() {
  local byte
  byte=$(od -An -tu1 -j "$1" -N1 "$2" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$2" bs=1 seek="$1" conv=notrunc status=none
}
flip 60 "$w/work.cat"
cp "$w/work.cat" "$E2E_DIR/damaged.cat"

start_penwick
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "Diary is sealed but its header is damaged" Enter
quiet; keys Enter
quiet; text F; quiet; keys Enter; quiet; text O; step "Heading 2" Enter
quiet; keys Escape; quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "the program did not end with status 0"
cmp -s "$w/work.cat" "$E2E_DIR/damaged.cat" || fail "opening changed the diary"

set +e
out=$("$PENWICK_BIN" --export-diary "$w/work.cat" --format json --password-fd 3 3<<<pw 2> "$E2E_DIR/err")
status=$?
set -e
[ "$status" = 3 ] || fail "--export-diary: status $status, $(cat "$E2E_DIR/err")"
grep -qF "Diary is sealed but its header is damaged" "$E2E_DIR/err" || fail "--export-diary: $(cat "$E2E_DIR/err")"
for n in 1 2; do echo "$out" | grep -qF "Text of entry $n with some words" || fail "entry $n not exported: $out"; done

set +e
"$PENWICK_BIN" --unseal "$w/work.cat" --password-fd 3 3<<<pw > /dev/null 2> "$E2E_DIR/err"
status=$?
set -e
[ "$status" = 1 ] || fail "--unseal: status $status"
grep -qF "Diary is sealed but its header is damaged" "$E2E_DIR/err" || fail "--unseal: $(cat "$E2E_DIR/err")"
cmp -s "$w/work.cat" "$E2E_DIR/damaged.cat" || fail "--unseal changed the diary"

cp "$E2E_DIR/good.cat" "$w/work.cat"
flip 30 "$w/work.cat"
set +e
"$PENWICK_BIN" --export-diary "$w/work.cat" --password-fd 3 3<<<pw > /dev/null 2> "$E2E_DIR/err"
status=$?
set -e
[ "$status" = 1 ] && grep -qF "wrong password" "$E2E_DIR/err" || fail "a flipped salt: status $status, $(cat "$E2E_DIR/err")"
echo "a flipped password check: told as a damaged header, entries opened and exported; a flipped salt: a wrong password"
