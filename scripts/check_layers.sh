#!/usr/bin/env bash
# Checks the layering of src/: every #include of a project header names the file's own folder or
# a layer it may use, every library in src/CMakeLists.txt links only layers it may use, and no
# target takes a whole source tree as an include root. Layers, lowest first, with the layers
# each is declared to use (and so, through them, the ones below those):
#   platform; kit: platform; services: kit; controls, help (side by side): services;
#   diary: platform; formats: diary, services; cli: formats, diary;
#   app: controls, help, diary, cli (only main() uses cli: it picks a mode or the screens).
# formats and cli draw no screens: they include nothing of kit, controls or help.
# Below the screens nothing ends the program: diary, formats and cli neither throw nor catch a
# ProgramEnd (nor call what throws one); the diary layer hands a failure back as a DiaryError.
# Usage: check_layers.sh [SRC_DIR]   (prints each breach; exit status 1 when there is one)
set -euo pipefail
src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}

rank() {
  case $1 in
    platform) echo 1 ;; kit) echo 2 ;; services) echo 3 ;; controls | help) echo 4 ;;
    diary) echo 5 ;; formats) echo 6 ;; cli) echo 7 ;; app) echo 8 ;; *) echo 0 ;;
  esac
}

declared() {
  case $1 in
    kit) echo platform ;; services) echo kit ;; controls | help) echo services ;;
    diary) echo platform ;; formats) echo diary services ;; cli) echo formats diary ;;
    app) echo controls help diary cli ;; *) echo "" ;;
  esac
}

# The layers A may use: those it declares, and theirs, down to the platform.
reachable() {
  local layer
  for layer in $(declared "$1"); do
    echo "$layer"
    reachable "$layer"
  done | sort -u
}

screenless() { [ "$1" = formats ] || [ "$1" = cli ]; }
draws() { [ "$1" = kit ] || [ "$1" = controls ] || [ "$1" = help ]; }

declare -A reaches
for layer in platform kit services controls help diary formats cli app; do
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

# Ending the program belongs to the screens, the terminal and the signals.
for layer in diary formats cli; do
  [ -d "$src/$layer" ] || continue
  while IFS=: read -r file line _; do
    echo "${file#"$src"/}:$line: $layer ends the program"
    breaches=$((breaches + 1))
  done < <(grep -HnwE 'ProgramEnd|PENWICK_FATAL|FatalError|EndProgram' "$src/$layer"/* 2>/dev/null)
done

# The libraries: target_link_libraries(pw_LAYER ... pw_OTHER ...).
cmake_file="$src/CMakeLists.txt"
if [ -f "$cmake_file" ]; then
  while read -r target others; do
    layer=${target#pw_}
    for other in $others; do
      if ! may_use "$layer" "${other#pw_}" || [ "$layer" = "${other#pw_}" ]; then
        echo "CMakeLists.txt: $target links $other"
        breaches=$((breaches + 1))
      fi
    done
  done < <(tr '\n' ' ' < "$cmake_file" | grep -oE 'target_link_libraries\(pw_[a-z]+[^)]*\)' |
    sed -E 's/target_link_libraries\((pw_[a-z]+)([^)]*)\)/\1 \2/; s/(PUBLIC|PRIVATE|INTERFACE)//g' |
    awk '{ printf "%s", $1; for (i = 2; i <= NF; ++i) if ($i ~ /^pw_/) printf " %s", $i; print "" }')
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
