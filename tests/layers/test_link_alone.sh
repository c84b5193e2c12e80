#!/usr/bin/env bash
# The link-alone check catches a hidden link: in a small project, a library that calls into
# another it does not link fails to build as a program of its own, and builds once the link
# is declared. Then the project's own link graph, as CMake configures it: every layer's library
# (and the tests' memory backend) is linked alone, each links only the layers it declares
# (scripts/check_layers.sh --uses), only the terminal links the terminal library, and the
# memory backend only the stand-in PC. A breach of each put into a copy of the tree is found.
# Usage: test_link_alone.sh SOURCE_DIR
set -euo pipefail
top=$(cd "$1" && pwd)
check="$top/scripts/check_layers.sh"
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

# The direct links of the tree at $1 as CMake configures it ("FROM TO" a line), into $2.
links_of() {
  rm -rf "$work/graph"
  cmake -S "$1" -B "$work/graph" -DPENWICK_TESTS=ON --graphviz="$work/graph/links.dot" > "$work/graph.log" 2>&1 ||
    { echo "FAIL: the tree at $1 does not configure"; cat "$work/graph.log"; exit 1; }
  sed -nE 's#^ *"node[0-9]+" -> "node[0-9]+".*// ([^ ]+) -> ([^ ]+)$#\1 \2#p' "$work/graph/links.dot" > "$2"
}

# The breaches of the link graph in links file $1 of the tree at $2, one a line.
graph_breaches() {
  local layer from to uses
  for layer in $(cd "$2/src" && ls -d -- */ | tr -d /); do
    [ "$layer" = main ] && continue
    grep -qx "pw_${layer}_alone pw_$layer" "$1" || echo "pw_$layer is not linked alone"
  done
  grep -qx "pw_memory_alone pw_memory" "$1" || echo "pw_memory is not linked alone"
  while read -r from to; do
    case $from in
      penwick) layer=main ;;
      pw_memory) layer=memory ;;
      pw_*_alone) continue ;;
      pw_*) layer=${from#pw_} ;;
      *) continue ;;
    esac
    if [[ ${to,,} =~ curses|tinfo ]]; then
      [ "$layer" = terminal ] || echo "$from links the terminal library ($to)"
      continue
    fi
    [[ $to == pw_* ]] || continue
    if [ "$layer" = memory ]; then
      uses=$(printf 'pc\n%s' "$(bash "$check" --uses pc)")
    else
      uses=$(bash "$check" --uses "$layer")
    fi
    grep -qxF -- "${to#pw_}" <<< "$uses" || echo "$from links $to"
  done < "$1"
}

links_of "$top" "$work/links"
found=$(graph_breaches "$work/links" "$top")
[ -z "$found" ] || { echo "FAIL: the tree's own links break the layering:"; echo "$found"; exit 1; }
echo "link graph: every layer linked alone, each with only its declared layers"

copy="$work/copy"
plant() {  # NAME, FILE (from the top of the tree), then a command that damages it in a copy
  local name=$1 file=$2; shift 2
  rm -rf "$copy"; mkdir "$copy"
  (cd "$top" && cp -r CMakeLists.txt cmake src tests fuzz bench help doc README.md "$copy"/)
  (cd "$copy" && "$@" "$file")
  links_of "$copy" "$work/planted"
  found=$(graph_breaches "$work/planted" "$copy")
  [ -n "$found" ] || { echo "FAIL: $name passed the link graph"; exit 1; }
  echo "found: $name: $(echo "$found" | head -n 1)"
}
plant "cli linking the stand-in PC" src/CMakeLists.txt \
  sed -i 's/target_link_libraries(pw_cli PUBLIC pw_formats pw_diary)/&\ntarget_link_libraries(pw_cli PRIVATE pw_pc)/'
plant "kit linking the terminal library" src/CMakeLists.txt \
  sed -i 's/target_link_libraries(pw_kit PUBLIC pw_pc)/&\ntarget_link_libraries(pw_kit PRIVATE PkgConfig::NCURSESW)/'
plant "app linking the terminal" src/CMakeLists.txt \
  sed -i 's/target_link_libraries(pw_app PUBLIC pw_controls/target_link_libraries(pw_app PUBLIC pw_terminal pw_controls/'
plant "the program linking the memory backend" CMakeLists.txt \
  sed -i '$a target_link_libraries(penwick PRIVATE pw_memory)'
plant "the memory backend linking the terminal" tests/memory/CMakeLists.txt \
  sed -i 's/target_link_libraries(pw_memory PUBLIC pw_pc)/target_link_libraries(pw_memory PUBLIC pw_pc pw_terminal)/'
plant "dates not linked alone" src/CMakeLists.txt sed -i 's/foreach(layer host pc dates /foreach(layer host pc /'
echo "link graph: every planted breach found"
