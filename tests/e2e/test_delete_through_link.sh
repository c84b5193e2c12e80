#!/usr/bin/env bash
# Deleting entries from a diary reached through a symbolic link, in a real terminal: an older
# one (the diary copied to a scratch file that replaces the file behind the link), then the
# newest (the file cut back in place). The link stays a link, the file it points to loses the
# entries, and keeps its mode, owner and group.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w" "$E2E_DIR/store"
"$check" --make "$E2E_DIR/store/real.cat" pw 3
chmod 640 "$E2E_DIR/store/real.cat"
# Another user's diary, as root can meet it; as anyone else, the file stays one's own.
[ "$(id -u)" = 0 ] && chown 1234:5678 "$E2E_DIR/store/real.cat"
owner=$(stat -c %u:%g "$E2E_DIR/store/real.cat")
ln -s "$E2E_DIR/store/real.cat" "$w/work.cat"

start_penwick
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "Blank" Enter
text E; quiet; keys Enter
text D; step "Select Entry" Enter
quiet; keys Down; quiet; keys Enter  # the second line: entry 2 of 3
quiet; text E; quiet; keys Enter
text D; step "Select Entry" Enter
quiet; keys Enter  # the top line: the newest entry
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"

[ -L "$w/work.cat" ] || fail "the link was replaced by a file"
got=$("$check" "$E2E_DIR/store/real.cat")
[ "$(sed -n 1p <<< "$got")" = "records 2" ] || fail "the diary behind the link: $got"
[ "$(sed -n 3p <<< "$got" | cut -f2)" = "Heading 1           " ] || fail "not the entry left: $got"
[ "$(stat -c %a "$E2E_DIR/store/real.cat")" = 640 ] || fail "mode $(stat -c %a "$E2E_DIR/store/real.cat")"
[ "$(stat -c %u:%g "$E2E_DIR/store/real.cat")" = "$owner" ] || fail "owner $(stat -c %u:%g "$E2E_DIR/store/real.cat")"
[ "$(ls -A "$E2E_DIR/store")" = real.cat ] || fail "left beside the diary: $(ls -A "$E2E_DIR/store")"
[ "$(ls -A "$w")" = work.cat ] || fail "left in the work directory: $(ls -A "$w")"
echo "deletion through a link: the link stays, the diary keeps mode $(stat -c %a "$E2E_DIR/store/real.cat") and owner $owner"
