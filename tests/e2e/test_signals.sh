#!/usr/bin/env bash
# What happens to the terminal happens to the program, in a real terminal:
# - the window closes (tmux kill-session) while an entry is being written: the program ends
#   with 129, quietly, and the entry is kept in a private recovery file, lines joined;
# - a stop from outside (SIGTSTP) gives the shell its screen and modes back (bracketed paste and
#   mouse reports off), and fg (SIGCONT) takes them again and redraws everything; Ctrl+Z typed
#   inside stays a key;
# - a signal the program has no use for (SIGUSR1) ends it like SIGTERM: terminal restored,
#   unsaved entry kept;
# - a crash (SIGSEGV, SIGABRT) while the entry is typed: terminal restored, the entry kept by
#   the crash handler itself, the process ended by the signal.
# A wrapper in the pane starts the program, outlives the terminal, and writes the program's
# exit status and standard error to files.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w"
"$check" --make "$w/work.cat" pw 1
cp "$w/work.cat" "$E2E_DIR/work.before"
cat > "$E2E_DIR/wrap.sh" <<'WRAP'
d=$1; shift
mkdir -p "$d"
stty -a > "$d/before"
echo "the shell before penwick"
"$@" <&0 2> "$d/stderr" &
pid=$!
echo $pid > "$d/pid"
trap '' HUP
while :; do wait $pid; s=$?; kill -0 $pid 2>/dev/null || break; done
echo $s > "$d/status"
stty -a > "$d/after" 2>/dev/null
sleep 60
WRAP

# run_case NAME: a tmux server of its own, the program in the wrapper, the diary open.
run_case() {
  d="$E2E_DIR/$1"
  rm -f "$w"/penwick-unsaved-*
  cp "$E2E_DIR/work.before" "$w/work.cat"
  new_server "$1"
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$w" \
    "bash '$E2E_DIR/wrap.sh' '$d' env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 '$PENWICK_BIN'"
  wait_for "SELECT DIARY"
  step "Enter password for work.cat" Down Enter
  text pw; step "Blank" Enter
  pid=$(cat "$d/pid")
  pane_tty=$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_tty}')
}
# An entry of two lines, still in the edit box.
write_unsaved() {
  step "Entry" Enter
  text C; step "Enter the entry date:" Enter
  step "Enter Heading(10 spaces):" Enter
  text "kept"; step "Press Escape to exit edit mode" Enter
  text "typed before the end"; quiet; keys Enter; text "second  line"; quiet
}
wait_status() {
  for _ in $(seq 100); do [ -s "$d/status" ] && break; sleep 0.1; done
  [ -s "$d/status" ] || fail "$1: the program did not end"
  cat "$d/status"
}
# expect_kept NAME: stderr names one recovery file beside the diary, private, with the entry.
expect_kept() {
  local files
  files=$(ls "$w"/penwick-unsaved-*.txt 2>/dev/null || true)
  [ "$(echo "$files" | grep -c .)" = 1 ] || fail "$1: recovery files: '$files'"
  grep -qxF "Unsaved entry kept in $files" "$d/stderr" || fail "$1: stderr: $(cat "$d/stderr")"
  cmp -s "$files" <(printf 'typed before the end second line\r\n') || fail "$1: kept $(od -c "$files")"
  [ "$(stat -c %a "$files")" = 600 ] || fail "$1: the recovery file is $(stat -c %a "$files")"
  grep -qiE "terminate|abort" "$d/stderr" && fail "$1: stderr: $(cat "$d/stderr")"
  cmp -s "$w/work.cat" "$E2E_DIR/work.before" || fail "$1: the diary changed"
}
stopped() { [ "$(awk '{print $3}' "/proc/$pid/stat")" = T ]; }

# The window closes.
run_case closed
write_unsaved
tmux -L "$E2E_SOCKET" kill-session -t =main:
status=$(wait_status closed)
[ "$status" = 129 ] || fail "closed terminal: status $status, stderr: $(cat "$d/stderr")"
expect_kept "closed terminal"

