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

bool AskPassword(Session& s) {
  ScopedWindow window(7, 7, 7, 49, 49, 2, 4, 3, 1);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    LocateCursor(10, 9);
    SetColour(0, 3);
    PrintText("Enter password for " + s.program.currentDiaryName + ": ");
    // Black on black: the typed characters cannot be read on the screen.
    SetColour(0, 0);
    std::string line = PromptedInput("", false, false);
    PrintAt(10, 22, std::string(30, ' '), 51);
    if (line == s.program.currentPassword) return true;
  }
  // Three wrong answers end the program on the password window.
  window.Keep();
  return false;
}

}  // namespace penwick
