#!/usr/bin/env bash
# Builds Penwick with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# unit and scenario tests (GoogleTest), the end-to-end tests in tmux and X terminals, the fault
# and kill runs, the fuzz replays, the package check and the layer, format and tidy checks.
# --quick runs only the unit and scenario tests and the layer, format and tidy checks: the
# developer's loop. Other arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
labels=()
if [ "${1:-}" = --quick ]; then
  shift
  labels=(-L '^(unit|scenario|style)$')
fi
bash "$top/scripts/deps.sh" test
build="$top/build/test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPENWICK_TESTS=ON -DPENWICK_SANITIZE=ON \
  -DPENWICK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "${labels[@]}" "$@"
