#!/usr/bin/env bash
# Terminal bytes per key while the cursor walks Down from the first to the last line of a long
# entry in the edit box, and then Up, on terminals shorter than the screen, where the band of
# rows follows the cursor; each direction on its own, beside nano walking a file of the same 38
# lines at the same size the same way. Penwick in the 16-colour form (PENWICK_COLOURS=terminal)
# and with direct colour offered (COLORTERM=truecolor). Prints the rows of bench/run_all.sh
# ("ROW ..."), and the bytes of each walk by kind on standard error; PENWICK_BENCH_KEEP=DIR
# keeps the recordings there. PENWICK_BENCH_BEFORE=BINARY measures that build of Penwick too,
# in the same run, and gives its figures in the rows as "before".
# Usage: bench/scrolling.sh PENWICK_BINARY DIARY_MAKER [HEIGHTS]   (default heights: 24 36 49)
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
read -r -a heights <<< "${3:-24 36 49}"
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/penwick-scrolling-XXXXXX)
sock="pw-scrolling-$$"
printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n' > "$work/tmux.conf"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/d"
# Entries of 2,600 characters: 38 lines of the edit box; the cursor walks from the first to
# the last.
"$maker" make "$work/d/work.cat" 3 2600
walk=37

start() { local h=$1; shift; tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s s -x 80 -y "$h" -c "$work/d" "$@"; }
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; sleep 0.2; }
screen() { tmux -L "$sock" capture-pane -p -t =s: 2>/dev/null || true; }
send() { tmux -L "$sock" send-keys -t =s: "$@"; }
wait_for() {
  local until=$(( $(date +%s) + 60 ))
  while ! screen | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$until" ] || { echo "scrolling.sh: the screen never showed: $1" >&2; screen >&2; exit 1; }
    sleep 0.05
  done
}
quiet() {
  local a b
  for _ in $(seq 60); do
    a=$(screen | cut -c1-58); sleep 0.3; b=$(screen | cut -c1-58)
    [ "$a" = "$b" ] && return 0
  done
}
step() { local want=$1; shift; quiet; send "$@"; wait_for "$want"; }
# walk_bytes NAME: "ALL LESS_CLOCK" bytes per key of each walk, Down then Up, on one line
# ("DOWN_ALL DOWN_LESS UP_ALL UP_LESS"); the bytes by kind go to standard error, and the
# recordings stay in PENWICK_BENCH_KEEP when it names a folder.
walk_bytes() {
  local key out=()
  for key in Down Up; do
    : > "$work/bytes"
    tmux -L "$sock" pipe-pane -o -t =s: "cat >> $work/bytes"
    for _ in $(seq "$walk"); do send "$key"; sleep 0.05; done
    quiet
    tmux -L "$sock" pipe-pane -t =s:
    sleep 0.2
    out+=($(python3 "$here/termbytes.py" "$work/bytes" "$walk"))
    echo "  $1 $key: $(python3 "$here/termbytes.py" --kinds "$work/bytes" "$walk")" >&2
    [ -z "${PENWICK_BENCH_KEEP:-}" ] || cp "$work/bytes" "$PENWICK_BENCH_KEEP/$1-$key.bytes"
  done
  echo "${out[*]}"
}


before=$(readlink -f "${PENWICK_BENCH_BEFORE:-}" 2>/dev/null || true)
program=$penwick
# open_entry HEIGHT WANT ENV...: Penwick ($program) started with ENV, the newest entry open in
# the editor
open_entry() {
  local height=$1 want=$2; shift 2
  start "$height" env -u LC_ALL -u COLORTERM -u PENWICK_COLOURS LANG=C.UTF-8 "$@" "$program"
  wait_for " SELECT DIARY "
  step "Enter password" Down Enter
  send -l pw; step "File" Enter
  send -l F; step "Open" Enter
  send -l O; step "Select Entry" Enter
  step "$want" Enter
  quiet
}
# penwick_walk NAME ENV...: the walk in Penwick, started with ENV
penwick_walk() {
  local name=$1; shift
  open_entry "$h" "rows " "$@"
  walk_bytes "$name"
  stop
}

# The nano file: the entry's 38 lines as the edit box shows them on the whole screen (below the
# blank row inside the frame's top), the text between its frame's sides.
open_entry 50 "Press Escape to exit edit mode" PENWICK_COLOURS=terminal
screen | python3 -c '
import sys
rows = sys.stdin.read().split("\n")
top = next(i for i, r in enumerate(rows) if "\u2554" in r)
bottom = next(i for i, r in enumerate(rows) if "\u255a" in r)
lines = [r[6:76].rstrip() for r in rows[top + 2:bottom]]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
' "$work/lines.txt"
stop
[ "$(wc -l < "$work/lines.txt")" = $(( walk + 1 )) ] || { echo "scrolling.sh: the entry is not $(( walk + 1 )) lines" >&2; exit 1; }

# row DIRECTION FORM ALL LESS NANO [BEFORE]
row() {
  local ratio=- met=- was=""
  if [ "$5" != - ]; then
    ratio=$(awk -v a="$4" -v b="$5" 'BEGIN { printf "%.2f", a / b }')
    met=$(awk -v a="$4" -v b="$5" 'BEGIN { print (a <= b) ? "yes" : "NO" }')
  fi
  [ -z "${6:-}" ] || was="before: $6; "
  echo "ROW Terminal bytes per key, $1 through a 38-line entry at 80 x $h, $2 (${was}less the clock's writes; with them $3)|$4|-|nano $5|-|$ratio|<= nano|$met"
}

for h in "${heights[@]}"; do
  was_down="" was_up="" was_ddown="" was_dup=""
  if [ -n "$before" ]; then
    program=$before
    read -r _ was_down _ was_up <<< "$(penwick_walk "before-$h-16" PENWICK_COLOURS=terminal)"
    read -r _ was_ddown _ was_dup <<< "$(penwick_walk "before-$h-direct" COLORTERM=truecolor)"
    program=$penwick
  fi
  read -r down_all down up_all up <<< "$(penwick_walk "penwick-$h-16" PENWICK_COLOURS=terminal)"
  read -r ddown_all ddown dup_all dup <<< "$(penwick_walk "penwick-$h-direct" COLORTERM=truecolor)"
  nano_down=- nano_up=-
  if command -v nano >/dev/null; then
    start "$h" nano --ignorercfiles "$work/lines.txt"
    wait_for "GNU nano"
    quiet
    read -r _ nano_down _ nano_up <<< "$(walk_bytes "nano-$h")"
    stop
  fi
  row Down "16 colours" "$down_all" "$down" "$nano_down" "$was_down"
  row Up "16 colours" "$up_all" "$up" "$nano_up" "$was_up"
  row Down "direct colour" "$ddown_all" "$ddown" "$nano_down" "$was_ddown"
  row Up "direct colour" "$dup_all" "$dup" "$nano_up" "$was_dup"
done
