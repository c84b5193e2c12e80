#!/usr/bin/env bash
# Peak memory and time of whole-diary export and import at growing diary sizes (Release
# build, /usr/bin/time): the peak should stay the same whatever the number of entries, since
# both stream entry by entry.
# Usage: bench/transfer_memory.sh [SIZES...]   (default: 1000 10000 100000 entries)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/transfer-bench"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPENWICK_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target penwick diarycheck >/dev/null
penwick="$build/src/penwick"
check="$build/tests/diarycheck"
work=$(mktemp -d /tmp/penwick-transfer-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf 'pw\n' > "$work/pw"

# measure LABEL COMMAND...: prints "LABEL peak-KiB seconds".
measure() {
  local label=$1; shift
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" 2>/dev/null
  printf '%-32s %8s KiB %7s s\n' "$label" $(cat "$work/time")
}

cd "$work"
for n in "${sizes[@]}"; do
  "$check" --make diary.cat pw "$n"
  for format in jrnl json markdown; do
    measure "$n entries: export $format" sh -c "'$penwick' --export-diary diary.cat --format $format --password-fd 3 3<pw >out.$format"
  done
  for format in jrnl json; do
    "$check" --make copy.cat pw 0
    measure "$n entries: import $format" sh -c "'$penwick' --import-diary copy.cat --format $format --password-fd 3 3<pw <out.$format"
  done
  echo "  ($(stat -c %s diary.cat) bytes of diary, $(stat -c %s out.json) bytes of JSON)"
done
