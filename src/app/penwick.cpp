#include "app/penwick.h"

#include "kit/windows.h"
#include "platform/programend.h"
#include "services/keyboard.h"

RunResult RunPenwick(Backend& backend) {
  InstallBackend(&backend);
  ResetWindows();
  try {
    SetTextMode(80, 50);
    ClearScreen();
    SetCursorVisible(false);
    PrintAt(1, 34, "  Penwick  ", 14);
    OpenWindow(3, 1, 47, 78, 30, 0, 0, 0);
    while (GetKey() != 27) {
    }
    return {kExitOk, ""};
  } catch (const ProgramEnd& end) {
    return {end.status, end.message};
  }
}
