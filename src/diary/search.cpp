#include "diary/search.h"

#include <algorithm>

namespace penwick {

EntrySearch FindEntries(const Diary& diary, std::string_view what) {
  EntrySearch found;
  const int32_t last = diary.RecordCount();
  const RecordCodec& codec = diary.Codec();
  const std::unique_ptr<RecordMatcher> matcher = codec.MatcherFor(what);
  std::string date, heading;
  diary.ReadRecordBlocks(2, std::max(last - 1, 0), [&](int32_t record, const char* stored) {
    bool match = matcher->Matches(record, stored);
    if (!match && record != last) return;
    codec.DecodeHead(record, stored, date, heading);
    if (match) found.matches.push_back({record, date, heading});
  });
  if (last > 1) {
    found.anyEntries = true;
    found.lastDate = date;
    found.lastHeading = heading;
  }
  return found;
}

}  // namespace penwick
