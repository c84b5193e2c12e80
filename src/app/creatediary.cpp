#include <sys/stat.h>

#include "app/commands.h"
#include "app/diaryfile.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"
#include "services/clock.h"
#include "services/dates.h"

namespace {

// A diary of that name exists already: only its owner may give it a new header. The
// existing file is left open on success.
Place ClaimExistingDiary(const std::string& fileName) {
  if (!OpenDiaryFile(fileName)) {
    ShowNotice("Diary is in use");
    return Place::SelectDiary;
  }
  // A file shorter than one record has no header and so no password to ask.
  if (RecordCount() < 1) return Place::MainMenu;
  struct stat info;
  if (stat(fileName.c_str(), &info) == 0 && info.st_size < kRecordSize) return Place::MainMenu;
  ReadRecord(1);
  ScrambleField(Field::Heading, ScramblingKey());
  program.currentDiaryName = fileName;
  program.currentPassword = RemoveBlanks(FieldText(Field::Heading));
  if (AskPassword()) return Place::MainMenu;
  SetClock(2, 60, 49, 0, 0);
  program.exitStatus = 1;
  return Place::End;
}

}  // namespace

Place CreateDiary() {
  if (DiaryFileOpen()) CloseDiaryFile();
  if (entry.entryWindowOpen) {
    CloseWindow(1);
    entry.entryWindowOpen = false;
  }
  OpenWindow(5, 7, 9, 59, 49, 2, 4, 3);
  LocateCursor(7, 9);
  SetColour(0, 3);
  std::string name = PromptedInput("Enter name for catalog(8 letters or less): ", false, false);
  std::string fileName = name + ".cat";

  struct stat info;
  if (stat(fileName.c_str(), &info) == 0) {
    Place claimed = ClaimExistingDiary(fileName);
    if (claimed != Place::MainMenu) {
      if (claimed == Place::SelectDiary) CloseWindow(1);
      if (DiaryFileOpen() && claimed == Place::End) CloseDiaryFile();
      return claimed;
    }
  }

  LocateCursor(9, 9);
  SetColour(0, 3);
  PrintText("Enter password for this catalog(enter for none): ");
  SetColour(0, 0);
  std::string password = PromptedInput("", false, true);
  LocateCursor(11, 9);
  SetColour(0, 3);
  std::string description = PromptedInput("Enter short description: ", false, false);

  program.currentDiaryName = fileName;
  program.diaryFileName = fileName;
  if (!DiaryFileOpen() && !OpenDiaryFile(fileName)) {
    ShowNotice("Diary is in use");
    CloseWindow(1);
    return Place::SelectDiary;
  }
  StoreField(Field::Date, FormatToday("U"));
  StoreField(Field::Heading, password);
  StoreField(Field::Text, description);
  for (Field field : {Field::Date, Field::Heading, Field::Text}) ScrambleField(field, ScramblingKey());
  WriteRecord(1);
  CloseWindow(1);
  program.currentPassword = password;
  program.createdFlag = 2;
  return Place::MainMenu;
}
