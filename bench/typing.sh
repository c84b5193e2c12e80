#!/usr/bin/env bash
# The cost of a typed character in the real program: a paragraph typed key by key into a new
# entry's edit box, in tmux at 80 x 50. Prints the rows of bench/run_all.sh ("ROW ..."):
#   instructions per typed character (callgrind: the run with the paragraph minus the same run
#   without it, divided by the paragraph's length);
#   terminal bytes written per typed character while the paragraph is typed, less the on-screen
#   clock's own writes (bench/termbytes.py), beside nano typing the same paragraph when nano is
#   installed; Penwick in the 16-colour form (PENWICK_COLOURS=terminal), in 256 colours (tmux's
#   own description) and with direct colour offered (COLORTERM=truecolor), a row each.
# Usage: bench/typing.sh PENWICK_BINARY DIARY_MAKER
#   DIARY_MAKER is penwick_bigdiary, used to make the diary "work.cat" (password "pw").
#   PENWICK_BENCH_BEFORE=BINARY measures that build of Penwick too, in the same run, and gives
#   its figures in the rows as "before"; PENWICK_BENCH_KEEP=DIR keeps the recordings there.
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
command -v valgrind >/dev/null || { echo "typing.sh needs valgrind" >&2; exit 1; }

work=$(mktemp -d /tmp/penwick-typing-XXXXXX)
sock="pw-typing-$$"
printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n' > "$work/tmux.conf"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/d"
: > "$work/letter.txt"
"$maker" make "$work/d/work.cat" 3 200

para="The rain kept on all day, so I stayed in and read the old letters from home again. \
Mother writes that the garden is doing well and that the pears will be ready before the end \
of the month. I wrote back at once and told her about the new job, the long walk to the \
station every morning and the quiet evenings here."

start() { tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s s -x 80 -y 50 -c "$work/d" "$@"; }
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; sleep 0.2; }
screen() { tmux -L "$sock" capture-pane -p -t =s: 2>/dev/null || true; }
send() { tmux -L "$sock" send-keys -t =s: "$@"; }
wait_for() {  # wait_for TEXT [SECONDS]
  local until=$(( $(date +%s) + ${2:-60} ))
  while ! screen | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$until" ] || { echo "typing.sh: the screen never showed: $1" >&2; screen >&2; exit 1; }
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
step() { local want=$1; shift; quiet; send "$@"; wait_for "$want" 120; }
# From the diary list to a new entry's empty edit box.
to_editor() {
  wait_for " SELECT DIARY " 120
  step "Enter password" Down Enter
  send -l pw; step "File" Enter
  step "Entry" Enter
  send -l C; step "Enter the entry date" Enter
  step "Enter Heading" Enter
  send -l "Letters"; step "Press Escape to exit edit mode" Enter
  quiet
}
type_paragraph() {
  local i
  for ((i = 0; i < ${#para}; i++)); do send -l -- "${para:i:1}"; sleep 0.02; done
  quiet
}

# instructions BINARY bare|typed: instructions of a whole run to the edit box, with the
# paragraph typed or not
instructions() {
  local out="$work/callgrind.$2"
  rm -f "$out"
  start env -u LC_ALL LANG=C.UTF-8 valgrind --tool=callgrind --callgrind-out-file="$out" "$1"
  to_editor
  [ "$2" = typed ] && type_paragraph
  kill -TERM "$(tmux -L "$sock" display -p -t =s: '#{pane_pid}')"
  for _ in $(seq 300); do grep -q '^totals:' "$out" 2>/dev/null && break; sleep 0.1; done
  stop
  awk '/^totals:/ { print $2 }' "$out"
}
per_char() { echo $(( ($(instructions "$1" typed) - $(instructions "$1" bare)) / ${#para} )); }

# bytes_typed NAME: "ALL LESS_CLOCK", bytes written while the paragraph is typed, per
# character; the bytes by kind go to standard error, the recording to PENWICK_BENCH_KEEP.
bytes_typed() {
  : > "$work/bytes"
  tmux -L "$sock" pipe-pane -o -t =s: "cat >> $work/bytes"
  type_paragraph
  tmux -L "$sock" pipe-pane -t =s:
  sleep 0.2
  echo "  typing, $1: $(python3 "$(dirname "$0")/termbytes.py" --kinds "$work/bytes" "${#para}")" >&2
  [ -z "${PENWICK_BENCH_KEEP:-}" ] || cp "$work/bytes" "$PENWICK_BENCH_KEEP/typing-$1.bytes"
  python3 "$(dirname "$0")/termbytes.py" "$work/bytes" "${#para}"
}
# typed BINARY NAME ENV...: "ALL LESS_CLOCK" of that build started with ENV
typed() {
  local binary=$1 name=$2; shift 2
  start env -u LC_ALL -u COLORTERM -u PENWICK_COLOURS LANG=C.UTF-8 "$@" "$binary"
  to_editor
  bytes_typed "$name"
  [ "$name" != 16 ] || awk '/^VmHWM/ { print $2 }' "/proc/$(tmux -L "$sock" display -p -t =s: '#{pane_pid}')/status" > "$work/kib"
  stop
}

per_char=$(per_char "$penwick")
read -r pw_all pw_bytes <<< "$(typed "$penwick" 16 PENWICK_COLOURS=terminal)"
pw_kib=$(cat "$work/kib")
read -r cube_all cube_bytes <<< "$(typed "$penwick" 256)"
read -r direct_all direct_bytes <<< "$(typed "$penwick" direct COLORTERM=truecolor)"
# The same of another build, in the same run, given as "before".
was_char="" was_16="" was_256="" was_direct=""
if [ -n "${PENWICK_BENCH_BEFORE:-}" ]; then
  before=$(readlink -f "$PENWICK_BENCH_BEFORE")
  was_char="before: $(per_char "$before"); "
  read -r _ was <<< "$(typed "$before" before-16 PENWICK_COLOURS=terminal)"; was_16="before: $was; "
  read -r _ was <<< "$(typed "$before" before-256)"; was_256="before: $was; "
  read -r _ was <<< "$(typed "$before" before-direct COLORTERM=truecolor)"; was_direct="before: $was; "
fi
nano_bytes=-
if command -v nano >/dev/null; then
  start env TERM=screen nano --ignorercfiles "$work/letter.txt"
  wait_for "GNU nano"
  quiet
  read -r nano_bytes _ <<< "$(bytes_typed nano)"
  stop
fi

mib=$(awk -v k="$pw_kib" 'BEGIN { printf "%.1f", k / 1024 }')
met=$([ "$per_char" -lt 30000 ] && echo yes || echo NO)
echo "ROW Instructions per typed character, a paragraph into the editor (${was_char}callgrind)|$per_char|-|-|-|-|< 30000|$met"
ratio() { [ "$nano_bytes" = - ] && echo - || awk -v a="$1" -v b="$nano_bytes" 'BEGIN { printf "%.2f", a / b }'; }
met() { awk -v a="$1" 'BEGIN { print (a <= 1.25) ? "yes" : "NO" }'; }
echo "ROW Terminal bytes per typed character, the same ${#para}-character paragraph, 16 colours (${was_16}less the clock's writes; with them $pw_all)|$pw_bytes|$mib|nano $nano_bytes|-|$(ratio "$pw_bytes")|<= 1.25|$(met "$pw_bytes")"
echo "ROW Terminal bytes per typed character, the same paragraph, 256 colours (${was_256}less the clock's writes; with them $cube_all)|$cube_bytes|-|nano $nano_bytes|-|$(ratio "$cube_bytes")|<= 1.25|$(met "$cube_bytes")"
echo "ROW Terminal bytes per typed character, the same paragraph, direct colour offered (${was_direct}less the clock's writes; with them $direct_all)|$direct_bytes|-|nano $nano_bytes|-|$(ratio "$direct_bytes")|<= 1.25|$(met "$direct_bytes")"
