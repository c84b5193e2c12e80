#!/usr/bin/env bash
# The link-alone check catches a hidden link: in a small project, a library that calls into
# another it does not link fails to build as a program of its own, and builds once the link
# is declared.
# Usage: test_link_alone.sh SOURCE_DIR
set -euo pipefail
top=$(cd "$1" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

echo 'void Helper() {}' > "$work/lower.cpp"
echo 'void Helper(); void Upper() { Helper(); }' > "$work/upper.cpp"
project() {  # the CMakeLists.txt, with the link from upper to lower or without it
  cat > "$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(linkprobe CXX)
include($top/cmake/LinkAlone.cmake)
add_library(lower STATIC lower.cpp)
add_library(upper STATIC upper.cpp)
$1
penwick_link_alone(upper)
CMAKE
  rm -rf "$work/build"
  cmake -S "$work" -B "$work/build" > /dev/null && cmake --build "$work/build" > "$work/log" 2>&1
}

if project ""; then echo "FAIL: a library calling into one it does not link passed"; exit 1; fi
grep -q "Helper" "$work/log" || { echo "FAIL: the failed link does not name the missing symbol"; cat "$work/log"; exit 1; }
project "target_link_libraries(upper PUBLIC lower)" || { echo "FAIL: the declared link failed"; cat "$work/log"; exit 1; }
echo "link alone: a hidden link is found, a declared one passes"
