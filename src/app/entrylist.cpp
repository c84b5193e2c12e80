#include <algorithm>

#include "app/commands.h"
#include "controls/menu.h"

namespace penwick {

void BuildEntryList() {
  entry.askOnSave = true;
  int count = std::max(diary.RecordCount() - 1, 0);
  entries.entryList.assign(count, "");
  diary.ReadRecordHeads(2, count,
                        [count](int32_t record, const std::string& date, const std::string& heading, bool) {
                          int k = record - 1;
                          std::string& line = entries.entryList[count - k];
                          line = ' ';
                          line += std::to_string(k);
                          line += "   ";
                          line += date;
                          line += "  ";
                          line += heading;
                        });
  entries.entryListLength = count;
  entries.searchMark = false;
}

Place OpenOrDeleteEntry() {
  BuildEntryList();
  return ShowEntryList();
}

Place ShowEntryList() {
  entries.listStart = 0;
  int line = 0;
  for (;;) {
    int shown = std::min(25, entries.entryListLength - entries.listStart);
    MenuList page = {"123456789ABCDEFGHIJKLMNOPQ"};
    page.insert(page.end(), entries.entryList.begin() + entries.listStart,
                entries.entryList.begin() + entries.listStart + shown);
    bool more = entries.entryListLength > entries.listStart + 25;
    if (more) page.push_back("      *** MORE ***");
    int selected = 0, moved = 0, menuNumber = 0;
    PickList(9, 35, 64, 2, more ? 26 : shown, "Select Entry", page, selected, moved, menuNumber, 0, "", 0, 0);
    if (selected == 26 && more) {
      entries.listStart += 25;
      continue;
    }
    line = entries.listStart + selected;
    // Escape, or Enter on an empty list, which still reports its first item.
    if (selected == 0 || line > entries.entryListLength) {
      entries.listStart = 0;
      entries.searchMark = false;
      return Place::MainMenu;
    }
    break;
  }
  if (menu.commandCode == 22) return DeleteEntry(line);

  entries.listStart = 0;
  entry.resumeEditing = true;
  if (entries.searchMark) {
    entry.currentRecord = entries.matchRecords[line - 1];
    entries.searchMark = false;
  } else {
    entry.currentRecord = entries.entryListLength - line + 2;
  }
  diary.ReadRecord(entry.currentRecord, recordBuffer);
  entry.entryText = FieldText(recordBuffer, Field::Text);
  entry.loadedHeading = FieldText(recordBuffer, Field::Heading);
  entry.loadedDate = FieldText(recordBuffer, Field::Date);
  entry.recordIsLoaded = true;
  return EditEntry();
}

}  // namespace penwick
