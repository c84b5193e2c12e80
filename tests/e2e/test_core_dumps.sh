#!/usr/bin/env bash
# No secret in a crash dump: under "ulimit -c unlimited", a SIGSEGV while an entry of a sealed
# diary is being edited leaves no core file in the diary's folder; the running program's core
# limit is 0; no file holds the password or the entry's text in the clear, and the crash says
# that the unsaved entry could not be kept. A control process
# crashed the same way in the same folder shows whether this system writes core files there.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w"
password="Quill-7731-secret"
"$check" --make "$w/work.cat" "$password" 2
"$PENWICK_BIN" --seal "$w/work.cat" --password-fd 3 3<<<"$password" > /dev/null ||
  fail "--seal did not seal the test diary"

# The sanitizers would keep cores away themselves; they are told to leave that to the program.
new_server crash
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$w" \
  "ulimit -c unlimited; exec env -u LC_ALL LANG=C.UTF-8 HOME='$E2E_DIR' ASAN_OPTIONS=verify_asan_link_order=0:disable_coredump=0:handle_segv=0:handle_abort=0 '$PENWICK_BIN' 2>'$E2E_DIR/stderr'"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text "$password"; step "File" Enter
quiet; text F; quiet; keys Enter; quiet; text O; step "Select Entry" Enter
step "Text of entry 2 with some words" Enter
# Words typed into it: an unsaved entry that holds the sealed diary's text.
quiet; text F; quiet; keys Enter; quiet; text C; step "Press Escape to exit edit mode" Enter
text " Typed-unsealed-words"; wait_for "Typed-unsealed-words"
pid=$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_pid}')
limit=$(awk '/^Max core file size/ {print $5, $6}' "/proc/$pid/limits")
[ "$limit" = "0 0" ] || fail "the core limit of the running program is '$limit', not 0"
kill -SEGV "$pid"
# A loaded machine may take seconds to end a sanitized process: wait up to 60 s.
for _ in $(seq 600); do pane_dead && break; sleep 0.1; done
dead=$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_dead_signal}')
[ "$dead" = 11 ] || fail "SIGSEGV: the program ended by signal '$dead'"
sleep 1
cores=$(find "$w" -maxdepth 1 -name 'core*' | wc -l)
[ "$cores" = 0 ] || fail "a crash left a core file: $(ls "$w")"
grep -rlaF "$password" "$w" && fail "a file holds the password"
grep -rlaF "Text of entry 2" "$w" && fail "a file holds the entry's text in the clear"
grep -rlaF "Typed-unsealed-words" "$E2E_DIR" --exclude=stderr && fail "a file holds the typed words in the clear"
[ "$(cat "$E2E_DIR/stderr")" = "Unsaved entry could not be kept" ] ||
  fail "the crash with a sealed entry said: $(cat "$E2E_DIR/stderr")"

# The control: a process that is allowed to dump, crashed the same way in the same folder.
if (ulimit -c unlimited) 2>/dev/null; then
  (cd "$w" && ulimit -c unlimited && exec sleep 30) &
  control=$!
  sleep 0.3
  kill -SEGV "$control" 2>/dev/null || true
  wait "$control" 2>/dev/null || true
  sleep 1
  if [ -n "$(find "$w" -maxdepth 1 -name 'core*')" ]; then
    echo "control: this system writes core files into the folder (core_pattern $(cat /proc/sys/kernel/core_pattern))"
  else
    echo "control: this system writes no core files there (core_pattern $(cat /proc/sys/kernel/core_pattern)); the limit and the files were checked"
  fi
else
  echo "control: the core limit cannot be raised here; the program's own limit and the files were checked"
fi
echo "SIGSEGV with a sealed entry being edited: core limit 0, no core file, no secret in any file, told it was not kept"
