#!/usr/bin/env bash
# Runs the unit and scenario tests once under valgrind (memcheck), in a build without the
# sanitizers, which do not mix with it. Fails on any memory error or leak.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/deps.sh" test
if ! command -v valgrind > /dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq valgrind > /dev/null; else echo "Run: sudo apt-get install -y valgrind" >&2; exit 1; fi
fi
build="$top/build/valgrind"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPENWICK_TESTS=ON > /dev/null
cmake --build "$build" -j"$(nproc)" --target penwick_tests penwick_scenarios > /dev/null
for program in penwick_tests penwick_scenarios; do
  valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --quiet "$build/tests/$program" --gtest_brief=1 "$@"
done
