// Search of the open diary, and the wait in whole seconds that its notice uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/search.h"

namespace penwick {

// Waits n seconds (0 or less: not at all), blocking; keys typed meanwhile stay in the buffer.
void WaitSeconds(int n);

struct SearchFindings {
  RecordRuns records;  // the entries whose heading or text holds the text, oldest first
  // The diary has entries: the last one's date and heading, which the search leaves as the
  // loaded ones.
  bool loaded = false;
  std::string loadedDate, loadedHeading;
};

SearchFindings FindMatches(const Diary& diary, const std::string& what);

}  // namespace penwick
