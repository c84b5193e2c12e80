#include <cctype>

#include "app/commands.h"
#include "controls/fieldinput.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"

namespace penwick {

namespace {

std::string Fitted(const std::string& text, size_t width) {
  std::string fitted = text.substr(0, width);
  fitted.resize(width, ' ');
  return fitted;
}

// Shows the date, heading and overwrite question; returns the overwrite answer.
std::string SaveForm() {
  entry.askOnSave = false;
  OpenWindow(5, 7, 9, 49, 49, 2, 4, 3);
  // No entry read since the start: the form offers the entry's own date and heading rather
  // than a field of no width.
  std::string date = entry.loadedDate.empty() ? Fitted(entry.entryDate, 8) : entry.loadedDate;
  std::string heading = entry.loadedHeading.empty() ? Fitted(entry.entryHeading, 20) : entry.loadedHeading;
  PrintAt(7, 9, "Enter the entry date: ", 48);
  FieldInput("0123456789/", date, 7, 32, 11, 0, 1);
  // The form edits the loaded fields themselves; the date and heading saved are theirs.
  entry.loadedDate = entry.entryDate = date;
  PrintAt(9, 9, "Enter heading: ", 48);
  FieldInput("", heading, 9, 32, 11, 0, 1);
  entry.loadedHeading = entry.entryHeading = heading;
  std::string answer;
  if (!entry.noOverwriteQuestion) {
    LocateCursor(11, 9);
    SetColour(0, 3);
    answer = PromptedInput("Overwrite current entry(Y or N): ", false, false);
  } else {
    entry.noOverwriteQuestion = false;
  }
  for (char& c : answer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CloseWindow(1);
  return answer;
}

}  // namespace

Place SaveEntry() {
  PrintAt(4, 27, std::string(39, ' '), 17);
  std::string answer;
  if (entry.askOnSave) answer = SaveForm();
  int32_t records = diary.RecordCount();
  int32_t target = records + 1;
  StoreField(recordBuffer, Field::Date, entry.entryDate);
  StoreField(recordBuffer, Field::Heading, entry.entryHeading);
  StoreField(recordBuffer, Field::Text, entry.entryText);
  // Only the entry opened from this diary's list may be written over; any other answer,
  // and every other case, appends.
  if (answer == "Y" && entry.recordIsLoaded && entry.currentRecord >= 2 && entry.currentRecord <= records)
    target = entry.currentRecord;
  diary.WriteRecord(target, recordBuffer);
  return Place::MainMenu;
}

}  // namespace penwick
