#include "app/commands.h"

namespace penwick {

Place DeleteEntry(int line) {
  entries.listStart = 0;
  entry.resumeEditing = true;
  int32_t record = entries.entryListLength - line + 2;
  entry.currentRecord = record;
  entry.recordIsLoaded = false;
  if (record >= 2 && record <= diary.RecordCount()) diary.DeleteRecord(record);
  return Place::MainMenu;
}

}  // namespace penwick
