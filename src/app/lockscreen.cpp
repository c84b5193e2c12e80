#include "app/commands.h"
#include "controls/lineinput.h"
#include "host/passwordline.h"
#include "kit/windows.h"
#include "pc/machine.h"

namespace penwick {

Place LockScreen(Session& s) {
  // Page 0 keeps its cells and its own cursor position; the colours and the cursor's look are
  // shared by both pages, so they are put back on the way out.
  const int foreground = CurrentForeground(), background = CurrentBackground();
  const bool cursorVisible = CursorVisible();
  int cursorStart, cursorEnd;
  GetCursorShape(cursorStart, cursorEnd);

  SetActivePage(1);
  SetVisualPage(1);
  for (;;) {
    SetColour(0, 0);
    LocateCursor(1, 1);
    std::string line = PromptedInput("", false, false);
    const bool right = line == s.program.currentPassword;
    WipeText(line);
    if (right) break;
    Beep();
    SetCursorVisible(false);
    PrintAt(20, 25, "Incorrect password", 14);
    WaitForKeyReady(2000);  // a key ends the wait and stays for the next attempt
    PrintAt(20, 25, std::string(22, ' '), 0);
  }
  SetActivePage(0);
  SetVisualPage(0);
  SetColour(foreground, background);
  SetCursorShape(cursorStart, cursorEnd);
  SetCursorVisible(cursorVisible);
  return Place::MainMenu;
}

}  // namespace penwick
