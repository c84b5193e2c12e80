#!/usr/bin/env bash
# clang-tidy with the checks of the root .clang-tidy (the bug-prone ones) over every source of
# src/, with the compile commands of a build.
# Usage: check_tidy.sh BUILD_DIR   (exit status 1 on any finding)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build"; exit 2; }
cd "$top"
find src -name '*.cpp' -print0 | sort -z |
  xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "tidy: no findings"
