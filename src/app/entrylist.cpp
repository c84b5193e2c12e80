#include <algorithm>

#include "app/commands.h"
#include "app/fatal.h"
#include "app/recovery.h"
#include "app/sealedrecovery.h"
#include "controls/menu.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

constexpr int kPageLines = 25;
const std::string kDamagedHeading = "(damaged entry)     ";

std::string ListLine(int32_t number, const std::string& date, const std::string& heading, bool damaged) {
  std::string line(1, ' ');
  line += std::to_string(number);
  line += "   ";
  // A record that fails authentication shows nothing of its bytes.
  line += damaged ? std::string(kDateWidth, ' ') : date;
  line += "  ";
  line += damaged ? kDamagedHeading : heading;
  return line;
}

// The diary record of line L of the list.
int32_t RecordOfLine(const EntryList& list, int32_t line) {
  if (list.daysMark) return list.matchRecords.At(list.entryListLength - line + 1);
  return list.searchMark ? list.matchRecords.At(line) : list.entryListLength - line + 2;
}

// Reads the lines of the page from listStart + 1 into entryList: the page's records alone,
// consecutive records in one read. A whole-diary line is numbered by its entry, a search line
// by its match.
void ReadPage(Session& s) {
  EntryList& list = s.entries;
  const int32_t shown = std::min(kPageLines, list.entryListLength - list.listStart);
  list.entryList.assign(static_cast<size_t>(std::max(shown, 0)), "");
  for (int32_t i = 0; i < shown;) {
    // Lines i to i + n - 1 of the page hold consecutive records, rising or falling.
    const int32_t record = RecordOfLine(list, list.listStart + i + 1);
    const int32_t step = list.searchMark ? 1 : -1;
    int32_t n = 1;
    while (i + n < shown && RecordOfLine(list, list.listStart + i + n + 1) == record + step * n) ++n;
    const int32_t first = step > 0 ? record : record - n + 1;
    auto take = [&](int32_t r, const std::string& date, const std::string& heading, bool damaged) {
      const int32_t at = i + (r - record) * step;
      const int32_t number = list.searchMark ? list.listStart + at + 1 : r - 1;
      list.entryList[static_cast<size_t>(at)] = ListLine(number, date, heading, damaged);
    };
    EndIfFailed(s.diary.ReadRecordHeads(first, n, take));
    i += n;
  }
}

}  // namespace

void BuildEntryList(Session& s) {
  s.entry.askOnSave = true;
  s.entries.entryList.clear();
  int32_t records = 0;
  EndIfFailed(s.diary.RecordCount(records));
  s.entries.entryListLength = std::max(records - 1, 0);
  s.entries.searchMark = false;
}

Place OpenOrDeleteEntry(Session& s) {
  BuildEntryList(s);
  return ShowEntryList(s);
}

Place ShowEntryList(Session& s) {
  s.entries.listStart = 0;
  int line = 0;
  bool damaged = false;
  for (;;) {
    // A damaged entry was chosen: it cannot be opened, and the list comes back.
    if (damaged) ShowNotice("This entry is damaged and cannot be read");
    damaged = false;
    ReadPage(s);
    const int shown = static_cast<int>(s.entries.entryList.size());
    MenuList page = {"123456789ABCDEFGHIJKLMNOPQ"};
    page.insert(page.end(), s.entries.entryList.begin(), s.entries.entryList.end());
    bool more = s.entries.entryListLength > s.entries.listStart + kPageLines;
    if (more) page.push_back("      *** MORE ***");
    int selected = 0, moved = 0, menuNumber = 0;
    // Delete acts on Enter without a question: there a click only highlights.
    const bool deletes = s.menu.commandCode == 22 && !s.entries.daysMark;
    const int mouse = MouseSetting() == 0 ? 0 : MouseSetting() | (deletes ? kMouseClickHighlights : 0);
    PickList(9, 35, 64, 2, more ? 26 : shown, "Select Entry", page, selected, moved, menuNumber, 0, "", mouse,
             0);
    if (selected == 26 && more) {
      s.entries.listStart += kPageLines;
      continue;
    }
    line = s.entries.listStart + selected;
    // Escape, or Enter on an empty list, which still reports its first item.
    if (selected == 0 || line > s.entries.entryListLength) {
      s.entries.listStart = 0;
      s.entries.searchMark = false;
      if (s.entries.daysMark) {
        s.entries.daysMark = false;
        return Place::Calendar;
      }
      return Place::MainMenu;
    }
    if (deletes) return DeleteEntry(s, line);
    bool good = false;
    EndIfFailed(s.diary.ReadRecord(RecordOfLine(s.entries, line), s.recordBuffer, &good));
    if (good) break;
    damaged = true;
  }

  s.entries.listStart = 0;
  const int32_t record = RecordOfLine(s.entries, line);
  s.entries.searchMark = false;
  const RecordBuffer opened = s.recordBuffer;
  std::string text = FieldText(s.recordBuffer, Field::Text);
  std::string heading = FieldText(s.recordBuffer, Field::Heading);
  std::string date = FieldText(s.recordBuffer, Field::Date);
  // A day of the calendar opens as Open does, the save form and its question included.
  if (s.entries.daysMark) {
    s.entries.daysMark = false;
    s.entry.askOnSave = true;
    CloseCalendar(s);
  }
  // The entry in memory, if it was not saved, is kept before the opened one takes its place.
  if (!KeepEntryBeforeReplacing(s)) return Place::MainMenu;
  s.entry.resumeEditing = true;
  s.entry.currentRecord = record;
  s.entry.entryText = std::move(text);
  s.entry.keptText = s.entry.entryText;
  s.entry.keptRecord = opened;
  s.entry.keptRecordHeld = true;
  s.entry.loadedHeading = std::move(heading);
  s.entry.loadedDate = std::move(date);
  // The record as stored, which a Save with Y checks before it writes over it.
  s.entry.openedRecord = record;
  EndIfFailed(s.diary.ReadStored(record, s.entry.openedStored));
  // An entry of a scrambled diary replaced the text in memory.
  if (!s.diary.IsSealed()) ForgetSealedOrigin(s);
  return EditEntry(s);
}

}  // namespace penwick
