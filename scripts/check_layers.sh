#!/usr/bin/env bash
# Checks the layering of src/: every #include of a project header names the file's own folder or
# a layer it may use, every library in src/CMakeLists.txt links only layers it may use, and no
# target takes a whole source tree as an include root. Layers, lowest first, with the layers
# each is declared to use (and so, through them, the ones below those):
#   host (files, settings, the program's end, child programs);
#   pc (the stand-in for the PC): host; dates (pure calendar rules), beside pc: none;
#   terminal (the real terminal): pc; kit, beside terminal: pc; services: kit, dates;
#   controls, help (side by side): services;
#   diary: host; formats: diary, dates; cli: formats, diary;
#   app: controls, help, diary, formats; main (the program): app, cli, terminal.
# formats and cli draw no screens: they include nothing of the stand-in PC, the terminal, the
# kit, controls or help. Only the terminal includes or links the terminal library, and only
# main links the terminal.
# Below the screens nothing ends the program: dates, diary, formats and cli neither throw nor
# catch a ProgramEnd (nor call what throws one); the diary layer hands a failure back as a
# DiaryError.
# Usage: check_layers.sh [SRC_DIR]   (prints each breach; exit status 1 when there is one)
#        check_layers.sh --uses LAYER   (prints the layers LAYER may use, one a line)
set -euo pipefail

layers="host pc dates terminal kit services controls help diary formats cli app main"

rank() {
  case $1 in
    host) echo 1 ;; pc | dates) echo 2 ;; terminal | kit) echo 3 ;; services) echo 4 ;;
    controls | help) echo 5 ;; diary) echo 6 ;; formats) echo 7 ;; cli) echo 8 ;; app) echo 9 ;;
    main) echo 10 ;; *) echo 0 ;;
  esac
}

declared() {
  case $1 in
    pc) echo host ;; terminal | kit) echo pc ;; services) echo kit dates ;;
    controls | help) echo services ;; diary) echo host ;; formats) echo diary dates ;;
    cli) echo formats diary ;; app) echo controls help diary formats ;; main) echo app cli terminal ;;
    *) echo "" ;;
  esac
}

# The layers A may use: those it declares, and theirs, down to the host.
reachable() {
  local layer
  for layer in $(declared "$1"); do
    echo "$layer"
    reachable "$layer"
  done | sort -u
}

if [ "${1:-}" = --uses ]; then
  reachable "$2"
  exit 0
fi
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}

screenless() { [ "$1" = formats ] || [ "$1" = cli ]; }
draws() { case $1 in pc | terminal | kit | controls | help) return 0 ;; *) return 1 ;; esac; }

declare -A reaches
for layer in $layers; do
  reaches[$layer]=" $(reachable "$layer" | tr '\n' ' ')"
done

# A may use B: the same folder, or a layer it reaches, and never a drawing one from a layer
# without screens. Every declared use goes down the ranks, so no arrow runs back up.
may_use() {
  [ "$1" = "$2" ] && return 0
  screenless "$1" && draws "$2" && return 1
  [ "$(rank "$2")" -lt "$(rank "$1")" ] && [[ ${reaches[$1]:-} == *" $2 "* ]]
}

breaches=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  if [ "$(rank "$layer")" -eq 0 ]; then
    echo "unknown layer: src/$layer"
    breaches=$((breaches + 1))
    continue
  fi
  while IFS=: read -r file line used; do
    if ! may_use "$layer" "$used"; then
      echo "${file#"$src"/}:$line: $layer includes $used"
      breaches=$((breaches + 1))
    fi
  done < <(grep -HnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$dir"* 2>/dev/null |
    sed -E 's/^([^:]+):([0-9]+):.*"([a-z]+)\/$/\1:\2:\3/')
done

# The terminal library's headers (curses.h, term.h and the like) belong to the terminal alone.
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  [ "$layer" = terminal ] && continue
  while IFS=: read -r file line _; do
    echo "${file#"$src"/}:$line: $layer includes the terminal library"
    breaches=$((breaches + 1))
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(n?curses(w)?/)?(n?curses|term|termcap|unctrl|panel|menu|form|tic)\.h>' \
    "$dir"* 2>/dev/null)
done

# Ending the program belongs to the screens, the terminal and the signals.
for layer in dates diary formats cli; do
  [ -d "$src/$layer" ] || continue
  while IFS=: read -r file line _; do
    echo "${file#"$src"/}:$line: $layer ends the program"
    breaches=$((breaches + 1))
  done < <(grep -HnwE 'ProgramEnd|PENWICK_FATAL|FatalError|EndProgram' "$src/$layer"/* 2>/dev/null)
done

# The libraries: target_link_libraries(pw_LAYER ... pw_OTHER ...), and the program's
# target_link_libraries(penwick ...) as the main layer's. Only the terminal links the terminal
# library (ncursesw, or its tinfo).
cmake_file="$src/CMakeLists.txt"
if [ -f "$cmake_file" ]; then
  while read -r target others; do
    layer=${target#pw_}
    [ "$target" = penwick ] && layer=main
    for other in $others; do
      if [[ ${other,,} =~ curses|tinfo ]]; then
        if [ "$layer" != terminal ]; then
          echo "CMakeLists.txt: $target links the terminal library ($other)"
          breaches=$((breaches + 1))
        fi
      elif [[ $other != pw_* ]]; then
        continue
      elif ! may_use "$layer" "${other#pw_}" || [ "$layer" = "${other#pw_}" ]; then
        echo "CMakeLists.txt: $target links $other"
        breaches=$((breaches + 1))
      fi
    done
  done < <(tr '\n' ' ' < "$cmake_file" | grep -oE 'target_link_libraries\((pw_[a-z]+|penwick)[ )][^)]*\)' |
    sed -E 's/target_link_libraries\((pw_[a-z]+|penwick)([^)]*)\)/\1 \2/; s/(PUBLIC|PRIVATE|INTERFACE)//g')
  # A source tree as an include root would let any target reach every layer's headers.
  if grep -nE 'include_directories\([^)]*\$\{(CMAKE_CURRENT_SOURCE_DIR|PROJECT_SOURCE_DIR)\}(/src)?[ )]' \
    "$cmake_file"; then
    echo "CMakeLists.txt: a target takes the source tree as an include root"
    breaches=$((breaches + 1))
  fi
fi

if [ "$breaches" -gt 0 ]; then
  echo "layering: $breaches breach(es)"
  exit 1
fi
echo "layering: every include and link goes down"
