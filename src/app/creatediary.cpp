#include <sys/stat.h>

#include "app/commands.h"
#include "app/fatal.h"
#include "controls/lineinput.h"
#include "diary/opening.h"
#include "kit/windows.h"
#include "platform/files.h"
#include "platform/passwordline.h"
#include "platform/platform.h"
#include "services/clock.h"
#include "services/dates.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

// A diary of that name exists already: only its owner may give it a new header. The
// existing file is left open on success.
Place ClaimExistingDiary(Session& s, const std::string& fileName) {
  bool opened = false;
  EndIfFailed(s.diary.Open(fileName, opened));
  if (!opened) {
    ShowNotice("Diary is in use");
    return Place::SelectDiary;
  }
  std::string header;
  DiaryHeader kind;
  EndIfFailed(ExamineDiary(s.diary, s.scrambling, s.sealing, header, kind));
  switch (kind) {
    case DiaryHeader::Scrambled: break;
    // A file shorter than a header has no password to ask.
    case DiaryHeader::Missing: return Place::MainMenu;
    default:
      // A new scrambled header over sealed records would make the diary unreadable.
      s.CloseDiary();
      ShowNotice("Diary is sealed; unseal it first");
      return Place::SelectDiary;
  }
  EndIfFailed(s.diary.ReadRecord(1, s.recordBuffer));
  s.program.currentDiaryName = fileName;
  s.program.currentPassword = RemoveBlanks(FieldText(s.recordBuffer, Field::Heading));
  if (AskPassword(s) == PasswordResult::Accepted) return Place::MainMenu;
  SetClock(2, 60, 49, 0, 0);
  s.program.exitStatus = 1;
  return Place::End;
}

}  // namespace

Place CreateDiary(Session& s) {
  s.CloseDiary();
  if (s.entry.entryWindowOpen) {
    CloseWindow(1);
    s.entry.entryWindowOpen = false;
  }
  ScopedWindow form(5, 7, 9, 59, 49, 2, 4, 3, 1);
  PromptTidy tidy;
  LocateCursor(7, 9);
  SetColour(0, 3);
  std::string name = PromptedInput("Enter name for catalog(8 letters or less): ", false, false);
  std::string fileName = name + ".cat";

  struct stat info;
  if (StatPath(fileName, info) == 0) {
    Place claimed = ClaimExistingDiary(s, fileName);
    if (claimed == Place::End) {
      // Three wrong passwords end the program on the form.
      form.Keep();
      s.CloseDiary();
    }
    if (claimed != Place::MainMenu) return claimed;
  }

  std::string password;
  for (;;) {
    LocateCursor(9, 9);
    SetColour(0, 3);
    PrintText("Enter password for this catalog(enter for none): ");
    SetColour(0, 0);
    password = PromptedInput("", false, true);
    // Typed unseen once, a slip would lock the diary for good: a password is asked twice.
    if (password.empty()) break;
    LocateCursor(10, 9);
    SetColour(0, 3);
    PrintText("Enter it again: ");
    SetColour(0, 0);
    std::string again = PromptedInput("", false, true);
    const bool same = again == password;
    WipeText(again);
    if (same) break;
    WipeText(password);
    PrintAt(10, 8, std::string(57, ' '), 49);
    PrintAt(10, 9, "Passwords do not match", 48);
    if (WaitForKeyReady(2000)) GetKey();
    tidy.Tidy();
    PrintAt(9, 8, std::string(57, ' '), 49);
    PrintAt(10, 8, std::string(57, ' '), 49);
  }
  LocateCursor(11, 9);
  SetColour(0, 3);
  std::string description = PromptedInput("Enter short description: ", false, false);

  s.program.currentDiaryName = fileName;
  s.program.diaryFileName = fileName;
  // The existing diary claimed above, replaced while the form was open: nothing is written.
  Diary::FileNow now = Diary::FileNow::Same;
  if (s.diary.IsOpen()) EndIfFailed(s.diary.CheckFileNow(now));
  if (now != Diary::FileNow::Same) {
    WipeText(password);
    s.CloseDiary();
    ShowNotice("The diary file was replaced by another program");
    return Place::SelectDiary;
  }
  bool opened = s.diary.IsOpen();
  if (!opened) EndIfFailed(s.diary.Open(fileName, opened));
  if (!opened) {
    WipeText(password);
    ShowNotice("Diary is in use");
    return Place::SelectDiary;
  }
  StoreField(s.recordBuffer, Field::Date, FormatToday("U"));
  StoreField(s.recordBuffer, Field::Heading, password);
  StoreField(s.recordBuffer, Field::Text, description);
  EndIfFailed(s.diary.WriteRecord(1, s.recordBuffer));
  // The password is not needed in the record buffer, which every later record passes through.
  StoreField(s.recordBuffer, Field::Heading, "");
  tidy.Tidy();
  form.Close();
  s.program.currentPassword = password;
  WipeText(password);
  s.program.createdFlag = 2;
  return Place::MainMenu;
}

}  // namespace penwick
