#!/usr/bin/env bash
# Builds Penwick with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# unit and scenario tests (GoogleTest) and the end-to-end tests in tmux.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh" test
build="$top/build/test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPENWICK_TESTS=ON -DPENWICK_SANITIZE=ON \
  -DPENWICK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
