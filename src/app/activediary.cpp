#include "app/commands.h"
#include "kit/windows.h"

namespace penwick {

Place ActiveDiary() {
  program.createdFlag = 0;
  entries.listStart = 0;
  entry.askOnSave = false;
  diary.Close();
  if (entry.entryWindowOpen) {
    CloseWindow(1);
    entry.entryWindowOpen = false;
  }
  if (!entry.entryText.empty()) {
    entry.noOverwriteQuestion = true;
    entry.resumeEditing = true;
    entry.askOnSave = true;
  }
  // currentRecord names a record of the diary being left.
  entry.recordIsLoaded = false;
  menu.menuList.clear();
  program.diaryList.clear();
  program.diaryFiles.clear();
  entries.entryList.clear();
  entries.entryListLength = 0;
  return Place::SelectDiary;
}

}  // namespace penwick
