#include <sys/stat.h>

#include "app/commands.h"
#include "controls/menu.h"
#include "kit/windows.h"
#include "platform/platform.h"
#include "services/clock.h"

namespace penwick {

namespace {

// Opens the listed diary and reads its password; false (after telling the user) when the
// diary cannot be opened now, and the list is shown again.
bool OpenListedDiary(const DiaryName& listed) {
  // A file shorter than one record has no header, so no password could be checked, and
  // nothing may be written into it as record 1.
  struct stat info;
  if (stat(listed.file.c_str(), &info) != 0 || info.st_size < static_cast<off_t>(diary.RecordSize())) {
    ShowNotice("Diary file is damaged or empty");
    return false;
  }
  if (!diary.Open(listed.file)) {
    ShowNotice("Diary is in use");
    return false;
  }
  if (diary.RecordCount() < 1) {
    diary.Close();
    ShowNotice("Diary file is damaged or empty");
    return false;
  }
  program.currentDiaryName = listed.listed;
  program.diaryFileName = listed.file;
  diary.ReadRecord(1, recordBuffer);
  program.currentPassword = RemoveBlanks(FieldText(recordBuffer, Field::Heading));
  return true;
}

}  // namespace

Place SelectDiary() {
  if (ScreenCols() != 80 || ScreenRows() != program.screenRows) SetTextMode(80, program.screenRows);
  PrintAt(1, 34, "  Penwick  ", 14);
  // The frame of an earlier pass would stay beneath the new one for good.
  if (program.mainFrameOpen) CloseWindow(0);
  OpenWindow(3, 1, program.screenRows - 3, 78, 30, 0, 0, 0);
  program.mainFrameOpen = true;

  for (;;) {
    program.diaryList = {"", "*Create Diary*"};
    program.diaryFiles = {"", ""};
    for (const DiaryName& diary : FindDiaryFiles(19)) {
      program.diaryList.push_back(diary.listed);
      program.diaryFiles.push_back(diary.file);
    }
    program.diaryCount = static_cast<int>(program.diaryList.size()) - 1;

    int moved = 0, menuNumber = 0;
    program.selectedItem = 0;
    PickList(15, 30, 64, 2, program.diaryCount, " SELECT DIARY ", program.diaryList, program.selectedItem,
             moved, menuNumber, 0, "", 0, 0);
    int chosen = program.selectedItem;
    if (chosen == 0) {
      SetClock(2, 60, 49, 0, 0);
      program.exitStatus = 0;
      return Place::End;
    }
    if (chosen == 1) {
      Place next = CreateDiary();
      if (next == Place::SelectDiary) continue;
      if (next == Place::End) return next;
      break;
    }
    if (!OpenListedDiary({program.diaryFiles[chosen], program.diaryList[chosen]})) continue;
    if (AskPassword()) break;
    SetClock(2, 60, 49, 0, 0);
    program.exitStatus = 1;
    return Place::End;
  }
  SetColour(4, 3);
  return Place::MainMenu;
}

}  // namespace penwick
