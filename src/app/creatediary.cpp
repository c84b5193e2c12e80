#include <sys/stat.h>

#include "app/commands.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"
#include "services/clock.h"
#include "services/dates.h"

namespace penwick {

namespace {

// A diary of that name exists already: only its owner may give it a new header. The
// existing file is left open on success.
Place ClaimExistingDiary(const std::string& fileName) {
  if (!diary.Open(fileName)) {
    ShowNotice("Diary is in use");
    return Place::SelectDiary;
  }
  // A file shorter than one record has no header and so no password to ask.
  if (diary.RecordCount() < 1) return Place::MainMenu;
  struct stat info;
  if (stat(fileName.c_str(), &info) == 0 && info.st_size < static_cast<off_t>(diary.RecordSize()))
    return Place::MainMenu;
  diary.ReadRecord(1, recordBuffer);
  program.currentDiaryName = fileName;
  program.currentPassword = RemoveBlanks(FieldText(recordBuffer, Field::Heading));
  if (AskPassword()) return Place::MainMenu;
  SetClock(2, 60, 49, 0, 0);
  program.exitStatus = 1;
  return Place::End;
}

}  // namespace

Place CreateDiary() {
  diary.Close();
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
      if (claimed == Place::End) diary.Close();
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
  if (!diary.IsOpen() && !diary.Open(fileName)) {
    ShowNotice("Diary is in use");
    CloseWindow(1);
    return Place::SelectDiary;
  }
  StoreField(recordBuffer, Field::Date, FormatToday("U"));
  StoreField(recordBuffer, Field::Heading, password);
  StoreField(recordBuffer, Field::Text, description);
  diary.WriteRecord(1, recordBuffer);
  CloseWindow(1);
  program.currentPassword = password;
  program.createdFlag = 2;
  return Place::MainMenu;
}

}  // namespace penwick
