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
  s.entry.recordIsLoaded = false;
  int32_t records = 0;
  EndIfFailed(s.diary.RecordCount(records));
  if (record >= 2 && record <= records) EndIfFailed(s.diary.DeleteRecord(record));
  return Place::MainMenu;
}

}  // namespace penwick
