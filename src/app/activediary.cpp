/*
 * Leaves the open diary for the diary list, dropping what belonged to it but keeping entry text,
 * flagged for further editing.
 */
#include "app/commands.h"
#include "app/replaceddiary.h"
#include "kit/windows.h"

namespace penwick {

Place ActiveDiary(Session& s) {
  s.program.createdFlag = 0;
  s.entries.listStart = 0;
  s.entry.askOnSave = false;
  ForgetSavedIfReplaced(s);
  s.CloseDiary();
  if (s.entry.entryWindowOpen) {
    CloseWindow(1);
    s.entry.entryWindowOpen = false;
  }
  // Only leftover text turns askOnSave, cleared above, back on.
  if (!s.entry.entryText.empty()) {
    s.entry.noOverwriteQuestion = true;
    s.entry.resumeEditing = true;
    s.entry.askOnSave = true;
  }
  // currentRecord names a record of the diary being left.
  s.entry.openedRecord = 0;
  s.menu.menuList.clear();
  s.program.diaryList.clear();
  s.program.diaryFiles.clear();
  // Matches and marks go too, as their record numbers fit only the closed diary.
  s.entries = EntryList{};
  return Place::SelectDiary;
}

}  // namespace penwick
