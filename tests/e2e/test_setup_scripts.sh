#!/usr/bin/env bash
# The set-up scripts beside other work. scripts/deps.sh, as root with packages missing, waits
# while another process holds the package manager's lock (saying so once), and gives up with
# apt-get's own status when the wait is over. scripts/run.sh, on a terminal, shows nothing typed
# while it builds, hands none of it to the program, passes its arguments on and leaves the
# terminal's modes as they were, also after Ctrl+C; piped input reaches the program untouched.
# apt-get, the build and the program are stand-ins on PATH and in a copy of the scripts.
source "$(dirname "$0")/lib.sh"
top=$(cd "$(dirname "$0")/../.." && pwd)
d="$E2E_DIR/setup"
mkdir -p "$d/bin"

# apt-get as it behaves while another process holds the lock: status 100 at once.
cat > "$d/bin/apt-get" <<EOF
#!/bin/sh
if ! flock -n "$d/lock" true; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi
echo "\$1" >> "$d/calls"
EOF
printf '#!/bin/sh\necho 0\n' > "$d/bin/id"           # root
printf '#!/bin/sh\nexit 1\n' > "$d/bin/dpkg-query"   # nothing installed
chmod +x "$d/bin/"*

# The lock held for 4 seconds: one line said, then update and install once the lock is free.
flock "$d/lock" sleep 4 &
holder=$!
sleep 0.5
started=$SECONDS
PATH="$d/bin:$PATH" bash "$top/scripts/deps.sh" test 2> "$d/err" || fail "deps.sh ended with $? while waiting: $(cat "$d/err")"
kill -0 "$holder" 2> /dev/null && fail "deps.sh went on while the lock was held"
[ $((SECONDS - started)) -ge 3 ] || fail "deps.sh did not wait for the lock"
[ "$(grep -c "waiting for it (up to 10 minutes)" "$d/err")" = 1 ] || fail "deps.sh said: $(cat "$d/err")"
[ "$(grep -c . "$d/err")" = 1 ] || fail "deps.sh said more than the one line: $(cat "$d/err")"
[ "$(cat "$d/calls")" = $'update\ninstall' ] || fail "apt-get was run as: $(cat "$d/calls")"
wait "$holder"

# Held longer than the wait: apt-get's own words and status.
rm -f "$d/calls"
flock "$d/lock" sleep 30 &
holder=$!
sleep 0.5
status=0
PATH="$d/bin:$PATH" PENWICK_LOCK_WAIT=3 bash "$top/scripts/deps.sh" test 2> "$d/err" || status=$?
kill "$holder"
[ "$status" = 100 ] || fail "deps.sh gave up with status $status"
grep -qF "E: Could not get lock /var/lib/dpkg/lock-frontend" "$d/err" || fail "apt-get's message is lost: $(cat "$d/err")"
[ "$(grep -c "waiting for it" "$d/err")" = 1 ] || fail "the wait was said more than once: $(cat "$d/err")"
[ ! -e "$d/calls" ] || fail "apt-get ran while the lock was held"

# A copy of the checkout's run.sh, with a build that takes 3 seconds and a program that reads a
# line (1 s at most) and says what it got.
mkdir -p "$d/top/scripts" "$d/top/build/release/src" "$d/diaries"
cp "$top/scripts/run.sh" "$d/top/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$d/top/scripts/deps.sh"
printf '#!/bin/sh\n[ "$1" = --build ] && sleep 3\nexit 0\n' > "$d/bin/cmake"
cat > "$d/top/build/release/src/penwick" <<'EOF'
#!/bin/bash
line=
read -r -t 1 line || true
echo "program read: [$line] args: [$*] in: [$(basename "$PWD")]"
EOF
chmod +x "$d/bin/cmake" "$d/top/build/release/src/penwick"

run_in_pane() {  # run_in_pane NAME ARGS...: run.sh in a tmux pane, from the diary folder
  new_server "$1"
  shift
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 24 -c "$d/diaries" \
    env PATH="$d/bin:$PATH" D="$d" bash --norc -c \
    'trap : INT; stty -g > "$D/before"; bash "$D/top/scripts/run.sh" "$@"; s=$?; stty -g > "$D/after"; echo "status $s"; sleep 30' \
    run "$@"
}

run_in_pane typed one "two words"
wait_for "penwick: building in"
text "secret"; keys Enter
wait_for "status 0" 80
screen | grep -qF secret && fail "what was typed while building was shown"
screen | grep -qF "program read: [] args: [one two words] in: [diaries]" || fail "the program got the typed keys or lost its arguments"
cmp -s "$d/before" "$d/after" || fail "run.sh left the terminal's modes changed: $(cat "$d/before") / $(cat "$d/after")"
tmux -L "$E2E_SOCKET" kill-server

run_in_pane interrupted
wait_for "penwick: building in"
keys C-c
wait_for "status 130"
cmp -s "$d/before" "$d/after" || fail "Ctrl+C while building left the terminal's modes changed"
tmux -L "$E2E_SOCKET" kill-server

# Input that is not a terminal reaches the program.
out=$(cd "$d/diaries" && echo "piped line" | PATH="$d/bin:$PATH" bash "$d/top/scripts/run.sh" 2> /dev/null)
[ "$out" = "program read: [piped line] args: [] in: [diaries]" ] || fail "piped input: $out"
echo "setup scripts: ok"
