#!/usr/bin/env bash
# The JSON import (--import-diary --format json: reading, shaping, writing and the one flush at
# the end) beside python3's json.load of the same file, which writes nothing; medians of RUNS
# runs as whole processes (GNU time), with the peak resident memory of each. Prints the rows of
# bench/run_all.sh ("ROW ...").
# Usage: bench/import.sh PENWICK_BINARY DIARY_MAKER [RUNS]
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
runs=${3:-5}
work=$(mktemp -d /tmp/penwick-import-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'pw\n' > pw
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# timed COMMAND: "SECONDS KIB" of one run
timed() { /usr/bin/time -f '%e %M' -o time.out "$@" >/dev/null 2>&1; cat time.out; }

import_kib=()
for n in 10000 100000; do
  "$maker" make diary.cat "$n"
  "$penwick" --export-diary diary.cat --format json --password-fd 3 3<pw > export.json
  rm -f diary.cat
  pw_times=() py_times=() pw_kib=0 py_kib=0
  for _ in $(seq "$runs"); do
    "$maker" make copy.cat 0
    read -r s k <<< "$(timed sh -c "exec '$penwick' --import-diary copy.cat --format json --password-fd 3 3<pw <export.json")"
    pw_times+=("$s"); [ "$k" -gt "$pw_kib" ] && pw_kib=$k
    read -r s k <<< "$(timed sh -c "exec python3 -c 'import json,sys; json.load(sys.stdin)' <export.json")"
    py_times+=("$s"); [ "$k" -gt "$py_kib" ] && py_kib=$k
  done
  entries=$(( $(stat -c %s copy.cat) / 2650 - 1 ))
  [ "$entries" = "$n" ] || { echo "import.sh: the import left $entries entries, not $n" >&2; exit 1; }
  pw_ms=$(printf '%s\n' "${pw_times[@]}" | median | awk '{ printf "%.0f", $1 * 1000 }')
  py_ms=$(printf '%s\n' "${py_times[@]}" | median | awk '{ printf "%.0f", $1 * 1000 }')
  import_kib+=("$pw_kib")
  mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
  ratio=$(awk -v a="$pw_ms" -v b="$py_ms" 'BEGIN { printf "%.2f", a / b }')
  if [ "$n" = 100000 ]; then
    goal="<= python3; peak within 1 MiB of 10k ($(mib "${import_kib[0]}"))"
    met=$(awk -v a="$pw_ms" -v b="$py_ms" -v k="$pw_kib" -v k0="${import_kib[0]}" 'BEGIN { print (a <= b && k <= k0 + 1024) ? "yes" : "NO" }')
  else
    goal="-"; met="-"
  fi
  echo "ROW $((n / 1000))k entries: JSON import, written and flushed (ms)|$pw_ms|$(mib "$pw_kib")|python3 json.load $py_ms|$(mib "$py_kib")|$ratio|$goal|$met"
  rm -f copy.cat export.json
done
