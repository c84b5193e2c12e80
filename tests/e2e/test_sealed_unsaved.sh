#!/usr/bin/env bash
# A sealed diary's unsaved text outlives the diary's closing: an entry typed in a sealed diary,
# carried to the diary list by Active Diary (the diary is closed, its key wiped), then the
# program ended by SIGTERM. The entry is kept as a new one-entry sealed diary beside the diary,
# that opens with the diary's password, mode 0600; its text is in no file in the clear.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w"
"$check" --make "$w/work.cat" pw 1
"$PENWICK_BIN" --seal "$w/work.cat" --password-fd 3 3<<<pw > /dev/null || fail "--seal failed"
cp "$w/work.cat" "$E2E_DIR/work.before"

new_server carried
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$w" \
  "env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 '$PENWICK_BIN' 2> '$E2E_DIR/stderr'; echo \$? > '$E2E_DIR/status'; sleep 60"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "File" Enter
quiet; text F; quiet; keys Enter; quiet; text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces):" Enter
text "kept"; step "Press Escape to exit edit mode" Enter
text "words from the sealed diary"; quiet; keys Escape
quiet; text E; quiet; keys Enter; quiet; text A; step "SELECT DIARY" Enter
pid=$(pgrep -P "$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_pid}')" -f "$PENWICK_BIN")
kill -TERM "$pid"
for _ in $(seq 100); do [ -s "$E2E_DIR/status" ] && break; sleep 0.1; done
[ "$(cat "$E2E_DIR/status")" = 143 ] || fail "SIGTERM: status $(cat "$E2E_DIR/status")"
kept=$(ls "$w"/penwick-unsaved-*.cat 2>/dev/null || true)
[ "$(echo "$kept" | grep -c .)" = 1 ] || fail "kept files: '$(ls "$w")'"
grep -qxF "Unsaved entry kept in $kept, a sealed diary that opens with the diary's password" "$E2E_DIR/stderr" ||
  fail "stderr: $(cat "$E2E_DIR/stderr")"
[ "$(stat -c %a "$kept")" = 600 ] || fail "the kept diary is $(stat -c %a "$kept")"
out=$(DIARYCHECK_PASSWORD=pw "$check" "$kept")
[ "$(echo "$out" | head -1)" = "records 2 sealed" ] || fail "the kept diary: $out"
echo "$out" | sed -n 2p | grep -qF "made for a test" || fail "the kept diary's header: $out"
echo "$out" | sed -n 3p | grep -qE $'\t\\(recovered\\) *\twords from the sealed diary$' || fail "the kept entry: $out"
grep -rlaF "words from the sealed" "$w" && fail "the text is in a file in the clear"
cmp -s "$w/work.cat" "$E2E_DIR/work.before" || fail "the diary changed"
[ "$(ls "$w" | wc -l)" = 2 ] || fail "files left: $(ls "$w")"
echo "a sealed diary's entry carried by Active Diary and ended by SIGTERM: kept sealed, 0600"
