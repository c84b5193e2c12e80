#!/usr/bin/env bash
# Wake-ups per second of penwick in each idle state, beside nano waiting in its editor: the
# voluntary context switches of the process (from /proc) over a quiet stretch, in tmux at 80 x 50.
# Usage: bench/wakeups.sh PENWICK_BINARY [SECONDS]
# Prints one line per state: MEASURE|PENWICK|REFERENCE|RATIO|GOAL|MET (run_all.sh's table rows).
set -euo pipefail
bin=$(readlink -f "$1"); seconds=${2:-10}
for tool in tmux nano; do
  command -v "$tool" >/dev/null || { echo "wakeups.sh needs $tool" >&2; exit 1; }
done
sock="pw-wake-$$"; dir=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'set -g status off\nset -g escape-time 0\n' > "$dir/tmux.conf"
mkdir -p "$dir/work"

start() { tmux -L "$sock" -f "$dir/tmux.conf" new-session -d -s w -x 80 -y 50 -c "$dir/work" "$@"; }
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; sleep 0.2; }
screen() { tmux -L "$sock" capture-pane -p -t =w: 2>/dev/null || true; }
send() { tmux -L "$sock" send-keys -t =w: "$@"; sleep 0.4; }
wait_for() {
  for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "wakeups.sh: the screen never showed: $1" >&2; screen >&2; exit 1
}
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }
per_second() {  # wake-ups a second of the pane's process over the quiet stretch
  local pid a b s0 s1
  pid=$(tmux -L "$sock" display -p -t =w: '#{pane_pid}')
  sleep 1.5  # window animations and the last key's frame
  a=$(switches "$pid"); s0=$(date +%s.%N)
  sleep "$seconds"
  b=$(switches "$pid"); s1=$(date +%s.%N)
  awk -v a="$a" -v b="$b" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.2f", (b - a) / (s1 - s0) }'
}

start env TERM=screen nano --ignorercfiles "$dir/work/notes.txt"; wait_for "GNU nano"
nano=$(per_second); stop

start env -u LC_ALL LANG=C.UTF-8 "$bin"
wait_for "SELECT DIARY"
list_start=$(per_second)
send Enter; wait_for "Enter name for catalog"
send -l idle; send Enter; send -l pw; send Enter; send -l pw; send Enter; send -l quiet; send Enter
wait_for "Blank"
bar_first=$(per_second)
send Enter; wait_for "Entry"  # the File list: the clock has started
send Escape
bar_clock=$(per_second)
send E; send Enter; send A; send Enter  # Active Diary: the list again, the clock running
wait_for "SELECT DIARY"
list_again=$(per_second)
send Down; send Enter; wait_for "Enter password"; send -l pw; send Enter; wait_for "Blank"
send F; send Right; send Right; send Right; send Right; send Enter  # Blank: the lock screen
lock=$(per_second)
send -l pw; send Enter; wait_for "Blank"
tmux -L "$sock" resize-window -t =w: -x 80 -y 19
wait_for "at least 80 x 20"
small=$(per_second)
stop

row() {  # row STATE VALUE GOAL
  awk -v m="Wake-ups per second, $1" -v v="$2" -v r="$nano" -v g="$3" 'BEGIN {
    ratio = r > 0 ? sprintf("%.2f", v / r) : "-"
    met = (g == "0" ? v == 0 : v <= g + 0) ? "yes" : "NO"
    printf "%s|%s|%s|%s|%s|%s\n", m, v, r, ratio, (g == "0" ? "0" : "<= " g), met
  }'
}
row "diary list at start" "$list_start" 0
row "menu bar before the first choice" "$bar_first" 0
row "menu bar, clock running" "$bar_clock" 1.05
row "diary list again, clock running" "$list_again" 1.05
row "lock screen" "$lock" 0
row "terminal too small" "$small" 0
