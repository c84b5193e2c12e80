// Search of a diary's entries for a text in their heading or text field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diary/diary.h"

namespace penwick {

// Record numbers in increasing order, kept as runs of consecutive records: a search that
// matches every entry of a diary holds one run, whatever the diary's size.
class RecordRuns {
 public:
  // Adds a record greater than every record held; next to the last one it extends its run.
  void Add(int32_t record);
  // Adds count records from first on, all greater than every record held.
  void AddRun(int32_t first, int32_t count);
  // Room for this many runs in all, taken at once: a search that matches every second record
  // of a big diary holds half a million runs, and growing step by step would need twice that.
  void Reserve(size_t runs) { runs_.reserve(runs); }
  int32_t Count() const { return runs_.empty() ? 0 : runs_.back().end; }
  bool Empty() const { return runs_.empty(); }
  size_t RunCount() const { return runs_.size(); }
  // The index-th record held, from 1 (1 to Count()).
  int32_t At(int32_t index) const;
  std::vector<int32_t> All() const;
  bool operator==(const RecordRuns&) const = default;

 private:
  struct Run {
    int32_t first;  // its first record
    int32_t end;    // the records held up to and including this run
    bool operator==(const Run&) const = default;
  };
  std::vector<Run> runs_;
  int32_t last_ = 0;  // the last record held
};

struct EntrySearch {
  RecordRuns matches;  // oldest first
  // The diary has entries; lastDate and lastHeading are then the last entry's.
  bool anyEntries = false;
  std::string lastDate, lastHeading;
};

// Entries (records 2 on) that matcher takes, read and tested on several threads as a search
// does; found holds them oldest first.
DiaryError FindRecords(const Diary& diary, const RecordMatcher& matcher, RecordRuns& found);

// Entries (records 2 on) whose padded heading or text holds what, exactly; the empty text is
// in every entry. Damaged records match nothing.
DiaryError FindEntries(const Diary& diary, std::string_view what, EntrySearch& found);

}  // namespace penwick
