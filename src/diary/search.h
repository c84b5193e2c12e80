// Search of a diary's entries for a text in their heading or text field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diary/diary.h"

namespace penwick {

struct EntryMatch {
  int32_t record;
  std::string date, heading;
};

struct EntrySearch {
  std::vector<EntryMatch> matches;  // oldest first
  // The diary has entries; lastDate and lastHeading are then the last entry's.
  bool anyEntries = false;
  std::string lastDate, lastHeading;
};

// Entries (records 2 on) whose padded heading or text holds what, exactly; the empty text is
// in every entry. Damaged records match nothing.
EntrySearch FindEntries(const Diary& diary, std::string_view what);

}  // namespace penwick
