#!/usr/bin/env bash
# Terminal bytes per key while the cursor walks Down and then Up through a long entry in the
# edit box on terminals shorter than the screen, where the band of rows follows the cursor;
# beside nano walking a file of the same 37 lines at the same size. Penwick in the 16-colour
# form (PENWICK_COLOURS=terminal). Prints the rows of bench/run_all.sh ("ROW ...").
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
# Entries of 2,600 characters: 37 lines of the edit box.
"$maker" make "$work/d/work.cat" 3 2600
walk=36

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
# "ALL LESS_CLOCK" bytes per key of the walk Down and back Up.
walk_bytes() {
  : > "$work/bytes"
  tmux -L "$sock" pipe-pane -o -t =s: "cat >> $work/bytes"
  for key in Down Up; do
    for _ in $(seq "$walk"); do send "$key"; sleep 0.05; done
  done
  quiet
  tmux -L "$sock" pipe-pane -t =s:
  sleep 0.2
  python3 "$here/termbytes.py" "$work/bytes" $(( 2 * walk ))
}

# The nano file: the entry's words, 37 lines of up to 72 characters.
python3 - "$work/lines.txt" <<'PY'
import sys
words = "rain the garden from a market letters wrote back home and bread evening quiet walked to".split()
lines, line, w = [], "", 7
while len(lines) < 37:
    word = words[w % len(words)]
    w = w * 1103515245 + 12345 & 0xFFFFFFFF
    if len(line) + len(word) + 1 > 72:
        lines.append(line)
        line = ""
    line = (line + " " + word).strip()
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY

for h in "${heights[@]}"; do
  start "$h" env -u LC_ALL LANG=C.UTF-8 PENWICK_COLOURS=terminal "$penwick"
  wait_for " SELECT DIARY "
  step "Enter password" Down Enter
  send -l pw; step "File" Enter
  send -l F; step "Open" Enter
  send -l O; step "Select Entry" Enter
  step "rows " Enter
  quiet
  read -r pw_all pw_bytes <<< "$(walk_bytes)"
  stop
  nano_bytes=-
  if command -v nano >/dev/null; then
    start "$h" nano --ignorercfiles "$work/lines.txt"
    wait_for "GNU nano"
    quiet
    read -r nano_bytes _ <<< "$(walk_bytes)"
    stop
  fi
  ratio=-; met=-
  if [ "$nano_bytes" != - ]; then
    ratio=$(awk -v a="$pw_bytes" -v b="$nano_bytes" 'BEGIN { printf "%.2f", a / b }')
    met=$(awk -v a="$pw_bytes" -v b="$nano_bytes" 'BEGIN { print (a <= b) ? "yes" : "NO" }')
  fi
  echo "ROW Terminal bytes per key, Down then Up through a 37-line entry at 80 x $h (less the clock's writes; with them $pw_all)|$pw_bytes|-|nano $nano_bytes|-|$ratio|<= nano|$met"
done
