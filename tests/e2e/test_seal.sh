#!/usr/bin/env bash
# Sealing in a real terminal: --seal asks for the password without echo and seals the diary in
# place; the program then opens the sealed diary with the same password window and lists its
# entries; --unseal refuses a wrong password, and with the right one gives back the scrambled
# file byte for byte.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" pw 3
cp "$E2E_DIR/work/work.cat" "$E2E_DIR/original.cat"
chmod 640 "$E2E_DIR/work/work.cat"

# run_command NAME ARGS...: the program with ARGS in a shell of its own that prints the status.
run_command() {
  local name=$1; shift
  new_server "$name"
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$E2E_DIR/work" \
    env ASAN_OPTIONS=verify_asan_link_order=0 sh -c '"$@"; echo "status $?"; sleep 60' sh "$PENWICK_BIN" "$@"
}

run_command seal --seal work.cat
wait_for "Password for work.cat:"
text pw; keys Enter
wait_for "status "
screen | grep -qxF "Password for work.cat:" || fail "the prompt line shows more than the prompt"
screen | grep -qF "penwick: work.cat is sealed" || fail "no word that the diary is sealed"
screen | grep -qF "status 0" || fail "--seal did not end with status 0"
[ "$(DIARYCHECK_PASSWORD=pw "$check" "$E2E_DIR/work/work.cat" | head -1)" = "records 4 sealed" ] ||
  fail "the diary is not sealed: $("$check" "$E2E_DIR/work/work.cat" | head -1)"
[ "$(stat -c %a "$E2E_DIR/work/work.cat")" = 640 ] || fail "sealing changed the diary's mode"
grep -qF "Heading 1" "$E2E_DIR/work/work.cat" && fail "a heading is in the sealed file in the clear"

new_server program
start_penwick
wait_for "work.cat"
step "Enter password for work.cat    :" Down Enter
text wrong; keys Enter
quiet
wait_for "Enter password for work.cat    :"
text pw; step "File" Enter
step "Open" Enter
text O; step " 3   12/03/93  Heading 3" Enter
step "Text of entry 3 with some words" Enter
keys Escape; quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after the sealed session"

run_command wrong --unseal work.cat
wait_for "Password for work.cat:"
text nope; keys Enter
wait_for "status "
screen | grep -qF "penwick: wrong password for work.cat" || fail "a wrong password was not refused"
screen | grep -qF "status 1" || fail "a wrong password did not end with status 1"

run_command unseal --unseal work.cat
wait_for "Password for work.cat:"
text pw; keys Enter
wait_for "status 0"
screen | grep -qF "penwick: work.cat is unsealed" || fail "no word that the diary is unsealed"
cmp -s "$E2E_DIR/work/work.cat" "$E2E_DIR/original.cat" || fail "unsealing did not give the original bytes back"
ls -A "$E2E_DIR/work" | grep -v '^work\.cat$' && fail "a scratch file was left behind"
echo "seal and unseal: ok"
