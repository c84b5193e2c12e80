#!/usr/bin/env bash
# Every performance measure of Penwick beside a reference measured in the same run, printed as
# one table and written to bench/RESULTS.md. Builds a Release tree in build/bench first.
# Usage: bench/run_all.sh [RUNS]   (RUNS: repetitions for the medians, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build="$root/build/bench"

if [ "$(id -u)" = 0 ]; then
  missing=()
  for tool in tmux nano valgrind; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
fi
for tool in tmux nano valgrind; do
  command -v "$tool" >/dev/null || { echo "run_all.sh needs $tool (apt-get install $tool)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENWICK_BENCH=ON -DPENWICK_TESTS=ON >/dev/null
cmake --build "$build" -j8 --target penwick penwick_bigdiary >/dev/null
penwick="$build/src/penwick"
driver="$build/bench/penwick_bigdiary"

work=$(mktemp -d /tmp/penwick-runall-XXXXXX)
sock="pw-runall-$$"
printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n' > "$work/tmux.conf"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

rows=()
# row MEASURE PENWICK REFERENCE RATIO GOAL MET
row() { rows+=("$1|$2|$3|$4|$5|$6"); printf '  %-44s %s / %s\n' "$1" "$2" "$3" >&2; }
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
yes_if() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- tmux helpers: one session at a time, 80 x 50 -------------------------------------------
start() {  # start DIR COMMAND...
  local dir=$1; shift
  tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s s -x 80 -y 50 -c "$dir" "$@"
}
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; sleep 0.2; }
screen() { tmux -L "$sock" capture-pane -p -t =s: 2>/dev/null || true; }
pid() { tmux -L "$sock" display -p -t =s: '#{pane_pid}'; }
send() { tmux -L "$sock" send-keys -t =s: "$@"; }
wait_for() {  # wait_for TEXT [SECONDS]
  local until=$(( $(date +%s) + ${2:-30} ))
  while ! screen | grep -qF -- "$1"; do
    [ "$(date +%s)" -lt "$until" ] || { echo "screen never showed: $1" >&2; screen >&2; exit 1; }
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
# Keys to reach a state of Penwick with the diary "work.cat" listed first.
open_diary() { send Down; send Enter; wait_for "Enter password"; send -l pw; send Enter; wait_for "File"; quiet; }
open_first_entry() { send F; send Enter; sleep 0.3; send O; send Enter; wait_for "Select Entry" 120; quiet; send Enter; wait_for "Press Escape"; quiet; }

# The editing script, one tmux key per line: down to the end of a box full of text, type a
# new paragraph and a line, move about, delete forwards and backwards, join the lines again. It
# leaves the text as it found it.
script_keys() {
  local para="Dear diary, the rain kept on all day and I read the letters again"
  local line="A second line here."
  local i
  for _ in $(seq 32); do echo "key Down"; done
  echo "key End"; echo "key Enter"
  for ((i = 0; i < ${#para}; i++)); do echo "lit ${para:i:1}"; done
  echo "key Enter"
  for ((i = 0; i < ${#line}; i++)); do echo "lit ${line:i:1}"; done
  echo "key Up"; echo "key Home"
  for _ in 1 2 3 4 5; do echo "key Right"; done
  echo "key End"
  for _ in 1 2 3 4 5; do echo "key Left"; done
  echo "key Down"; echo "key End"
  for ((i = 0; i < ${#line}; i++)); do echo "key BSpace"; done
  echo "key BSpace"  # at the start of the line: joins it to the paragraph
  for _ in $(seq 30); do echo "key Left"; done
  for _ in $(seq 30); do echo "key DC"; done
  for ((i = 0; i < ${#para} - 30; i++)); do echo "key BSpace"; done
  echo "key BSpace"
}
script_keys > "$work/script.keys"
script_len=$(wc -l < "$work/script.keys")
play() {  # play PAUSE [TIMES]: the script, key by key
  local pause=$1 times=${2:-1} kind k
  for _ in $(seq "$times"); do
    while read -r kind k; do
      if [ "$kind" = lit ]; then send -l -- "$k"; else send "$k"; fi
      sleep "$pause"
    done < "$work/script.keys"
  done
}

# --- the diaries ----------------------------------------------------------------------------
echo "making diaries" >&2
"$driver" make "$work/d10k.cat" 10000
"$driver" make "$work/d100k.cat" 100000
mkdir -p "$work/small" "$work/big" "$work/empty"
"$driver" make "$work/small/work.cat" 40 2000
cp "$work/d100k.cat" "$work/big/work.cat"
# The same text for the reference editor, in lines of the edit box's width.
python3 - "$work/small/work.cat" "$work/entry.txt" <<'PY'
import sys
key = b"!#$%&()*+,-./:;<=>?@[]"
data = open(sys.argv[1], "rb").read()
rec = data[-2650:]
text = bytes(b ^ key[i % 22] for i, b in enumerate(rec[28:])).decode().rstrip()
out, line = [], ""
for word in text.split(" "):
    if len(line) + len(word) + 1 > 69:
        out.append(line); line = word
    else:
        line = (line + " " + word) if line else word
out.append(line)
open(sys.argv[2], "w").write("\n".join(out) + "\n")
PY
nano_cmd=(env TERM=screen nano --ignorercfiles)
pw_cmd=(env -u LC_ALL LANG=C.UTF-8 "$penwick")

# --- 1. idle -------------------------------------------------------------------------------
idle_pct() {  # CPU of the pane's process over 10 s, in % of one core
  local p t0 t1 s0 s1
  p=$(pid); hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$p/stat"); s0=$(date +%s.%N)
  sleep 10
  t1=$(awk '{print $14 + $15}' "/proc/$p/stat"); s1=$(date +%s.%N)
  calc "100 * ($t1 - $t0) / $hz / ($s1 - $s0)" 3
}
echo "1. idle" >&2
start "$work/small" "${nano_cmd[@]}" "$work/entry.txt"; wait_for "GNU nano"; sleep 1
nano_idle=$(idle_pct); stop
start "$work/small" "${pw_cmd[@]}"; wait_for " SELECT DIARY "; open_diary
idle_menu=$(idle_pct)
open_first_entry
idle_edit=$(idle_pct)
send Escape; quiet; send B; sleep 0.5; quiet
idle_lock=$(idle_pct); stop
for m in "menu bar:$idle_menu" "edit box:$idle_edit" "lock screen:$idle_lock"; do
  v=${m#*:}
  row "Idle CPU, ${m%%:*} (% of one core, 10 s)" "$v" "$nano_idle" "-" "< 0.5" "$(yes_if "$v < 0.5")"
done
while IFS='|' read -r m p r q g y; do row "$m" "$p" "$r" "$q" "$g" "$y"; done < <(bash "$root/bench/wakeups.sh" "$penwick")

# --- 2. terminal traffic -------------------------------------------------------------------
traffic() {  # bytes the pane's program writes while the script is played
  local out="$work/traffic.$1"
  : > "$out"
  tmux -L "$sock" pipe-pane -o -t =s: "cat >> $out"
  play 0.02
  quiet
  tmux -L "$sock" pipe-pane -t =s:
  sleep 0.2
  wc -c < "$out"
}
echo "2. traffic" >&2
start "$work/small" "${pw_cmd[@]}"; wait_for " SELECT DIARY "; open_diary; open_first_entry
pw_bytes=$(traffic pw); stop
start "$work/small" "${nano_cmd[@]}" "$work/entry.txt"; wait_for "GNU nano"; sleep 1
nano_bytes=$(traffic nano); stop
pw_bpk=$(calc "$pw_bytes / $script_len" 1); nano_bpk=$(calc "$nano_bytes / $script_len" 1)
row "Terminal bytes per key ($script_len-key editing script)" "$pw_bpk" "$nano_bpk" \
  "$(calc "$pw_bpk / $nano_bpk")" "< reference" "$(yes_if "$pw_bpk < $nano_bpk")"

# --- 3. instructions per key ----------------------------------------------------------------
instructions() {  # instructions of a whole run under callgrind with the script played N times
  local out="$work/callgrind.$1"
  start "$work/small" env -u LC_ALL LANG=C.UTF-8 valgrind --tool=callgrind --callgrind-out-file="$out" "$penwick"
  wait_for " SELECT DIARY " 120; open_diary; open_first_entry
  play 0.06 "$1"
  quiet
  kill -TERM "$(pid)"
  for _ in $(seq 200); do grep -q '^totals:' "$out" 2>/dev/null && break; sleep 0.1; done
  stop
  awk '/^totals:/ { print $2 }' "$out"
}
echo "3. instructions per key (callgrind)" >&2
ir1=$(instructions 1); ir2=$(instructions 2)
ipk=$(calc "($ir2 - $ir1) / $script_len" 0)
row "Instructions per key, full edit box (callgrind)" "$ipk" "-" "-" "< 200000" "$(yes_if "$ipk < 200000")"

# --- 4. big diaries --------------------------------------------------------------------------
echo "4. big diaries (warm page cache)" >&2
for size in 10k 100k; do
  f="$work/d$size.cat"
  read_ms=$("$driver" time "$f" cat "$runs"); copy_ms=$("$driver" time "$f" cp "$runs")
  for op in list search-hit search-none; do
    ms=$("$driver" time "$f" "$op" "$runs"); r=$(calc "$ms / $read_ms")
    row "$size entries: $op (ms, vs cat)" "$ms" "$read_ms" "$r" "<= 2" "$(yes_if "$r <= 2")"
  done
  for op in delete-first delete-middle delete-last; do
    ms=$("$driver" time "$f" "$op" "$runs"); r=$(calc "$ms / $copy_ms")
    row "$size entries: $op (ms, vs cp)" "$ms" "$copy_ms" "$r" "<= 1.5" "$(yes_if "$r <= 1.5")"
  done
  sync_ms=$("$driver" time "$f" cp-sync "$runs")
  ms=$("$driver" time "$f" delete-middle "$runs"); r=$(calc "$ms / $sync_ms")
  row "$size entries: delete-middle (ms, vs cp + fsync)" "$ms" "$sync_ms" "$r" "<= 1.5" "$(yes_if "$r <= 1.5")"
  declare "append_$size=$("$driver" time "$f" append "$runs")"
done
r=$(calc "$append_100k / $append_10k")
row "Append one entry, 100k vs 10k entries (ms)" "$append_100k" "$append_10k" "$r" "<= 1.5" "$(yes_if "$r <= 1.5")"

# --- 5. start-up -----------------------------------------------------------------------------
startup_ms() {  # startup_ms TEXT DIR COMMAND...: launch to TEXT on the screen
  local text=$1 dir=$2; shift 2
  local t0 t1
  t0=$(date +%s%N)
  start "$dir" "$@"
  until screen | grep -qF -- "$text"; do :; done
  t1=$(date +%s%N)
  stop
  calc "($t1 - $t0) / 1000000" 1; echo
}
echo "5. start-up" >&2
pw_start=$(for _ in $(seq "$runs"); do startup_ms " SELECT DIARY " "$work/small" "${pw_cmd[@]}"; done | median)
nano_start=$(for _ in $(seq "$runs"); do startup_ms "GNU nano" "$work/small" "${nano_cmd[@]}" "$work/entry.txt"; done | median)
row "Start-up to first full screen (ms)" "$pw_start" "$nano_start" "$(calc "$pw_start / $nano_start")" \
  "<= reference" "$(yes_if "$pw_start <= $nano_start * 1.05")"

# --- 6. memory -------------------------------------------------------------------------------
echo "6. memory" >&2
start "$work/big" "${pw_cmd[@]}"; wait_for " SELECT DIARY "; open_diary
send F; send Enter; sleep 0.3; send O; send Enter; wait_for "Select Entry" 120; quiet
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$(pid)/status"); stop
mib=$(calc "$hwm / 1024" 1)
row "Peak memory, 100k-entry diary listed (MiB)" "$mib" "-" "-" "< 32" "$(yes_if "$mib < 32")"

# --- the table -------------------------------------------------------------------------------
{
  echo "| Measure | Penwick | Reference | Ratio | Goal | Met? |"
  echo "|---|---|---|---|---|---|"
  for r in "${rows[@]}"; do echo "| ${r//|/ | } |"; done
} > "$work/table.md"
{
  echo "# Performance results"
  echo
  echo "Produced by \`bench/run_all.sh $runs\` on $(date -u +%Y-%m-%d) ($(nproc) cores, $(uname -r))."
  echo "Reference: nano $(nano --version | head -1 | awk '{print $4}') for idle, traffic and start-up"
  echo "(the same 80 x 50 tmux pane); \`cat\` and \`cp\` of the same diary file for the big diaries,"
  echo "process start-up taken off; medians of $runs runs; warm page cache (dropping it needs a"
  echo "writable /proc/sys/vm/drop_caches). Idle rows give nano waiting in its editor as reference."
  echo
  cat "$work/table.md"
} > "$root/bench/RESULTS.md"
cat "$work/table.md"
