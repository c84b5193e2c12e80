#!/usr/bin/env bash
# The layering check passes on the tree as it is and finds each kind of breach put into a copy:
# an include from a higher layer, one between side-by-side layers, one of a layer that is below
# but not declared, a screen, the stand-in PC or the terminal in a layer without screens, the
# terminal library outside the terminal, a link to a higher or undeclared library (the terminal
# from anything but the program), the source tree as an include root, a folder that is no
# layer, and an end of the program below the screens.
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

breach "host including app" sed -i '1i #include "app/session.h"' host/files.cpp
breach "host including the stand-in PC" sed -i '1i #include "pc/machine.h"' host/settings.cpp
breach "dates including host" sed -i '1i #include "host/files.h"' dates/civildate.cpp
breach "kit including the terminal" sed -i '1i #include "terminal/termout.h"' kit/windows.cpp
breach "app including the terminal" sed -i '1i #include "terminal/terminal.h"' app/mainmenu.cpp
breach "cli including the stand-in PC" sed -i '1i #include "pc/keys.h"' cli/commandline.cpp
breach "formats including the terminal" sed -i '1i #include "terminal/colours.h"' formats/entryshape.cpp
breach "diary including the stand-in PC" sed -i '1i #include "pc/machine.h"' diary/diary.cpp
breach "services including curses" sed -i '1i #include <curses.h>' services/clock.cpp
breach "the program including the terminal library" sed -i '1i #include <term.h>' main/main.cpp
breach "the memory backend in src" cp -r "$top/tests/memory" memory
breach "help including controls" sed -i '1i #include "controls/menu.h"' help/helpfiles.cpp
breach "a diary header including app" sed -i '1i #include "app/state.h"' diary/record.h
breach "diary including formats" sed -i '1i #include "formats/diaryformats.h"' diary/record.h
breach "formats drawing windows" sed -i '1i #include "kit/windows.h"' formats/entryshape.cpp
breach "cli including app" sed -i '1i #include "app/session.h"' cli/commandline.cpp
breach "diary including controls" sed -i '1i #include "controls/menu.h"' diary/diary.cpp
breach "kit linking controls" sed -i 's/target_link_libraries(pw_kit PUBLIC pw_pc)/target_link_libraries(pw_kit PUBLIC pw_pc pw_controls)/' CMakeLists.txt
breach "kit linking the terminal library" sed -i 's/target_link_libraries(pw_kit PUBLIC pw_pc)/target_link_libraries(pw_kit PUBLIC pw_pc PRIVATE PkgConfig::NCURSESW)/' CMakeLists.txt
breach "host linking tinfo" sed -i 's/^penwick_layer(pw_host host)$/&\ntarget_link_libraries(pw_host PRIVATE tinfo)/' CMakeLists.txt
breach "app linking the terminal" sed -i 's/target_link_libraries(pw_app PUBLIC pw_controls/target_link_libraries(pw_app PUBLIC pw_terminal pw_controls/' CMakeLists.txt
breach "cli linking the stand-in PC" sed -i 's/target_link_libraries(pw_cli PUBLIC pw_formats pw_diary)/target_link_libraries(pw_cli PUBLIC pw_formats pw_diary pw_pc)/' CMakeLists.txt
breach "formats linking the services" sed -i 's/target_link_libraries(pw_formats PUBLIC pw_diary pw_dates/target_link_libraries(pw_formats PUBLIC pw_diary pw_dates pw_services/' CMakeLists.txt
breach "the program linking the memory backend" sed -i 's/target_link_libraries(penwick PRIVATE pw_app pw_cli pw_terminal)/target_link_libraries(penwick PRIVATE pw_app pw_cli pw_terminal pw_memory)/' CMakeLists.txt
breach "diary ending the program" sed -i 's|^  return PENWICK_ERROR(EBUSY);|  PENWICK_FATAL(EBUSY, "PENWICK1");|' diary/diary.cpp
breach "cli catching an end" sed -i '$a inline void Quiet() { try { throw 1; } catch (const penwick::ProgramEnd\&) {} }' cli/modes.h
breach "dates ending the program" sed -i '$a [[noreturn]] inline void Stop() { penwick::EndProgram(1, ""); }' dates/storeddate.h
breach "formats throwing an end" sed -i '$a [[noreturn]] inline void Stop() { throw penwick::ProgramEnd{1, ""}; }' formats/entryshape.h
breach "src as an include root" sed -i '$a target_include_directories(pw_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})' CMakeLists.txt
echo "layer check: every breach found"
