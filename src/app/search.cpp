#include "app/search.h"

#include <string.h>

#include "app/commands.h"
#include "app/diaryfile.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"

namespace {

// An exact, case-sensitive run anywhere in the field; the empty text is in every field.
bool Holds(const std::string& field, const std::string& what) {
  return memmem(field.data(), field.size(), what.data(), what.size()) != nullptr;
}

}  // namespace

void WaitSeconds(int n) {
  // On the monotonic clock: a change of the time of day neither stretches nor cuts the wait.
  for (int i = 0; i < n; ++i) SleepMs(1000);
}

std::vector<int32_t> FindMatches(const std::string& what, std::vector<std::string>& lines) {
  std::vector<int32_t> records;
  lines.clear();
  const int32_t count = RecordCount() - 1;
  // The key laid out over a whole field once, so that unscrambling is a plain XOR of two runs.
  const std::string& key = ScramblingKey();
  std::string pad(kTextWidth, ' ');
  for (size_t i = 0; i < pad.size() && !key.empty(); ++i) pad[i] = key[i % key.size()];
  auto unscramble = [&pad](std::string& field) {
    unsigned char* at = reinterpret_cast<unsigned char*>(field.data());
    const unsigned char* with = reinterpret_cast<const unsigned char*>(pad.data());
    const size_t n = field.size();
    for (size_t i = 0; i < n; ++i) at[i] ^= with[i];
  };
  std::string date, heading, text;
  for (int32_t k = 1; k <= count; ++k) {
    ReadRecord(k + 1);
    date = FieldText(Field::Date);
    heading = FieldText(Field::Heading);
    text = FieldText(Field::Text);
    unscramble(date);
    unscramble(heading);
    unscramble(text);
    // Blanks that pad a field belong to it and match like any other character.
    if (!Holds(heading, what) && !Holds(text, what)) continue;
    records.push_back(k + 1);
    std::string line(1, ' ');
    line += std::to_string(records.size());
    line += "   ";
    line += date;
    line += "  ";
    line += heading;
    lines.push_back(std::move(line));
  }
  if (count > 0) {
    entry.loadedDate = date;
    entry.loadedHeading = heading;
  }
  return records;
}

Place SearchEntries() {
  OpenWindow(5, 7, 5, 49, 49, 2, 4, 3);
  LocateCursor(7, 9);
  SetColour(0, 3);
  std::string what = PromptedInput("Enter string to search for: ", false, false);
  std::vector<std::string> lines;
  std::vector<int32_t> records = FindMatches(what, lines);
  CloseWindow(1);

  if (records.empty()) {
    OpenWindow(5, 7, 5, 25, 49, 2, 4, 3);
    LocateCursor(7, 9);
    SetColour(0, 3);
    PrintText("No matches were found");
    NewLine();
    WaitSeconds(1);
    CloseWindow(1);
    return Place::MainMenu;
  }
  entries.entryList = std::move(lines);
  entries.matchRecords = std::move(records);
  entries.entryListLength = static_cast<int>(entries.matchRecords.size());
  entries.searchMark = true;
  entry.askOnSave = true;
  return ShowEntryList();
}
