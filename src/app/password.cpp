#include "app/commands.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"

namespace penwick {

std::string RemoveBlanks(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  return kept;
}

bool AskPassword() {
  OpenWindow(7, 7, 7, 49, 49, 2, 4, 3);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    LocateCursor(10, 9);
    SetColour(0, 3);
    PrintText("Enter password for " + program.currentDiaryName + ": ");
    // Black on black: the typed characters cannot be read on the screen.
    SetColour(0, 0);
    std::string line = PromptedInput("", false, false);
    PrintAt(10, 22, std::string(30, ' '), 51);
    if (line == program.currentPassword) {
      CloseWindow(1);
      return true;
    }
  }
  return false;
}

}  // namespace penwick
