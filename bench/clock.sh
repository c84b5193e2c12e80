#!/usr/bin/env bash
# Terminal bytes a second that the on-screen clock costs where nothing else happens: on the
# menu bar once the clock runs, and in the editor with an entry open and nothing typed, in tmux
# at 80 x 50, in the 16-colour form (PENWICK_COLOURS=terminal), in 256 colours (tmux's own
# description) and with direct colour offered (COLORTERM=truecolor). Every byte written over
# the stretch counts. Prints the rows of bench/run_all.sh ("ROW ..."), and the bytes by kind on
# standard error; PENWICK_BENCH_KEEP=DIR keeps the recordings there. PENWICK_BENCH_BEFORE=BINARY
# measures that build of Penwick too, in the same run, and gives its figures in the rows as
# "before".
# Usage: bench/clock.sh PENWICK_BINARY DIARY_MAKER [SECONDS]   (default: 20 seconds a state)
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
seconds=${3:-20}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/penwick-clock-XXXXXX)
sock="pw-clock-$$"
printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n' > "$work/tmux.conf"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/d"
"$maker" make "$work/d/work.cat" 3 600

start() { tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s s -x 80 -y 50 -c "$work/d" "$@"; }
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; sleep 0.2; }
screen() { tmux -L "$sock" capture-pane -p -t =s: 2>/dev/null || true; }
send() { tmux -L "$sock" send-keys -t =s: "$@"; }
wait_for() {
  local until=$(( $(date +%s) + 60 ))
  while ! screen | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$until" ] || { echo "clock.sh: the screen never showed: $1" >&2; screen >&2; exit 1; }
    sleep 0.05
  done
}
quiet() {  # until two captures half a second apart agree, the clock aside
  local a b
  for _ in $(seq 60); do
    a=$(screen | cut -c1-58); sleep 0.5; b=$(screen | cut -c1-58)
    [ "$a" = "$b" ] && return 0
  done
}
step() { local want=$1; shift; quiet; send "$@"; wait_for "$want"; }
# per_second NAME: bytes a second written over the stretch
per_second() {
  local t0 t1
  : > "$work/bytes"
  t0=$(date +%s.%N)
  tmux -L "$sock" pipe-pane -o -t =s: "cat >> $work/bytes"
  sleep "$seconds"
  tmux -L "$sock" pipe-pane -t =s:
  t1=$(date +%s.%N)
  sleep 0.2
  echo "  $1: $(python3 "$here/termbytes.py" --kinds "$work/bytes" 1) over $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s" >&2
  [ -z "${PENWICK_BENCH_KEEP:-}" ] || cp "$work/bytes" "$PENWICK_BENCH_KEEP/clock-$1.bytes"
  awk -v n="$(wc -c < "$work/bytes")" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", n / (b - a) }'
}
row() {  # row STATE FORM VALUE GOAL [BEFORE]
  local met was=""
  met=$(awk -v v="$3" -v g="$4" 'BEGIN { print (v <= g) ? "yes" : "NO" }')
  [ -z "${5:-}" ] || was=" (before: $5)"
  echo "ROW Terminal bytes a second of the clock, $1, $2$was|$3|-|-|-|-|<= $4|$met"
}

# measure BINARY FORM...: "BAR EDITOR", bytes a second of that build in the two states
measure() {
  local binary=$1 tag=$2; shift 2
  start env -u LC_ALL -u COLORTERM -u PENWICK_COLOURS LANG=C.UTF-8 "$@" "$binary"
  wait_for " SELECT DIARY "
  step "Enter password" Down Enter
  send -l pw; step "File" Enter
  # The File list starts the clock; back on the bar it runs on.
  step "Entry" Enter
  send Escape
  quiet
  local bar editor
  bar=$(per_second "bar-$tag")
  send -l F; step "Open" Enter
  send -l O; step "Select Entry" Enter
  step "Press Escape to exit edit mode" Enter
  quiet
  editor=$(per_second "editor-$tag")
  stop
  echo "$bar $editor"
}

before=$(readlink -f "${PENWICK_BENCH_BEFORE:-}" 2>/dev/null || true)
for form in 16 256 direct; do
  case $form in
    16) env=(PENWICK_COLOURS=terminal); name="16 colours"; goal=12 ;;
    256) env=(); name="256 colours"; goal=20 ;;
    direct) env=(COLORTERM=truecolor); name="direct colour"; goal=20 ;;
  esac
  was_bar="" was_editor=""
  [ -z "$before" ] || read -r was_bar was_editor <<< "$(measure "$before" "before-$form" "${env[@]}")"
  read -r bar editor <<< "$(measure "$penwick" "$form" "${env[@]}")"
  row "menu bar" "$name" "$bar" "$goal" "$was_bar"
  row "an entry open in the editor, nothing typed" "$name" "$editor" "$goal" "$was_editor"
done
