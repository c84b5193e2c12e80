#!/usr/bin/env bash
# Whole diaries out and in with the built program: the password asked on a real terminal
# without echo, a backup as cron would take it (--password-fd from a 0600 file), round trips
# through JSON and jrnl into a second diary and through a sealed one, a diary held by a
# running copy ("Diary is in use", status 1), and bad input that leaves the diary as it was
# (status 2).
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
work="$E2E_DIR/work"
mkdir -p "$work"
"$check" --make "$work/work.cat" sesame 3
"$check" --make "$work/copy.cat" other 0
(umask 077 && printf 'sesame\n' > "$E2E_DIR/pass" && printf 'other\n' > "$E2E_DIR/pass2")
export ASAN_OPTIONS=verify_asan_link_order=0

# run_in_pane COMMAND: a shell command in an 80 x 50 pane of its own, in $work.
run_in_pane() {
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$work" \
    env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 PENWICK_BIN="$PENWICK_BIN" sh -c "$1"
}

# The password on the terminal: asked, not echoed, never on standard output.
run_in_pane '"$PENWICK_BIN" --export-diary work.cat --format json > out.json'
wait_for "Password for work.cat:"
text sesame
keys Enter
[ "$(wait_exit)" = 0 ] || fail "the export from the terminal did not end with 0"
screen | grep -qF sesame && fail "the password was echoed"
grep -qF sesame "$work/out.json" && fail "the password is in the export"
grep -qF '"title":"Heading 2"' "$work/out.json" || fail "the export lacks an entry: $(cat "$work/out.json")"
tmux -L "$E2E_SOCKET" kill-server

# The backup as cron takes it, and JSON and jrnl round trips into another diary.
cd "$work"
for format in json jrnl; do
  "$PENWICK_BIN" --export-diary work.cat --format "$format" --password-fd 3 3< "$E2E_DIR/pass" > "one.$format" ||
    fail "export as $format ended with $?"
  rm -f copy.cat && "$check" --make copy.cat other 0
  "$PENWICK_BIN" --import-diary copy.cat --format "$format" --password-fd 3 3< "$E2E_DIR/pass2" < "one.$format" ||
    fail "import of $format ended with $?"
  "$PENWICK_BIN" --export-diary copy.cat --format "$format" --password-fd 3 3< "$E2E_DIR/pass2" > "two.$format"
  # The last line of the JSON names the diary, which differs.
  diff <(sed '$d' "one.$format") <(sed '$d' "two.$format") || fail "$format out, in and out again differ"
  [ "$("$check" copy.cat | sed 1,2d)" = "$("$check" work.cat | sed 1,2d)" ] ||
    fail "the entries imported from $format differ from the diary's"
done
# A sealed diary: the same entries out, and an import stays sealed.
cp work.cat sealed.cat
"$PENWICK_BIN" --seal sealed.cat --password-fd 3 3< "$E2E_DIR/pass" > /dev/null || fail "--seal ended with $?"
"$PENWICK_BIN" --export-diary sealed.cat --format json --password-fd 3 3< "$E2E_DIR/pass" > sealed.json ||
  fail "the sealed export ended with $?"
diff <(sed '$d' one.json) <(sed '$d' sealed.json) || fail "the sealed diary exports other entries"
"$PENWICK_BIN" --import-diary sealed.cat --format json --password-fd 3 3< "$E2E_DIR/pass" < one.json ||
  fail "the import into a sealed diary ended with $?"
grep -qaF "Text of entry" sealed.cat && fail "the import into a sealed diary is in the clear"
"$PENWICK_BIN" --export-diary sealed.cat --format jrnl --password-fd 3 3< "$E2E_DIR/pass" | grep -c '^\[' |
  grep -qx 6 || fail "the sealed diary does not hold its six entries"
rm sealed.cat

"$PENWICK_BIN" --export-diary work.cat --format markdown --password-fd 3 3< "$E2E_DIR/pass" |
  grep -qF '## 1993-12-01 — Heading 1' || fail "no markdown heading"

# Bad input: the line is named, status 2, the diary as it was.
before=$(cksum < copy.cat)
set +e
err=$(printf '{"entries": [\n{"date": "2024-01-01"},\n{"date": "2024-' |
  "$PENWICK_BIN" --import-diary copy.cat --format json --password-fd 3 3< "$E2E_DIR/pass2" 2>&1)
status=$?
set -e
[ "$status" = 2 ] || fail "a truncated input gave status $status: $err"
grep -qF "line 3" <<< "$err" || fail "the message does not name the line: $err"
[ "$(cksum < copy.cat)" = "$before" ] || fail "a bad input changed the diary"

# A wrong password: status 1, nothing written.
set +e
err=$(printf 'wrong\n' | "$PENWICK_BIN" --export-diary work.cat --password-fd 0 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 1 ] && grep -qF "wrong password" <<< "$err" || fail "a wrong password gave $status: $err"

# A diary that a running copy holds.
rm copy.cat
start_penwick
step "Enter password for work.cat" Down Enter
text sesame
step Blank Enter
for mode in --export-diary --import-diary; do
  set +e
  err=$("$PENWICK_BIN" "$mode" work.cat --password-fd 3 3< "$E2E_DIR/pass" 2>&1 < /dev/null >/dev/null)
  status=$?
  set -e
  [ "$status" = 1 ] || fail "$mode on a diary in use gave status $status"
  grep -qF "Diary is in use" <<< "$err" || fail "$mode on a diary in use said: $err"
done
echo "diary transfer: ok"
