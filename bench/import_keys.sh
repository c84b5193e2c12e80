#!/usr/bin/env bash
# The JSON import of one entry with KEYS keys (default 2 million: "date" and the rest unknown
# keys the import passes over, each a distinct name), beside python3's json.load of the same
# file; medians of RUNS runs as whole processes (GNU time), with the peak resident memory of
# each. The duplicate-key check of an entry must keep this linear. Prints a row of
# bench/run_all.sh ("ROW ...").
# Usage: bench/import_keys.sh PENWICK_BINARY DIARY_MAKER [RUNS] [KEYS]
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
runs=${3:-5}
keys=${4:-2000000}
work=$(mktemp -d /tmp/penwick-import-keys-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'pw\n' > pw
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() { /usr/bin/time -f '%e %M' -o time.out "$@" >/dev/null 2>&1; cat time.out; }

python3 - "$keys" > keys.json <<'PY'
import sys
n = int(sys.argv[1])
out = sys.stdout
out.write('{"entries": [{"date": "2024-01-01", "title": "many keys", "body": "one entry"')
for i in range(n - 3):
    out.write(', "k%d": %d' % (i, i))
out.write('}]}\n')
PY

pw_times=() py_times=() pw_kib=0 py_kib=0
for _ in $(seq "$runs"); do
  rm -f copy.cat
  "$maker" make copy.cat 0
  read -r s k <<< "$(timed sh -c "exec '$penwick' --import-diary copy.cat --format json --password-fd 3 3<pw <keys.json")"
  pw_times+=("$s"); [ "$k" -gt "$pw_kib" ] && pw_kib=$k
  read -r s k <<< "$(timed sh -c "exec python3 -c 'import json,sys; json.load(sys.stdin)' <keys.json")"
  py_times+=("$s"); [ "$k" -gt "$py_kib" ] && py_kib=$k
done
entries=$(( $(stat -c %s copy.cat) / 2650 - 1 ))
[ "$entries" = 1 ] || { echo "import_keys.sh: the import left $entries entries, not 1" >&2; exit 1; }
pw_ms=$(printf '%s\n' "${pw_times[@]}" | median | awk '{ printf "%.0f", $1 * 1000 }')
py_ms=$(printf '%s\n' "${py_times[@]}" | median | awk '{ printf "%.0f", $1 * 1000 }')
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio=$(awk -v a="$pw_ms" -v b="$py_ms" 'BEGIN { printf "%.2f", a / b }')
met=$(awk -v a="$pw_ms" -v b="$py_ms" 'BEGIN { print (a <= b) ? "yes" : "NO" }')
label=$(awk -v n="$keys" 'BEGIN { if (n % 1000000 == 0) printf "%dM", n / 1000000; else printf "%dk", n / 1000 }')
echo "ROW JSON import, one entry of $label keys (ms)|$pw_ms|$(mib "$pw_kib")|python3 json.load $py_ms|$(mib "$py_kib")|$ratio|<= python3|$met"
