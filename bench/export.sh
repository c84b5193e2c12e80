#!/usr/bin/env bash
# The whole-diary JSON export (--export-diary --format json: reading the diary, decoding and
# shaping every entry, writing the JSON) into a file, beside cat of that same output into a
# file in the same folder; medians of RUNS runs as whole processes (GNU time), each with its
# peak resident memory. The export's bytes are checked against the first run's each time.
# Prints the rows of bench/run_all.sh ("ROW ...").
# Usage: bench/export.sh PENWICK_BINARY DIARY_MAKER [RUNS]
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
runs=${3:-5}
work=$(mktemp -d /tmp/penwick-export-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'pw\n' > pw
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# timed COMMAND: "MS KIB" of one run (the time from the clock, GNU time's being in 10 ms)
timed() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f '%M' -o time.out "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 100000 ))" "$(cat time.out)" | awk '{ printf "%.1f %d\n", $1 / 10, $2 }'
}

export_kib=()
for n in 10000 100000; do
  "$maker" make diary.cat "$n"
  "$penwick" --export-diary diary.cat --format json --password-fd 3 3<pw > first.json
  cat diary.cat first.json > /dev/null
  pw_times=() cat_times=() pw_kib=0 cat_kib=0
  for _ in $(seq "$runs"); do
    read -r ms k <<< "$(timed sh -c "exec '$penwick' --export-diary diary.cat --format json --password-fd 3 3<pw >out.json")"
    pw_times+=("$ms"); [ "$k" -gt "$pw_kib" ] && pw_kib=$k
    cmp -s out.json first.json || { echo "export.sh: the export changed from run to run" >&2; exit 1; }
    read -r ms k <<< "$(timed sh -c 'exec cat first.json >copy.json')"
    cat_times+=("$ms"); [ "$k" -gt "$cat_kib" ] && cat_kib=$k
    rm -f out.json copy.json
  done
  pw_ms=$(printf '%s\n' "${pw_times[@]}" | median)
  cat_ms=$(printf '%s\n' "${cat_times[@]}" | median)
  export_kib+=("$pw_kib")
  ratio=$(awk -v a="$pw_ms" -v b="$cat_ms" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')
  size=$(awk -v b="$(stat -c %s first.json)" 'BEGIN { printf "%.0f", b / 1e6 }')
  if [ "$n" = 100000 ]; then
    goal="<= 5 x cat; peak within 1 MiB of 10k ($(mib "${export_kib[0]}"))"
    met=$(awk -v r="$ratio" -v k="$pw_kib" -v k0="${export_kib[0]}" 'BEGIN { print (r <= 5 && k <= k0 + 1024) ? "yes" : "NO" }')
  else
    goal="-"; met="-"
  fi
  echo "ROW $((n / 1000))k entries: JSON export to a file, $size MB (ms)|$pw_ms|$(mib "$pw_kib")|cat of the output $cat_ms|$(mib "$cat_kib")|$ratio|$goal|$met"
  rm -f diary.cat first.json
done
