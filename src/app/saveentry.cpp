#include <cctype>

#include "app/commands.h"
#include "app/fatal.h"
#include "app/replaceddiary.h"
#include "app/sealedrecovery.h"
#include "controls/fieldinput.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "pc/machine.h"

namespace penwick {

namespace {

std::string Fitted(const std::string& text, size_t width) {
  std::string fitted = text.substr(0, width);
  fitted.resize(width, ' ');
  return fitted;
}

// Shows the date, heading and overwrite question; returns the overwrite answer.
std::string SaveForm(Session& s) {
  s.entry.askOnSave = false;
  ScopedWindow form(5, 7, 9, 49, 49, 2, 4, 3, 1);
  PromptTidy tidy;
  // No entry read since the start: the form offers the entry's own date and heading rather
  // than a field of no width.
  std::string date = s.entry.loadedDate.empty() ? Fitted(s.entry.entryDate, 8) : s.entry.loadedDate;
  std::string heading =
      s.entry.loadedHeading.empty() ? Fitted(s.entry.entryHeading, 20) : s.entry.loadedHeading;
  PrintAt(7, 9, "Enter the entry date: ", 48);
  FieldInput("0123456789/", date, 7, 32, 11, 0, 1);
  // The form edits the loaded fields themselves; the date and heading saved are theirs.
  s.entry.loadedDate = s.entry.entryDate = date;
  PrintAt(9, 9, "Enter heading: ", 48);
  FieldInput("", heading, 9, 32, 11, 0, 1);
  s.entry.loadedHeading = s.entry.entryHeading = heading;
  std::string answer;
  if (!s.entry.noOverwriteQuestion) {
    LocateCursor(11, 9);
    SetColour(0, 3);
    answer = PromptedInput("Overwrite current entry(Y or N): ", false, false);
  } else {
    s.entry.noOverwriteQuestion = false;
  }
  for (char& c : answer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return answer;
}

}  // namespace

Place SaveEntry(Session& s) {
  PrintAt(4, 27, std::string(39, ' '), 17);
  std::string answer;
  if (s.entry.askOnSave) answer = SaveForm(s);
  // Replaced while the form was open: nothing is written into the other file.
  if (std::optional<Place> reopened = ReopenReplacedDiary(s)) {
    PrintAt(4, 27, "You have not saved this entry", 30);
    return *reopened;
  }
  int32_t records = 0;
  EndIfFailed(s.diary.RecordCount(records));
  int32_t target = records + 1;
  StoreField(s.recordBuffer, Field::Date, s.entry.entryDate);
  StoreField(s.recordBuffer, Field::Heading, s.entry.entryHeading);
  StoreField(s.recordBuffer, Field::Text, s.entry.entryText);
  // Only the entry opened from this diary's list may be written over, at its own record as
  // deletions moved it; any other answer, and every other case, appends.
  const int32_t opened = s.entry.openedRecord;
  if (answer == "Y" && opened >= 2 && opened <= records) {
    // Written into since it was opened (a copy over the file that kept its length and header):
    // another entry may stand there now, and nothing is written over it.
    std::string now;
    EndIfFailed(s.diary.ReadStored(opened, now));
    if (now != s.entry.openedStored) {
      PrintAt(4, 27, "You have not saved this entry", 30);
      return ReopenAsReplaced(s);
    }
    target = opened;
  }
  std::string written;
  EndIfFailed(s.diary.WriteRecord(target, s.recordBuffer, &written));
  if (target == opened) s.entry.openedStored = std::move(written);
  s.entry.keptText = s.entry.entryText.substr(0, kTextWidth);
  s.entry.keptRecord = s.recordBuffer;
  s.entry.keptRecordHeld = true;
  // Saved in the clear by choice: it need no longer be kept sealed.
  if (!s.diary.IsSealed()) ForgetSealedOrigin(s);
  return Place::MainMenu;
}

}  // namespace penwick
