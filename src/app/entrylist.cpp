#include <algorithm>

#include "app/commands.h"
#include "controls/menu.h"

namespace penwick {

namespace {

const std::string kDamagedHeading = "(damaged entry)     ";

// The record of line L of the list shown.
int32_t ListedRecord(const Session& s, int line) {
  return s.entries.searchMark ? s.entries.matchRecords[static_cast<size_t>(line) - 1]
                              : s.entries.entryListLength - line + 2;
}

}  // namespace

void BuildEntryList(Session& s) {
  s.entry.askOnSave = true;
  int count = std::max(s.diary.RecordCount() - 1, 0);
  s.entries.entryList.assign(count, "");
  s.diary.ReadRecordHeads(
      2, count,
      [&s, count](int32_t record, const std::string& date, const std::string& heading, bool damaged) {
        int k = record - 1;
        std::string& line = s.entries.entryList[count - k];
        line = ' ';
        line += std::to_string(k);
        line += "   ";
        // A record that fails authentication shows nothing of its bytes.
        line += damaged ? std::string(kDateWidth, ' ') : date;
        line += "  ";
        line += damaged ? kDamagedHeading : heading;
      });
  s.entries.entryListLength = count;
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
    int shown = std::min(25, s.entries.entryListLength - s.entries.listStart);
    MenuList page = {"123456789ABCDEFGHIJKLMNOPQ"};
    page.insert(page.end(), s.entries.entryList.begin() + s.entries.listStart,
                s.entries.entryList.begin() + s.entries.listStart + shown);
    bool more = s.entries.entryListLength > s.entries.listStart + 25;
    if (more) page.push_back("      *** MORE ***");
    int selected = 0, moved = 0, menuNumber = 0;
    PickList(9, 35, 64, 2, more ? 26 : shown, "Select Entry", page, selected, moved, menuNumber, 0, "", 0, 0);
    if (selected == 26 && more) {
      s.entries.listStart += 25;
      continue;
    }
    line = s.entries.listStart + selected;
    // Escape, or Enter on an empty list, which still reports its first item.
    if (selected == 0 || line > s.entries.entryListLength) {
      s.entries.listStart = 0;
      s.entries.searchMark = false;
      return Place::MainMenu;
    }
    if (s.menu.commandCode == 22) return DeleteEntry(s, line);
    if (s.diary.ReadRecord(ListedRecord(s, line), s.recordBuffer)) break;
    damaged = true;
  }

  s.entries.listStart = 0;
  s.entry.resumeEditing = true;
  s.entry.currentRecord = ListedRecord(s, line);
  s.entries.searchMark = false;
  s.entry.entryText = FieldText(s.recordBuffer, Field::Text);
  s.entry.loadedHeading = FieldText(s.recordBuffer, Field::Heading);
  s.entry.loadedDate = FieldText(s.recordBuffer, Field::Date);
  s.entry.recordIsLoaded = true;
  return EditEntry(s);
}

}  // namespace penwick
