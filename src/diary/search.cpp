#include "diary/search.h"

#include <algorithm>
#include <vector>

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

DiaryError FindRecords(const Diary& diary, const RecordMatcher& matcher, RecordRuns& found) {
  found = RecordRuns();
  int32_t last = 0;
  if (DiaryError e = diary.RecordCount(last)) return e;
  if (last < 2) return {};
  if (matcher.MatchesEvery()) {
    // Nothing to read.
    found.AddRun(2, last - 1);
    return {};
  }
  // Read and matched on several threads, a block each; each block's matches come back as one
  // bit a record, put in file order once all are done.
  const size_t size = diary.Codec().RecordSize();
  constexpr int32_t kBlock = Diary::kScanBlockRecords;
  static_assert(kBlock <= 64);
  std::vector<uint64_t> hits((static_cast<size_t>(last - 1) + kBlock - 1) / kBlock, 0);
  DiaryError scanned =
      diary.ScanStoredBlocks(2, last - 1, [&](size_t block, int32_t first, int32_t n, const char* stored) {
        uint64_t mask = 0;
        for (int32_t i = 0; i < n; ++i)
          if (matcher.Matches(first + i, stored + static_cast<size_t>(i) * size)) mask |= uint64_t{1} << i;
        hits[block] = mask;
      });
  if (scanned) return scanned;
  // A run starts at a match whose record before did not match.
  size_t runs = 0;
  for (size_t block = 0, before = 0; block < hits.size(); ++block) {
    runs += static_cast<size_t>(__builtin_popcountll(hits[block] & ~(hits[block] << 1 | before)));
    before = hits[block] >> (kBlock - 1) & 1;
  }
  found.Reserve(runs);
  for (size_t block = 0; block < hits.size(); ++block)
    for (uint64_t mask = hits[block]; mask != 0; mask &= mask - 1)
      found.Add(2 + static_cast<int32_t>(block) * kBlock + __builtin_ctzll(mask));
  return {};
}

DiaryError FindEntries(const Diary& diary, std::string_view what, EntrySearch& found) {
  found = EntrySearch();
  int32_t last = 0;
  if (DiaryError e = diary.RecordCount(last)) return e;
  if (last < 2) return {};
  const std::unique_ptr<RecordMatcher> matcher = diary.Codec().MatcherFor(what);
  if (DiaryError e = FindRecords(diary, *matcher, found.matches)) return e;
  std::string date, heading;
  // The last entry's date and heading, which the search leaves behind.
  if (DiaryError e =
          diary.ReadRecordHeads(last, 1, [&](int32_t, const std::string& d, const std::string& h, bool) {
            date = d;
            heading = h;
          }))
    return e;
  found.anyEntries = true;
  found.lastDate = date;
  found.lastHeading = heading;
  return {};
}

}  // namespace penwick
