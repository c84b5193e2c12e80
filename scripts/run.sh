#!/usr/bin/env bash
# Builds Penwick and starts it in the directory this script was called from, the folder that
# holds the diaries: cd ~/diaries && bash ~/penwick/scripts/run.sh
set -euo pipefail
here=$(pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh"
echo "penwick: building in $top/build/release ..." >&2
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/release" -j"$(nproc)" >/dev/null
cd "$here"
# Help files from the source tree, unless the user chose a help directory.
export HELP="${HELP:-$top/help/}"
exec "$top/build/release/src/penwick" "$@"
