/*
 * Shows the open diary's created date and description, read from its header in record 1, until the
 * prompt is answered.
 */
#include "app/commands.h"
#include "app/fatal.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "pc/machine.h"

namespace penwick {

Place ShowDiaryInfo(Session& s) {
  ScopedWindow info(7, 7, 8, 55, 49, 2, 4, 3, 1);
  PromptTidy tidy;
  EndIfFailed(s.diary.ReadRecord(1, s.recordBuffer));
  s.entry.loadedDate = FieldText(s.recordBuffer, Field::Date);
  // The field is 2622 wide; cut to 35, it follows the 13-character label from column 9 and ends at
  // column 56.
  std::string description = FieldText(s.recordBuffer, Field::Text).substr(0, 35);
  PrintAt(9, 9, "Date Created: " + s.entry.loadedDate, 48);
  PrintAt(11, 9, "Description: " + description, 48);
  LocateCursor(13, 9);
  SetColour(0, 3);
  PromptedInput("Press any key to continue: ", false, false);
  return Place::MainMenu;
}

}  // namespace penwick
