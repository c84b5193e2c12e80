#!/usr/bin/env bash
# CPU used by penwick while it waits for a key, in tmux at 80 x 50.
# Usage: bench/idle_cpu.sh PENWICK_BINARY [SECONDS] [KEYS...]
# KEYS (tmux send-keys names, sent one by one before measuring) bring it to the screen to measure.
set -euo pipefail
bin=$(readlink -f "$1"); seconds=${2:-10}; shift 2 || shift $#
sock="pw-idle-$$"; dir=$(mktemp -d)
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'set -g status off\n' > "$dir/tmux.conf"
tmux -L "$sock" -f "$dir/tmux.conf" new-session -d -s idle -x 80 -y 50 -c "$dir" "env LANG=C.UTF-8 $bin"
sleep 1
for k in "$@"; do tmux -L "$sock" send-keys -t =idle: "$k"; sleep 0.3; done
sleep 1
pid=$(tmux -L "$sock" display -p -t =idle: '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" \
  'BEGIN { cpu = (b - a) / hz; wall = s1 - s0; printf "idle cpu: %.3f s in %.1f s = %.2f %% of one core\n", cpu, wall, 100 * cpu / wall }'
