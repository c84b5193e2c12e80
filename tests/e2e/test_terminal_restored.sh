#!/usr/bin/env bash
# Every way out gives the terminal back as it was: stty settings before the start and after
# the end must agree, mouse reports and bracketed paste must be off, tab stops every 8 columns
# again, and the exit status must tell how the program ended.
source "$(dirname "$0")/lib.sh"

# run_case NAME EXPECTED_STATUS ACTION...: starts the program under a shell that records the
# terminal settings around it, performs ACTION (a function), and compares.
run_case() {
  local name=$1 expected=$2; shift 2
  local d="$E2E_DIR/$name"; mkdir -p "$d"
  # A tmux server of its own for every case: a server that is still shutting down can refuse.
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  new_server "$name"
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$E2E_DIR/work" \
    "stty -a > '$d/before'; env -u LC_ALL LANG=C.UTF-8 ${CASE_ENV:-} '$PENWICK_BIN'; echo \$? > '$d/status'; printf '\\tafter-a-tab\\n'; stty -a > '$d/after'; sleep 30"
  tmux -L "$E2E_SOCKET" pipe-pane -t =main: -o "cat >> '$d/out'"
  wait_for "Penwick"
  quiet
  [ "$(mouse_flags)" = 11 ] || fail "$name: mouse reports were not asked for"
  "$@"
  for _ in $(seq 100); do [ -s "$d/after" ] && break; sleep 0.1; done
  [ -s "$d/after" ] || fail "$name: the program did not end"
  diff "$d/before" "$d/after" >/dev/null || fail "$name: terminal settings changed: $(diff "$d/before" "$d/after")"
  [ "$(cat "$d/status")" = "$expected" ] || fail "$name: exit status $(cat "$d/status"), expected $expected"
  [ "$(mouse_flags)" = 00 ] || fail "$name: mouse reports still on after the end"
  screen | grep -qx '        after-a-tab' || fail "$name: a tab after the end does not stop at column 9: $(screen)"
  # tmux keeps no flag of it to show: the last word the program said of bracketed paste.
  [ "$(grep -aoE $'\e\\[\\?2004[hl]' "$d/out" | tail -n 1)" = $'\e[?2004l' ] ||
    fail "$name: bracketed paste still on after the end"
}
mouse_flags() { tmux -L "$E2E_SOCKET" display -p -t =main: '#{mouse_standard_flag}#{mouse_sgr_flag}'; }

# The copy in this test's own pane: other tests run copies of the same binary beside it.
program_pid() {
  pgrep -n -P "$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_pid}')" -f "^$PENWICK_BIN\$"
}

escape_in_list() { keys Escape; }
send_term() { kill -TERM "$(program_pid)"; }
send_hup() { kill -HUP "$(program_pid)"; }
open_diary() { step "Enter password for work.cat" Down Enter; text "$1"; quiet; keys Enter; }
exit_from_menu() {
  open_diary pw
  wait_for Blank; quiet; keys Enter; quiet; text E; quiet; keys Enter
}
three_wrong_passwords() {
  open_diary wrong1; quiet; text wrong2; quiet; keys Enter; quiet; text wrong3; quiet; keys Enter
}
break_at_a_prompt() { step "Enter name for catalog" Enter; keys C-c; }
fatal_error() {
  step "Enter name for catalog" Enter
  text "no-such-folder/diary"; quiet; keys Enter; quiet; keys Enter; quiet; keys Enter
}
# After the end the shell shows what the program printed once the terminal was restored.
shows() { wait_for "$1"; }

mkdir -p "$E2E_DIR/work"
"$(dirname "$PENWICK_BIN")/../tests/diarycheck" --make "$E2E_DIR/work/work.cat" pw 1
run_case escape 0 escape_in_list
run_case exit 0 exit_from_menu
run_case wrong-passwords 1 three_wrong_passwords
run_case break 130 break_at_a_prompt
shows "*Break*"
run_case fatal 1 fatal_error
shows "Path not found in module PENWICK1 at address Open:"
run_case sigterm 143 send_term
run_case sighup 129 send_hup
echo "terminal restored after every way out"

