#include "diary/search.h"

#include <algorithm>
#include <vector>

#include "diary/parallel.h"

namespace penwick {

void RecordRuns::Add(int32_t record) { AddRun(record, 1); }

void RecordRuns::AddRun(int32_t first, int32_t count) {
  if (count <= 0) return;
  if (!runs_.empty() && first == last_ + 1)
    runs_.back().end += count;
  else
    runs_.push_back({first, Count() + count});
  last_ = first + count - 1;
}

int32_t RecordRuns::At(int32_t index) const {
  // The first run whose records reach index.
  auto run = std::upper_bound(runs_.begin(), runs_.end(), index - 1,
                              [](int32_t i, const Run& r) { return i < r.end; });
  if (index < 1 || run == runs_.end()) return 0;
  const int32_t before = run == runs_.begin() ? 0 : std::prev(run)->end;
  return run->first + (index - before - 1);
}

std::vector<int32_t> RecordRuns::All() const {
  std::vector<int32_t> records;
  for (int32_t i = 1; i <= Count(); ++i) records.push_back(At(i));
  return records;
}

EntrySearch FindEntries(const Diary& diary, std::string_view what) {
  EntrySearch found;
  const int32_t last = diary.RecordCount();
  if (last < 2) return found;
  const RecordCodec& codec = diary.Codec();
  const std::unique_ptr<RecordMatcher> matcher = codec.MatcherFor(what);
  std::string date, heading;
  if (matcher->MatchesEvery()) {
    // Nothing to read but the last entry, whose date and heading the search leaves behind.
    found.matches.AddRun(2, last - 1);
    diary.ReadRecordHeads(last, 1, [&](int32_t, const std::string& d, const std::string& h, bool) {
      date = d;
      heading = h;
    });
  } else {
    const size_t size = codec.RecordSize();
    std::vector<unsigned char> matched;
    diary.ReadStoredBlocks(2, last - 1, [&](int32_t first, int32_t n, const char* stored) {
      matched.assign(static_cast<size_t>(n), 0);
      auto test = [&](size_t i) {
        matched[i] =
            static_cast<unsigned char>(matcher->Matches(first + static_cast<int32_t>(i), stored + i * size));
      };
      if (codec.DecodesInParallel())
        ForEachIndex(static_cast<size_t>(n), test);
      else
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) test(i);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t record = first + i;
        if (matched[static_cast<size_t>(i)]) found.matches.Add(record);
        if (record == last) codec.DecodeHead(record, stored + static_cast<size_t>(i) * size, date, heading);
      }
    });
  }
  found.anyEntries = true;
  found.lastDate = date;
  found.lastHeading = heading;
  return found;
}

}  // namespace penwick
