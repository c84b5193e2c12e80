#!/usr/bin/env bash
# Every performance measure of Penwick beside a reference measured in the same run, printed as
# one table and written to bench/RESULTS.md. Builds a Release tree in build/bench first.
# Usage: bench/run_all.sh [RUNS]   (RUNS: repetitions for the medians, default 5)
#   PENWICK_BENCH_SIZES="10k" limits the big diaries to those sizes (10k 100k 1M) for a trial.
#   PENWICK_BENCH_BEFORE=BINARY has the typing, scrolling and clock rows measure that build of
#   Penwick too, in the same run, and give its figures as "before".
#
# Big-diary rows are key to screen in the real program on a pseudo-terminal (bench/keytime.py):
# from the last key of an operation to the arrival of the screen that answers it, the window
# animations included; the references are cat, grep -c and cp + fsync of the same file, timed
# as whole processes. Every row carries the peak resident memory of the process measured.
#
# Measuring scripts of their own add rows through a call line at the end ("rows SCRIPT ARGS"):
# every line such a script prints that starts with "ROW " is a row, its fields separated by
# "|": measure | Penwick | Penwick peak RSS (MiB) | reference | reference peak RSS | ratio |
# goal | met. A field that does not apply is "-". A script that prints six fields (measure |
# Penwick | reference | ratio | goal | met) is read with a line of its own, as wakeups.sh and
# sealed.sh are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build="$root/build/bench"
bench="$root/bench"

# Tools by the path they install, and their Debian packages.
need=(/usr/bin/tmux:tmux /usr/bin/nano:nano /usr/bin/valgrind:valgrind /usr/bin/python3:python3 /usr/bin/time:time
  /usr/bin/strace:strace)
