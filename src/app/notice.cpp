#include "app/commands.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/keyboard.h"

namespace penwick {

void ShowNotice(const std::string& text, const std::string& second) {
  ScopedWindow notice(7, 7, 7, 49, 49, 2, 4, 3, 1);
  PrintAt(10, 9, text, 48);
  // Within the frame: a longer line (a file's name) ends in "...".
  constexpr size_t kWidth = 46;
  if (!second.empty())
    PrintAt(11, 9, second.size() <= kWidth ? second : second.substr(0, kWidth - 3) + "...", 48);
  if (WaitForKeyReady(2000)) GetKey();
}

}  // namespace penwick
