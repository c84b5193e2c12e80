#!/usr/bin/env bash
# Sealed diaries beside scrambled ones at 10k and 100k entries: listing, search, deletion and
# append through the diary layer, the same code for both; the unlock (Argon2id) time and the
# memory it takes. Prints rows "measure|sealed|scrambled|ratio|goal|met" on standard output,
# one a line, as bench/run_all.sh collects them; progress on standard error.
# Usage: bench/sealed.sh [RUNS] [BUILD_DIR]   (a Release build with -DPENWICK_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
build=${2:-$root/build/bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENWICK_BENCH=ON -DPENWICK_TESTS=ON >/dev/null
cmake --build "$build" -j8 --target penwick_sealed penwick_bigdiary >/dev/null
sealed="$build/bench/penwick_sealed"; maker="$build/bench/penwick_bigdiary"
work=$(mktemp -d /tmp/penwick-sealed-XXXXXX); trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
yes_if() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }

for size in 10k 100k; do
  n=${size%k}000
  echo "sealed: making the $size diaries" >&2
  "$maker" make "$work/d$size.cat" "$n"
  "$sealed" seal "$work/d$size.cat" "$work/s$size.cat"
  for op in list search-hit search-none delete-middle append; do
    plain=$("$sealed" time "$work/d$size.cat" "$op" "$runs")
    seal=$("$sealed" time "$work/s$size.cat" "$op" "$runs")
    r=$(calc "$seal / $plain")
    goal="-"; met="-"
    case $op in list | search-*) goal="<= 3"; met=$(yes_if "$r <= 3") ;; esac
    echo "$size entries sealed: $op (ms, vs scrambled)|$seal|$plain|$r|$goal|$met"
  done
done
read -r unlock peak kept < <("$sealed" unlock "$work/s10k.cat" "$runs")
echo "Sealed: unlock, Argon2id 64 MiB (ms)|$unlock|-|-|about 500|$(yes_if "$unlock >= 250 && $unlock <= 1000")"
echo "Sealed: unlock memory, peak added / kept after (MiB)|$(calc "$peak / 1024" 1) / $(calc "$kept / 1024" 1)|-|-|freed after|$(yes_if "$kept < 4096")"
