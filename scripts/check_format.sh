#!/usr/bin/env bash
# Every C++ file of src, tests, bench and fuzz as the root .clang-format lays it out.
# Usage: check_format.sh   (lists the files that differ; exit status 1 when there is one)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 clang-format --dry-run --Werror
echo "format: every file as .clang-format lays it out"
