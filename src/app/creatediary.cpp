#include <sys/stat.h>

#include "app/commands.h"
#include "app/fatal.h"
#include "controls/lineinput.h"
#include "diary/opening.h"
#include "host/files.h"
#include "host/passwordline.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/clock.h"
#include "services/dates.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

// A file of that name is open, the user's own (Diary::OpenOwn): a diary has its password asked
// before it is given a new header, and a file shorter than a header has none to ask. The file
// is left open on MainMenu.
Place ClaimOpenedDiary(Session& s, const std::string& fileName) {
  std::string header;
  DiaryHeader kind;
  EndIfFailed(ExamineDiary(s.diary, s.scrambling, s.sealing, header, kind));
  switch (kind) {
    case DiaryHeader::Scrambled: break;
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

// Reads the diary's name into fileName until it names no file or one the user may give a new
// header (left open); another user's file, a link of another's or to another's file, or one
// with more than one name is refused and the name asked again. Anything but MainMenu ends the
// form there.
Place AskDiaryName(Session& s, ScopedWindow& form, std::string& fileName) {
  for (;;) {
    LocateCursor(7, 9);
    SetColour(0, 3);
    std::string name = PromptedInput("Enter name for catalog(8 letters or less): ", false, false);
    fileName = name + ".cat";
    struct stat info;
    // lstat: a link that leads nowhere is there too.
    if (LstatPath(fileName, info) != 0) return Place::MainMenu;
    bool opened = false, notYours = false;
    EndIfFailed(s.diary.OpenOwn(fileName, opened, notYours));
    if (notYours) {
      ShowNotice("Not a diary of yours");
      PrintAt(7, 8, std::string(57, ' '), 49);
      continue;
    }
    if (!opened) {
      ShowNotice("Diary is in use");
      return Place::SelectDiary;
    }
    Place claimed = ClaimOpenedDiary(s, fileName);
    if (claimed == Place::End) {
      // Three wrong passwords end the program on the form.
      form.Keep();
      s.CloseDiary();
    }
    return claimed;
  }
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
  std::string fileName;
  if (Place asked = AskDiaryName(s, form, fileName); asked != Place::MainMenu) return asked;

  std::string password;
  // Tells why the password was refused, then blanks both rows for the question asked afresh.
  auto refuse = [&](const char* why) {
    WipeText(password);
    PrintAt(10, 8, std::string(57, ' '), 49);
    PrintAt(10, 9, why, 48);
    if (WaitForKeyReady(2000)) GetKey();
    tidy.Tidy();
    PrintAt(9, 8, std::string(57, ' '), 49);
    PrintAt(10, 8, std::string(57, ' '), 49);
  };
  for (;;) {
    LocateCursor(9, 9);
    SetColour(0, 3);
    PrintText("Enter password for this catalog(enter for none): ");
    SetColour(0, 0);
    password = PromptedInput("", false, true);
    // Typed unseen once, a slip would lock the diary for good: a password is asked twice.
    if (password.empty()) break;
    // The diary list compares the typed line with the stored field without its blanks, and
    // the field holds 20: any other password could never be typed back.
    if (password.find(' ') != std::string::npos || password.size() > 20) {
      refuse("No blanks, at most 20 characters");
      continue;
    }
    LocateCursor(10, 9);
    SetColour(0, 3);
    PrintText("Enter it again: ");
    SetColour(0, 0);
    std::string again = PromptedInput("", false, true);
    const bool same = again == password;
    WipeText(again);
    if (same) break;
    refuse("Passwords do not match");
  }
  LocateCursor(11, 9);
  SetColour(0, 3);
  std::string description = PromptedInput("Enter short description: ", false, false);

  // The existing diary claimed above, replaced while the form was open: nothing is written.
  Diary::FileNow now = Diary::FileNow::Same;
  if (s.diary.IsOpen()) EndIfFailed(s.diary.CheckFileNow(now));
  if (now != Diary::FileNow::Same) {
    WipeText(password);
    s.CloseDiary();
    ShowNotice("The diary file was replaced by another program");
    return Place::SelectDiary;
  }
  // A file given the name while the form was open is judged as one there before was, and a
  // refused name asked again.
  while (!s.diary.IsOpen()) {
    bool opened = false, notYours = false;
    EndIfFailed(s.diary.OpenOwn(fileName, opened, notYours));
    Place claimed = opened && !s.diary.MadeEmpty() ? ClaimOpenedDiary(s, fileName) : Place::MainMenu;
    if (notYours) {
      ShowNotice("Not a diary of yours");
      PrintAt(7, 8, std::string(57, ' '), 49);
      claimed = AskDiaryName(s, form, fileName);
    } else if (!opened) {
      ShowNotice("Diary is in use");
      claimed = Place::SelectDiary;
    } else if (claimed == Place::End) {
      form.Keep();
      s.CloseDiary();
    }
    if (claimed != Place::MainMenu) {
      WipeText(password);
      return claimed;
    }
  }
  s.program.currentDiaryName = fileName;
  s.program.diaryFileName = fileName;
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
