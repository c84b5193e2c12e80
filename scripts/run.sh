#!/usr/bin/env bash
# Builds Penwick and starts it in the directory this script was called from, the folder that
# holds the diaries: cd ~/diaries && bash ~/penwick/scripts/run.sh
set -euo pipefail
here=$(pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Keys typed ahead while it builds (a password) are neither shown nor left for the shell or the
# program: echo is off meanwhile and they are dropped before the start. The terminal's modes
# come back on every way out. Input that is not a terminal is left alone.
if [ -t 0 ]; then
  modes=$(stty -g)
  restore() { stty "$modes" 2> /dev/null || true; }
  trap restore EXIT
  for signal in INT TERM HUP QUIT; do
    # shellcheck disable=SC2064  # the signal's name is meant to be fixed now
    trap "restore; trap - $signal EXIT; kill -$signal \$\$" "$signal"
  done
  stty -echo
fi
bash "$top/scripts/deps.sh"
echo "penwick: building in $top/build/release ..." >&2
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/release" -j"$(nproc)" >/dev/null
cd "$here"
# Help files from the source tree, unless the user chose a help directory.
export HELP="${HELP:-$top/help/}"
if [ -t 0 ]; then
  # What was typed while building goes, unread (perl-base is part of every Debian system).
  perl -MPOSIX -e 'POSIX::tcflush(0, POSIX::TCIFLUSH())' || true
  restore
  trap - EXIT INT TERM HUP QUIT
fi
exec "$top/build/release/src/penwick" "$@"
