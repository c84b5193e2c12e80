#!/usr/bin/env bash
# Merging two copies of a 100k-entry diary (265 MB each), each with 100 changes since their
# common version (40 entries written over in place, 30 deleted, 30 added): git's merge driver
# (--merge-driver BASE OURS THEIRS) and the merge of a sync tool's conflict copy (--merge FILE
# OTHER), timed as whole processes with their peak memory, beside cp of the two copies and a
# flush of what cp wrote. Medians of RUNS runs after one not counted, a warm page cache; ours
# (FILE) is copied afresh before every run, outside the time.
# Prints rows "ROW measure|Penwick|peak RSS|reference|ref. peak RSS|ratio|goal|met" on standard
# output, as bench/run_all.sh collects them; progress on standard error.
# Usage: bench/merge.sh [RUNS] [BUILD_DIR]   (a Release build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=$(mkdir -p "${2:-$root/build/bench}" && cd "${2:-$root/build/bench}" && pwd)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENWICK_BENCH=ON -DPENWICK_TESTS=ON >/dev/null
cmake --build "$build" -j8 --target penwick penwick_bigdiary >/dev/null
penwick="$build/src/penwick"; maker="$build/bench/penwick_bigdiary"
work=$(mktemp -d /tmp/penwick-merge-XXXXXX); trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
yes_if() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# changed BASE OUT SEED: BASE with 40 entries written over (one byte of the text changed), 30
# deleted and 30 added (copies of others, changed the same way), each side its own.
changed() {
  python3 - "$@" <<'PY'
import random, sys
base, out, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
size = 2650
rng = random.Random(seed)
with open(base, "rb") as f:
    records = f.read()
n = len(records) // size
picked = rng.sample(range(1, n), 70)
over, gone = set(picked[:40]), set(picked[40:])
with open(out + ".removed", "w") as f:
    f.write("".join("%d\n" % r for r in sorted(picked)))
def changed(record, k):
    at = 28 + 100 + k % 2000
    return record[:at] + bytes([record[at] ^ (seed * 31 + k) % 255 + 1]) + record[at + 1:]
with open(out, "wb") as f:
    for r in range(n):
        record = records[r * size:(r + 1) * size]
        if r in gone:
            continue
        f.write(changed(record, r) if r in over else record)
    for k in range(30):
        r = rng.randrange(1, n)
        f.write(changed(records[r * size:(r + 1) * size], n + k))
PY
}

echo "merge: making the diaries" >&2
"$maker" make "$work/base.cat" 100000
changed "$work/base.cat" "$work/ours.cat" 1
changed "$work/base.cat" "$work/theirs.cat" 2
cat "$work"/*.cat > /dev/null

# timed NAME COMMAND...: "MS KIB", the median time of COMMAND and its peak memory, with ours
# copied afresh to run.cat (and the cp reference's copies removed) before every run.
timed() {
  local ms kib times=()
  for i in $(seq 0 "$runs"); do
    cp "$work/ours.cat" "$work/run.cat"
    rm -rf "$work/copies" && mkdir "$work/copies"
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null || { echo "merge.sh: $1 failed" >&2; return 1; }
    t1=$(date +%s%N)
    [ "$i" = 0 ] || times+=("$(calc "($t1 - $t0) / 1000000" 1)")
  done
  ms=$(printf '%s\n' "${times[@]}" | median)
  kib=$(cat "$work/rss")
  echo "$ms $kib"
}

cd "$work"
read -r cp_ms cp_kib <<< "$(timed sh -c 'cp ours.cat theirs.cat copies/ && sync copies/ours.cat copies/theirs.cat')"
[ -n "$cp_ms" ] || exit 1
read -r ms kib <<< "$(timed "$penwick" --merge-driver base.cat run.cat theirs.cat)"
[ -n "$ms" ] || exit 1
# The merged diary: the base's entries less those either side wrote over or deleted, plus the
# 70 new records of each side.
merged=$(( $(stat -c %s run.cat) / 2650 - 1 ))
expected=$(( 100000 - $(sort -u ours.cat.removed theirs.cat.removed | wc -l) + 140 ))
[ "$merged" = "$expected" ] || { echo "merge.sh: the merge holds $merged entries, not $expected" >&2; exit 1; }
echo "ROW Merge driver: two 100k-entry copies, 100 changes each (ms)|$ms|$(calc "$kib / 1024" 1)|cp + flush of both $cp_ms|$(calc "$cp_kib / 1024" 1)|$(calc "$ms / $cp_ms")|<= 1.5; hashes, not records: < 32 MiB|$(yes_if "$ms <= 1.5 * $cp_ms && $kib < 32768")"
read -r ms kib <<< "$(timed "$penwick" --merge run.cat theirs.cat)"
[ -n "$ms" ] || exit 1
echo "ROW --merge of a 100k-entry conflict copy, 100 changes each (ms)|$ms|$(calc "$kib / 1024" 1)|cp + flush of both $cp_ms|$(calc "$cp_kib / 1024" 1)|$(calc "$ms / $cp_ms")|hashes, not records: < 32 MiB|$(yes_if "$kib < 32768")"
