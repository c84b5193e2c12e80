// The days of a diary's entries: each stored date read as the exports read it (the two-digit
// year rule), entries counted per day, and the entries of a day found as a search finds them.
// The calendar of the screens and the diary's figures of the command line both stand on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "dates/civildate.h"
#include "diary/diary.h"
#include "diary/search.h"
#include "formats/entryshape.h"

namespace penwick {

// Entries per day over the hundred years that a two-digit year can name in thisYear, and the
// entries whose stored date is no calendar date. Counting may go on from several threads.
class DayCounts {
 public:
  explicit DayCounts(int thisYear);
  DayCounts(const DayCounts&) = delete;
  DayCounts& operator=(const DayCounts&) = delete;

  void Add(const CivilDate& date, int32_t n = 1) { AddAt(Index(date), n); }
  // The place of a day among those counted (-1 outside them), and n entries added there.
  int Index(const CivilDate& date) const;
  void AddAt(int index, int32_t n);
  void AddUndated(int32_t n = 1) { undated_.fetch_add(n, std::memory_order_relaxed); }

  int32_t On(const CivilDate& date) const;
  // Entries of days from .. to, both included.
  int64_t Between(const CivilDate& from, const CivilDate& to) const;
  int64_t InMonth(int year, int month) const;
  int64_t InYear(int year) const;
  int32_t Undated() const { return undated_.load(std::memory_order_relaxed); }
  // The first and last day with an entry; false when no entry has a calendar date.
  bool Span(CivilDate& first, CivilDate& last) const;
  // The most consecutive days with an entry.
  int LongestRun() const;
  // The consecutive days with an entry that end on day.
  int RunEndingOn(const CivilDate& day) const;
  // The years counted: FirstYear() to FirstYear() + 99.
  int FirstYear() const { return firstYear_; }

 private:
  static constexpr int kShards = 4;
  int32_t At(int index) const;  // the count of the day at index, in every copy

  int firstYear_, firstDay_, days_;
  std::unique_ptr<std::atomic<int32_t>[]> counts_;  // kShards copies of days_ counts
  std::atomic<int32_t> undated_{0};
};

// Counts every entry of the diary by its stored date, reading the date field of each record
// once, on several threads. last, when given, is set to the date of the entry written last (none
// when it has no calendar date, or the diary has no entries). A damaged record counts as undated.
DiaryError CountEntryDays(const Diary& diary, DayCounts& counts, std::optional<CivilDate>* last = nullptr);

// Which dates a listing of days takes: one day, or a month and day in any year (year 0).
struct DayChoice {
  int year = 0, month = 1, day = 1;
  bool Takes(const CivilDate& date) const {
    return date.month == month && date.day == day && (year == 0 || date.year == year);
  }
};

// The entries dated as choice says, oldest first, the dates read as CountEntryDays reads them
// (thisYear's two-digit rule) and the records tested as a search tests them.
DiaryError FindEntriesOn(const Diary& diary, int thisYear, const DayChoice& choice, RecordRuns& found);

}  // namespace penwick