missing=()
for tool in "${need[@]}"; do [ -x "${tool%%:*}" ] || missing+=("${tool#*:}"); done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
for tool in "${need[@]}"; do
  [ -x "${tool%%:*}" ] || { echo "run_all.sh needs ${tool#*:} (apt-get install ${tool#*:})" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENWICK_BENCH=ON -DPENWICK_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target penwick penwick_bigdiary >/dev/null
penwick="$build/src/penwick"
maker="$build/bench/penwick_bigdiary"
export PENWICK_PENWICK="$penwick" PENWICK_MAKER="$maker"

work=$(mktemp -d /tmp/penwick-runall-XXXXXX)
sock="pw-runall-$$"
printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n' > "$work/tmux.conf"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

rows=()
# row MEASURE PENWICK RSS REFERENCE REF_RSS RATIO GOAL MET
row() {
  rows+=("$1|$2|$3|$4|$5|$6|$7|$8")
  printf '  %-50s %s (%s MiB) / %s (%s MiB)\n' "$1" "$2" "$3" "$4" "$5" >&2
}
# rows SCRIPT ARGS...: the rows a measuring script prints
rows() {
  local line fields
  while IFS= read -r line; do
    [ "${line#ROW }" != "$line" ] || continue
    IFS='|' read -r -a fields <<< "${line#ROW }"
    row "${fields[@]}"
  done < <(case $1 in *.py) python3 "$@" ;; *) bash "$@" ;; esac)
}
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
yes_if() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }
mib() { calc "$1 / 1024" 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# --- the diaries ----------------------------------------------------------------------------
read -r -a sizes <<< "${PENWICK_BENCH_SIZES:-10k 100k 1M}"
declare -A count=([100]=100 [10k]=10000 [100k]=100000 [1M]=1000000)
# The 1M diary is 2.65 GB; with the scratch file of a deletion and the copy of the cp
# reference, the run needs about three times that.
avail_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
big_note=""
if [[ " ${sizes[*]} " == *" 1M "* ]]; then
  if [ "$avail_kib" -gt $(( 3 * 2650 * 1000 + 2 * 1024 * 1024 )) ]; then
    big_note="The 1M-entry diary (2.65 GB) was made for this run."
  else
    sizes=("${sizes[@]/1M/}")
    big_note="No 1M-entry rows: $(mib "$avail_kib") MiB of free disk, under the 9.6 GiB the 1M diary needs."
  fi
fi
echo "making diaries (${sizes[*]})" >&2
for size in 100 "${sizes[@]}"; do
  mkdir -p "$work/$size"
  "$maker" make "$work/$size/work.cat" "${count[$size]}"
done
# A sparse diary of 4 GB: one header record, then holes that read as zero bytes.
mkdir -p "$work/sparse"
"$maker" make "$work/sparse/work.cat" 0
truncate -s $(( 1600000 * 2650 )) "$work/sparse/work.cat"

# keytime DIR OPERATION [TIMES]: "MS KIB" of Penwick doing OPERATION RUNS (or TIMES) times
keytime() {
  PENWICK_PRINTER=/dev/null python3 "$bench/keytime.py" "$penwick" "$1" "$2" "${3:-$runs}" | awk '{ print $2, $4 }'
}
# reference COMMAND...: "MS KIB", median milliseconds of the whole process and its peak memory
reference() { python3 "$bench/keytime.py" --reference "$runs" "$@"; }

# --- 1. big diaries, key to screen -----------------------------------------------------------
echo "1. big diaries (warm page cache)" >&2
# The same operations on a diary of 100 entries: the windows' animations and the drawing,
# which the big diaries add their reading to.
declare -A base
for op in list more search-none search-hit search-half calendar; do read -r base[$op] _ <<< "$(keytime "$work/100" $op)"; done
# Search may take twice the peak memory it took on one thread (5.5 MiB); with half the entries
# matching, the matches themselves take several MiB (one thread: 17 MiB at 1M): under 16 MiB.
search_kib=$(( 11 * 1024 ))
for size in "${sizes[@]}" sparse; do
  dir="$work/$size"; f="$dir/work.cat"
  label="$size entries"
  [ "$size" = sparse ] && label="sparse 4 GB (1.6M records)"
  cat "$f" > /dev/null
  read -r cat_ms cat_kib <<< "$(reference cat "$f")"
  # grep skips the holes of a sparse file, which Penwick reads as cat does: no grep row there.
  [ "$size" = sparse ] || read -r grep_ms grep_kib <<< "$(reference grep -c haystack "$f")"

  read -r ms kib <<< "$(keytime "$dir" list)"
  read -r ms kib <<< "$(keytime "$dir" list)"
  row "$label: Open, first page (ms)" "$ms" "$(mib "$kib")" "cat $cat_ms" "$(mib "$cat_kib")" \
    "$(calc "$ms / $cat_ms")" "<= 100 entries (${base[list]}) + 5; < 16 MiB" \
    "$(yes_if "$ms <= ${base[list]} + 5 && $kib < 16384")"
  read -r ms kib <<< "$(keytime "$dir" more)"
  row "$label: MORE, second page (ms)" "$ms" "$(mib "$kib")" "cat $cat_ms" "$(mib "$cat_kib")" \
    "$(calc "$ms / $cat_ms")" "<= 100 entries (${base[more]}) + 5; < 16 MiB" \
    "$(yes_if "$ms <= ${base[more]} + 5 && $kib < 16384")"
  # Search: the ratio is of the search's own time, the 100-entry time taken off.
  read -r ms kib <<< "$(keytime "$dir" search-none)"
  own=$(calc "$ms - ${base[search-none]}" 1)
  if [ "$size" = sparse ]; then
    row "$label: Search, no match (ms; less 100 entries: $own)" "$ms" "$(mib "$kib")" "cat $cat_ms" \
      "$(mib "$cat_kib")" "$(calc "$own / $cat_ms")" "< 16 MiB" "$(yes_if "$kib < 16384")"
  else
    row "$label: Search, no match (ms; less 100 entries: $own)" "$ms" "$(mib "$kib")" "grep -c $grep_ms" \
      "$(mib "$grep_kib")" "$(calc "$own / $grep_ms")" "own time <= grep -c; <= 11 MiB" \
      "$(yes_if "$own <= $grep_ms && $kib <= $search_kib")"
  fi
  if [ "$size" != sparse ]; then
    # The calendar reads each record's date once when it opens: no slower than a search that
    # reads every record, and no more memory than the list and 1 MiB.
    search_own=$own
    read -r list_ms list_kib <<< "$(keytime "$dir" list)"
    read -r ms kib <<< "$(keytime "$dir" calendar)"
    own=$(calc "$ms - ${base[calendar]}" 1)
    row "$label: Calendar, F2 to the month (ms; less 100 entries: $own)" "$ms" "$(mib "$kib")" \
      "Search, no match $search_own" "$(mib "$list_kib") (list)" "$(calc "$own / ($search_own > 0 ? $search_own : 1)")" \
      "own time <= Search's; <= list + 1 MiB" "$(yes_if "$own <= $search_own && $kib <= $list_kib + 1024")"
    read -r hit_ms kib <<< "$(keytime "$dir" search-hit)"
    own=$(calc "$hit_ms - ${base[search-hit]}" 1)
    row "$label: Search, one match (ms; less 100 entries: $own)" "$hit_ms" "$(mib "$kib")" "grep -c $grep_ms" \
      "$(mib "$grep_kib")" "$(calc "$own / $grep_ms")" "own time <= grep -c; <= 11 MiB" \
      "$(yes_if "$own <= $grep_ms && $kib <= $search_kib")"
    read -r ms kib <<< "$(keytime "$dir" search-half)"
    own=$(calc "$ms - ${base[search-half]}" 1)
    row "$label: Search, a word in every second entry (ms; less 100 entries: $own)" "$ms" "$(mib "$kib")" \
      "grep -c $grep_ms" "$(mib "$grep_kib")" "$(calc "$own / $grep_ms")" "own time <= grep -c; < 16 MiB" \
      "$(yes_if "$own <= $grep_ms && $kib < 16384")"
    read -r ms kib <<< "$(keytime "$dir" search-all)"
    row "$label: Search, empty text: every entry (ms)" "$ms" "$(mib "$kib")" "one match $hit_ms" "-" \
      "$(calc "$ms / $hit_ms")" "<= one match + 2; < 16 MiB" "$(yes_if "$ms <= $hit_ms + 2 && $kib < 16384")"
    # Printing a million entries takes seconds; three times are enough for its median.
    read -r ms kib <<< "$(keytime "$dir" print $(( runs < 3 ? runs : 3 )))"
    row "$label: Print diary to /dev/null (ms)" "$ms" "$(mib "$kib")" "cat $cat_ms" "$(mib "$cat_kib")" \
      "$(calc "$ms / $cat_ms")" "< 16 MiB" "$(yes_if "$kib < 16384")"
    # The deletion of the newest entry by itself, beside its floor: ftruncate + fdatasync of a
    # copy of the same file (bench/bigdiary_driver.cpp, the two in turn on one copy).
    read -r del_ms cut_ms del_ratio <<< "$("$maker" newest "$f" "$runs")"
    row "$label: Delete the newest entry, the deletion alone (ms)" "$del_ms" "-" \
      "ftruncate + fdatasync $cut_ms" "-" "$del_ratio" "<= 2" "$(yes_if "$del_ratio <= 2")"
    # Last: each run deletes the newest entry of this diary. Done when the menu bar answers a
    # key again, as is Print.
    sync
    read -r cp_ms cp_kib <<< "$(KEYTIME_REMOVE="$work/copy.cat" reference sh -c 'cp "$1" "$2" && sync "$2"' sh "$f" "$work/copy.cat")"
    read -r ms kib <<< "$(keytime "$dir" delete)"
    row "$label: Delete the newest entry (ms)" "$ms" "$(mib "$kib")" "cp + fsync $cp_ms" "$(mib "$cp_kib")" \
      "$(calc "$ms / $cp_ms")" "<= 1.5; < 16 MiB" "$(yes_if "$ms <= 1.5 * $cp_ms && $kib < 16384")"
  fi
  [ "$size" = 1M ] && rm -f "$f"
done

# --- 2. typing -------------------------------------------------------------------------------
echo "2. typing" >&2
rows "$bench/typing.sh" "$penwick" "$maker"
echo "2a. JSON import" >&2
rows "$bench/import.sh" "$penwick" "$maker" "$runs"
rows "$bench/import_keys.sh" "$penwick" "$maker" "$runs"
echo "2a. JSON export" >&2
rows "$bench/export.sh" "$penwick" "$maker" "$runs"
echo "2b. scrolling in the band" >&2
rows "$bench/scrolling.sh" "$penwick" "$maker"
echo "2e. the clock's bytes" >&2
rows "$bench/clock.sh" "$penwick" "$maker"

echo "2c. saving a new entry" >&2
mkdir -p "$work/save"
"$maker" make "$work/save/work.cat" 100
rows "$bench/saving.py" "$penwick" "$work/save"

# --- 3. start-up -----------------------------------------------------------------------------
start() {  # start DIR COMMAND...
  local dir=$1; shift
  tmux -L "$sock" -f "$work/tmux.conf" new-session -d -s s -x 80 -y 50 -c "$dir" "$@"
}
stop() { tmux -L "$sock" kill-server 2>/dev/null || true; sleep 0.2; }
screen() { tmux -L "$sock" capture-pane -p -t =s: 2>/dev/null || true; }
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
echo "3. start-up" >&2
pw_start=$(for _ in $(seq "$runs"); do startup_ms " SELECT DIARY " "$work/100" env -u LC_ALL LANG=C.UTF-8 PENWICK_COLOURS=terminal "$penwick"; done | median)
nano_start=$(for _ in $(seq "$runs"); do startup_ms "GNU nano" "$work/100" env TERM=screen nano --ignorercfiles; done | median)
row "Start-up to first full screen, in tmux (ms)" "$pw_start" "-" "nano $nano_start" "-" \
  "$(calc "$pw_start / $nano_start")" "-" "-"
# The opening animations pause 1 ms a step, 28 steps to the diary list of one diary (the main
# frame and the list's window; the scenario test StartUpTakesTheAnimationsPausesAndNoMore counts
# them): those pauses are required, the rest of the start-up is measured against nano's.
pauses=28
own=$(calc "$pw_start - $pauses" 1)
row "Start-up less its $pauses ms of required pauses, in tmux (ms)" "$own" "-" "nano $nano_start" "-" \
  "$(calc "$own / $nano_start")" "<= nano" "$(yes_if "$own <= $nano_start")"

# --- rows measured by their own scripts --------------------------------------------------------
echo "4. wake-ups" >&2
while IFS='|' read -r m p r q g y; do row "$m" "$p" "-" "$r" "-" "$q" "$g" "$y"; done < <(bash "$bench/wakeups.sh" "$penwick")

# --- 7. sealed diaries (bench/sealed.sh prints its rows) --------------------------------------
echo "7. sealed diaries" >&2
while IFS='|' read -r m p r q g y; do row "$m" "$p" "-" "$r" "-" "$q" "$g" "$y"; done < <(bash "$bench/sealed.sh" "$runs" "$build")

# --- 8. merging copies of a diary (bench/merge.sh prints its rows) -----------------------------
echo "8. merging" >&2
rows "$bench/merge.sh" "$runs" "$build"

# --- 9. files of another user beside a diary (bench/beside_files.sh prints its row) -----------
echo "9. files beside a diary" >&2
rows "$bench/beside_files.sh" "$penwick" "$maker" "$runs"

# --- the table -------------------------------------------------------------------------------
{
  echo "| Measure | Penwick | Peak RSS (MiB) | Reference | Ref. peak RSS (MiB) | Ratio | Goal | Met? |"
  echo "|---|---|---|---|---|---|---|---|"
  for r in "${rows[@]}"; do echo "| ${r//|/ | } |"; done
} > "$work/table.md"
{
  echo "# Performance results"
  echo
  echo "Produced by \`bench/run_all.sh $runs\` on $(date -u +%Y-%m-%d) ($(nproc) cores, $(uname -r)),"
  echo "medians of $runs runs, warm page cache. Big-diary rows: key to screen in the real program on"
  echo "an 80 x 50 pseudo-terminal, from the operation's last key to the arrival of the screen that"
  echo "answers it (window animations included), beside \`cat\`, \`grep -c\` and \`cp\` + fsync of"
  echo "the same file timed as whole processes. Peak RSS: the process's VmHWM (Penwick: the whole"
  echo "run, start-up and every repetition). $big_note"
  echo
  cat "$work/table.md"
} > "$bench/RESULTS.md"
cat "$work/table.md"