# Stopped from outside and continued, as a shell's job: the stop is kept only in a process group
# that a shell controls, so the program runs under an interactive shell, and fg continues it.
d="$E2E_DIR/stop"; mkdir -p "$d"
new_server stop
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$w" \
  "env -i PATH=/usr/bin:/bin HOME='$E2E_DIR' TERM=tmux-256color PS1='$ ' bash --norc --noprofile --noediting -i"
wait_for '$'
pane_tty=$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_tty}')
text "stty -a > '$d/before'; echo the shell before penwick; LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 '$PENWICK_BIN' 2> '$d/stderr'"
keys Enter
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "Blank" Enter
# The shell's child: other tests may run the same program at the same time.
pid=$(pgrep -P "$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_pid}')" -f "$PENWICK_BIN")
tmux -L "$E2E_SOCKET" pipe-pane -t =main: -o "cat >> '$d/out'"
paste_mode() { grep -aoE $'\e\\[\\?2004[hl]' "$d/out" | tail -n 1; }
kill -TSTP "$pid"
wait_for "Stopped"
for _ in $(seq 50); do stopped && break; sleep 0.1; done
stopped || fail "SIGTSTP did not stop the program"
screen | grep -qF "the shell before penwick" || fail "stopped, the shell's screen is not back"
mouse_flag() { tmux -L "$E2E_SOCKET" display -p -t =main: '#{mouse_standard_flag}'; }
[ "$(mouse_flag)" = 0 ] || fail "stopped, the terminal still sends mouse reports"
[ "$(paste_mode)" = $'\e[?2004l' ] || fail "stopped, bracketed paste is still on"
modes=$(stty -a -F "$pane_tty")
[[ "$modes" == *" icanon "* && "$modes" == *" echo "* ]] || fail "stopped, the terminal is still raw: $modes"
text fg; keys Enter
wait_for "File  Edit  Text  Print  Blank"
screen | grep -qF "the shell before penwick" && fail "continued, the shell's screen shows through"
stopped && fail "fg did not continue the program"
[ "$(mouse_flag)" = 1 ] || fail "continued, mouse reports are not asked for again"
[ "$(paste_mode)" = $'\e[?2004h' ] || fail "continued, bracketed paste is not asked for again"
modes=$(stty -a -F "$pane_tty")
[[ "$modes" == *" -icanon "* && "$modes" == *" -echo "* ]] || fail "continued, the terminal is not raw: $modes"
quiet; keys C-z; quiet
stopped && fail "Ctrl+Z typed inside stopped the program"
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
wait_for '$ '
quiet; text "echo \$? > '$d/status'; stty -a > '$d/after'"; keys Enter
status=$(wait_status stop)
[ "$status" = 0 ] || fail "after a stop and fg: status $status"
for _ in $(seq 50); do [ -s "$d/after" ] && break; sleep 0.1; done
diff "$d/before" "$d/after" > /dev/null || fail "stop: terminal settings changed: $(diff "$d/before" "$d/after")"

# A signal the program does not otherwise use.
run_case usr1
write_unsaved
kill -USR1 "$pid"
status=$(wait_status usr1)
[ "$status" = 138 ] || fail "SIGUSR1: status $status"
expect_kept SIGUSR1
diff "$d/before" "$d/after" > /dev/null || fail "SIGUSR1: terminal settings changed: $(diff "$d/before" "$d/after")"
wait_for "the shell before penwick"
# A crash of the program itself, while the entry is typed: the terminal back, the entry kept by
# the crash handler from the lines made ready for it, and the process dies of the signal.
for crash in SEGV ABRT; do
  run_case "crash-$crash"
  write_unsaved
  kill -"$crash" "$pid"
  status=$(wait_status "SIG$crash")
  [ "$status" = $((128 + $(kill -l "$crash"))) ] || fail "SIG$crash: status $status"
  expect_kept "SIG$crash"
  diff "$d/before" "$d/after" > /dev/null || fail "SIG$crash: terminal settings changed: $(diff "$d/before" "$d/after")"
done
echo "closed terminal, stop and continue, SIGUSR1, SIGSEGV, SIGABRT: terminal and entry kept"
