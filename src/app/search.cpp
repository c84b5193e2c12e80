#include "app/search.h"

#include <algorithm>
#include <cstdint>

#include "app/commands.h"
#include "app/fatal.h"
#include "controls/lineinput.h"
#include "diary/search.h"
#include "kit/windows.h"
#include "pc/machine.h"

namespace penwick {

void WaitSeconds(int n) {
  // On the monotonic clock: a change of the time of day neither stretches nor cuts the wait.
  for (int i = 0; i < n; ++i) SleepMs(1000);
}

SearchFindings FindMatches(const Diary& diary, const std::string& what) {
  SearchFindings found;
  EntrySearch search;
  EndIfFailed(FindEntries(diary, what, search));
  found.records = std::move(search.matches);
  found.loaded = search.anyEntries;
  found.loadedDate = std::move(search.lastDate);
  found.loadedHeading = std::move(search.lastHeading);
  return found;
}

Place SearchEntries(Session& s) {
  SearchFindings found;
  {
    ScopedWindow prompt(5, 7, 5, 49, 49, 2, 4, 3, 1);
    PromptTidy tidy;
    LocateCursor(7, 9);
    SetColour(0, 3);
    std::string what = PromptedInput("Enter string to search for: ", false, false);
    found = FindMatches(s.diary, what);
    // The search leaves the last entry's date and heading as the loaded ones.
    if (found.loaded) {
      s.entry.loadedDate = found.loadedDate;
      s.entry.loadedHeading = found.loadedHeading;
    }
  }

  if (found.records.Empty()) {
    ScopedWindow notice(5, 7, 5, 25, 49, 2, 4, 3, 1);
    LocateCursor(7, 9);
    SetColour(0, 3);
    PrintText("No matches were found");
    NewLine();
    WaitSeconds(1);
    return Place::MainMenu;
  }
  s.entries.entryList.clear();
  s.entries.matchRecords = std::move(found.records);
  s.entries.entryListLength = s.entries.matchRecords.Count();
  s.entries.searchMark = true;
  s.entry.askOnSave = true;
  return ShowEntryList(s);
}

}  // namespace penwick
