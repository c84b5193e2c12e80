#!/usr/bin/env bash
# The layering check passes on the tree as it is and finds each kind of breach put into a copy:
# an include from a higher layer, one between the side-by-side controls and help, one of a layer
# that is below but not declared, a screen in a layer without screens, a link to a higher
# library, the source tree as an include root, and an end of the program below the screens.
# Usage: test_check_layers.sh SOURCE_DIR
set -euo pipefail
top=$(cd "$1" && pwd)
check="$top/scripts/check_layers.sh"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

bash "$check" "$top/src" > /dev/null || { echo "FAIL: the tree itself breaks the layering"; bash "$check" "$top/src"; exit 1; }

breach() {  # NAME, then a command that damages the copy in $work/src
  local name=$1; shift
  rm -rf "$work/src"; cp -r "$top/src" "$work/src"
  (cd "$work/src" && "$@")
  if out=$(bash "$check" "$work/src"); then
    echo "FAIL: $name passed the check"; exit 1
  fi
  echo "$out" | grep -q "breach" || { echo "FAIL: $name: no count of breaches"; exit 1; }
  echo "found: $name: $(echo "$out" | head -n 1)"
}

breach "platform including app" sed -i '1i #include "app/session.h"' platform/files.cpp
breach "help including controls" sed -i '1i #include "controls/menu.h"' help/helpfiles.cpp
breach "a diary header including app" sed -i '1i #include "app/state.h"' diary/record.h
breach "diary including formats" sed -i '1i #include "formats/diaryformats.h"' diary/record.h
breach "formats drawing windows" sed -i '1i #include "kit/windows.h"' formats/entryshape.cpp
breach "cli including app" sed -i '1i #include "app/session.h"' cli/commandline.cpp
breach "diary including controls" sed -i '1i #include "controls/menu.h"' diary/diary.cpp
breach "kit linking controls" sed -i 's/target_link_libraries(pw_kit PUBLIC pw_platform)/target_link_libraries(pw_kit PUBLIC pw_platform pw_controls)/' CMakeLists.txt
breach "diary ending the program" sed -i 's|^  return PENWICK_ERROR(EBUSY);|  PENWICK_FATAL(EBUSY, "PENWICK1");|' diary/diary.cpp
breach "cli catching an end" sed -i '$a inline void Quiet() { try { throw 1; } catch (const penwick::ProgramEnd\&) {} }' cli/modes.h
breach "formats throwing an end" sed -i '$a [[noreturn]] inline void Stop() { throw penwick::ProgramEnd{1, ""}; }' formats/entryshape.h
breach "src as an include root" sed -i '$a target_include_directories(pw_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})' CMakeLists.txt
echo "layer check: every breach found"
