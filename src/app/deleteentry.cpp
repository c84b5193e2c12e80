#include "app/commands.h"
#include "app/fatal.h"
#include "app/replaceddiary.h"

namespace penwick {

Place DeleteEntry(Session& s, int line) {
  // The line names a record of the file as listed; another file may be there now.
  if (std::optional<Place> reopened = ReopenReplacedDiary(s)) return *reopened;
  s.entries.listStart = 0;
  s.entry.resumeEditing = true;
  int32_t record = s.entries.entryListLength - line + 2;
  s.entry.currentRecord = record;
  int32_t records = 0;
  EndIfFailed(s.diary.RecordCount(records));
  if (record < 2 || record > records) return Place::MainMenu;
  EndIfFailed(s.diary.DeleteRecord(record));
  // The opened entry's own record follows the deletion: an earlier one moves it down by one;
  // once it is itself deleted there is nothing to write over, and Save with Y appends it.
  int32_t& opened = s.entry.openedRecord;
  if (opened == record) {
    opened = 0;
    s.entry.openedStored.clear();
  } else if (opened > record) {
    --opened;
  }
  return Place::MainMenu;
}

}  // namespace penwick
