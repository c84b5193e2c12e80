/*
 * Shows a text in a window for a limited wait, which a key cuts short.
 */
#include "app/commands.h"
#include "kit/windows.h"
#include "platform/platform.h"
#include "services/keyboard.h"

namespace penwick {

void ShowNotice(const std::string& text) {
  ScopedWindow notice(7, 7, 7, 49, 49, 2, 4, 3, 1);
  PrintAt(10, 9, text, 48);
  // The wait leaves the key unread; taking it here keeps it from the next screen.
  if (WaitForKeyReady(2000)) GetKey();
}

}  // namespace penwick
