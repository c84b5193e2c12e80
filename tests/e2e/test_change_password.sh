#!/usr/bin/env bash
# --change-password in a real terminal: the three questions without echo, the diary then opened
# in the program with the new password; a sealed diary changed the same way opens with the new
# password and no longer with the old.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
mkdir -p "$E2E_DIR/work"
"$check" --make "$E2E_DIR/work/work.cat" pw 3
"$check" "$E2E_DIR/work/work.cat" > "$E2E_DIR/entries"

# run_command NAME ARGS...: the program with ARGS in a shell of its own that prints the status.
run_command() {
  local name=$1; shift
  new_server "$name"
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$E2E_DIR/work" \
    env ASAN_OPTIONS=verify_asan_link_order=0 sh -c '"$@"; echo "status $?"; sleep 60' sh "$PENWICK_BIN" "$@"
}
# change OLD NEW AGAIN: the three answers typed at the three questions.
change() {
  wait_for "Password for work.cat:"; text "$1"; keys Enter
  wait_for "New password:"; text "$2"; keys Enter
  wait_for "New password again:"; text "$3"; keys Enter
  wait_for "status "
}

run_command differ --change-password work.cat
change pw sesame sesamf
screen | grep -qF "penwick: passwords do not match" || fail "two new passwords that differ were not refused"
screen | grep -qF "status 2" || fail "differing new passwords did not end with status 2"

run_command scrambled --change-password work.cat
change pw sesame sesame
screen | grep -qF "sesame" && fail "a typed password shows on the screen"
screen | grep -qF "penwick: the password of work.cat is changed" || fail "no word that the password changed"
screen | grep -qF "status 0" || fail "--change-password did not end with status 0"
[ "$("$check" "$E2E_DIR/work/work.cat")" = "$(cat "$E2E_DIR/entries")" ] || fail "the entries changed"

# The program: the old password is refused, the new one opens the diary.
new_server program
start_penwick
wait_for "work.cat"
step "Enter password for work.cat    :" Down Enter
text pw; keys Enter
quiet
wait_for "Enter password for work.cat    :"
text sesame; step "File" Enter
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"

# Sealed: sealed under the new password, changed again, and read back with the newest.
printf 'sesame\n' > "$E2E_DIR/pw"
(cd "$E2E_DIR/work" && ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --seal work.cat --password-fd 3 3< "$E2E_DIR/pw" > /dev/null)
run_command sealed --change-password work.cat
change sesame garden garden
screen | grep -qF "status 0" || fail "--change-password of a sealed diary did not end with status 0"
[ "$(DIARYCHECK_PASSWORD=garden "$check" "$E2E_DIR/work/work.cat" | sed '1s/ sealed$//')" = "$(cat "$E2E_DIR/entries")" ] ||
  fail "the sealed diary does not read with the new password: $(DIARYCHECK_PASSWORD=garden "$check" "$E2E_DIR/work/work.cat" | head -2)"
DIARYCHECK_PASSWORD=sesame "$check" "$E2E_DIR/work/work.cat" | grep -qF "Heading" && fail "the old password still reads the sealed diary"
echo "change password: ok"
