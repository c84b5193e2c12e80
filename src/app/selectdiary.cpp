#include <sys/stat.h>

#include "app/commands.h"
#include "app/fatal.h"
#include "controls/menu.h"
#include "diary/opening.h"
#include "host/files.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/clock.h"
#include "services/keyboard.h"

namespace penwick {

bool OpenListedDiary(Session& s, const DiaryName& listed) {
  // A file shorter than one record has no header, so no password could be checked, and
  // nothing may be written into it as record 1.
  struct stat info;
  if (StatPath(listed.file, info) != 0 || info.st_size < static_cast<off_t>(s.diary.RecordSize())) {
    ShowNotice("Diary file is damaged or empty");
    return false;
  }
  bool opened = false;
  EndIfFailed(s.diary.Open(listed.file, opened));
  if (!opened) {
    ShowNotice("Diary is in use");
    return false;
  }
  s.program.currentDiaryName = listed.listed;
  s.program.diaryFileName = listed.file;
  std::string header;
  DiaryHeader kind;
  EndIfFailed(ExamineDiary(s.diary, s.scrambling, s.sealing, header, kind));
  switch (kind) {
    case DiaryHeader::Scrambled: break;
    case DiaryHeader::Sealed:
      // Its password is known only once the password window opens the header.
      s.program.currentPassword.clear();
      return true;
    case DiaryHeader::SealedUnknownVersion:
      s.CloseDiary();
      ShowNotice("Diary is sealed in an unknown format");
      return false;
    case DiaryHeader::SealedDamaged:
    case DiaryHeader::Missing:
      s.CloseDiary();
      ShowNotice("Diary file is damaged or empty");
      return false;
  }
  EndIfFailed(s.diary.ReadRecord(1, s.recordBuffer));
  s.program.currentPassword = RemoveBlanks(FieldText(s.recordBuffer, Field::Heading));
  // The password is not needed in the record buffer, which every later record passes through.
  StoreField(s.recordBuffer, Field::Heading, "");
  return true;
}

Place SelectDiary(Session& s) {
  if (ScreenCols() != 80 || ScreenRows() != s.program.screenRows) SetTextMode(80, s.program.screenRows);
  PrintAt(1, 34, "  Penwick  ", 14);
  // The frame of an earlier pass would stay beneath the new one for good.
  if (s.program.mainFrameOpen) CloseWindow(0);
  OpenWindow(3, 1, s.program.screenRows - 3, 78, 30, 0, 0, 0);
  s.program.mainFrameOpen = true;

  for (;;) {
    s.program.diaryList = {"", "*Create Diary*"};
    s.program.diaryFiles = {"", ""};
    for (const DiaryName& found : FindDiaryFiles(19)) {
      s.program.diaryList.push_back(found.listed);
      s.program.diaryFiles.push_back(found.file);
    }
    s.program.diaryCount = static_cast<int>(s.program.diaryList.size()) - 1;

    int moved = 0, menuNumber = 0;
    s.program.selectedItem = 0;
    // Escape here ends the program: a right click does not.
    const int mouse = MouseSetting() == 0 ? 0 : MouseSetting() | kMouseKeepOnRightClick;
    PickList(15, 30, 64, 2, s.program.diaryCount, " SELECT DIARY ", s.program.diaryList,
             s.program.selectedItem, moved, menuNumber, 0, "", mouse, 0);
    int chosen = s.program.selectedItem;
    if (chosen == 0) {
      SetClock(2, 60, 49, 0, 0);
      s.program.exitStatus = 0;
      return Place::End;
    }
    if (chosen == 1) {
      Place next = CreateDiary(s);
      if (next == Place::SelectDiary) continue;
      if (next == Place::End) return next;
      break;
    }
    if (!OpenListedDiary(s, {s.program.diaryFiles[chosen], s.program.diaryList[chosen]})) continue;
    PasswordResult answer = AskPassword(s);
    if (answer == PasswordResult::Accepted) break;
    if (answer == PasswordResult::HeaderDamaged) {
      ShowNotice("Diary is sealed but its header is damaged");
      break;
    }
    if (answer == PasswordResult::Unreadable) {
      s.CloseDiary();
      ShowNotice("Diary file is damaged or empty");
      continue;
    }
    SetClock(2, 60, 49, 0, 0);
    s.program.exitStatus = 1;
    return Place::End;
  }
  SetColour(4, 3);
  return Place::MainMenu;
}

}  // namespace penwick
