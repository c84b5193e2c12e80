#include "app/commands.h"
#include "app/recovery.h"
#include "app/replaceddiary.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/clock.h"

namespace penwick {

Place ExitProgram(Session& s) {
  // Exit does not ask about an entry that was not saved; it is kept as an abnormal end keeps it,
  // while its diary is still open.
  ForgetSavedIfReplaced(s);
  s.program.endReport = KeepUnsavedEntry(s);
  s.entry.keptText = s.entry.entryText;
  PrepareCrashKeep(s);  // kept once is enough
  CloseWindow(1);
  CloseWindow(1);
  s.entry.entryWindowOpen = false;
  s.program.mainFrameOpen = false;
  s.CloseDiary();
  SetClock(2, 60, 49, 0, 0);
  ShowCredits();
  s.program.exitStatus = 0;
  return Place::End;
}

void ShowCredits() {
  SetTextMode(40, 25);
  SetCursorVisible(false);
  PrintAt(6, 8, "Penwick diary " PENWICK_VERSION, 4);
  PrintAt(9, 8, "Your entries stay scrambled", 4);
  Delay(700);
  PrintAt(12, 8, "Report problems in the", 1);
  PrintAt(13, 8, "issue tracker of the", 1);
  PrintAt(14, 8, "Penwick repository", 1);
  Delay(700);
  PrintAt(17, 8, "       Thank You", 14);
  Delay(500);
}

}  // namespace penwick
