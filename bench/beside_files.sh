#!/usr/bin/env bash
# An export of a diary beside 100,000 files named as journals that another user made: each is
# judged by its status alone and never opened, and one line tells of them all. Timed as a whole
# process, `penwick --export-diary work.cat --password-fd 3 >/dev/null`, beside
# `find . -maxdepth 1 -name '.penwick-journal-*' -printf '%U\n' >/dev/null` in the same folder,
# which looks at each file's owner too. Medians of RUNS runs after one not counted, the two
# taken in turn. Giving the files to another user needs root: as anyone else it prints nothing.
# Prints a row "ROW measure|Penwick|peak RSS|reference|ref. peak RSS|ratio|goal|met" on standard
# output, as bench/run_all.sh collects them; progress on standard error.
# Usage: bench/beside_files.sh PENWICK MAKER [RUNS]   (a Release build; MAKER: penwick_bigdiary)
set -euo pipefail
penwick=$(readlink -f "$1")
maker=$(readlink -f "$2")
runs=${3:-5}
if [ "$(id -u)" != 0 ]; then
  echo "beside_files.sh: skipped, giving files to another user needs root" >&2
  exit 0
fi
work=$(mktemp -d /tmp/penwick-beside-XXXXXX); trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
yes_if() { awk "BEGIN { print ($1) ? \"yes\" : \"NO\" }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "beside files: making 100,000 files of another user" >&2
cd "$work"
chmod 1777 .
printf 'pw\n' > pw
"$maker" make work.cat 100 > /dev/null
python3 -c "
import os
for i in range(100000): os.close(os.open('.penwick-journal-%06d' % i, os.O_CREAT | os.O_WRONLY, 0o644))"
find . -maxdepth 1 -name '.penwick-journal-*' -exec chown 54321:54321 {} +
err=$("$penwick" --export-diary work.cat --password-fd 3 3< pw 2>&1 > /dev/null)
[ "$err" = "penwick: ignored 100000 files beside work.cat: not the owner's" ] ||
  { echo "beside_files.sh: the export said: ${err:0:200}" >&2; exit 1; }
# The files opened: none of the 100,000.
opened="-"
if command -v strace > /dev/null; then
  strace -f -qq -e trace=open,openat -o opens "$penwick" --export-diary work.cat --password-fd 3 3< pw > /dev/null 2>&1
  opened=$(grep -c 'penwick-journal-' opens || true)
fi

export_ms=() find_ms=()
for i in $(seq 0 "$runs"); do
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o rss "$penwick" --export-diary work.cat --password-fd 3 3< pw > /dev/null 2> /dev/null
  t1=$(date +%s%N)
  find . -maxdepth 1 -name '.penwick-journal-*' -printf '%U\n' > /dev/null
  t2=$(date +%s%N)
  [ "$i" = 0 ] && continue
  export_ms+=("$(calc "($t1 - $t0) / 1000000" 1)")
  find_ms+=("$(calc "($t2 - $t1) / 1000000" 1)")
done
ms=$(printf '%s\n' "${export_ms[@]}" | median)
ref=$(printf '%s\n' "${find_ms[@]}" | median)
echo "beside files: export $ms ms, find $ref ms, files opened $opened" >&2
echo "ROW Export beside 100,000 files of another user (ms; of them opened: $opened)|$ms|$(calc "$(cat rss) / 1024" 1)|find -printf %U $ref|-|$(calc "$ms / $ref")|<= 2 x find, none opened|$(yes_if "$ms <= 2 * $ref && \"$opened\" == \"0\"")"
