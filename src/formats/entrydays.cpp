#include "formats/entrydays.h"

#include <algorithm>
#include <cstring>

#include "dates/storeddate.h"

namespace penwick {

namespace {

constexpr int kYearsBack = 80, kYearsCounted = 100;

// Takes the records whose stored date, read by the two-digit rule of thisYear, choice takes.
class DatedMatcher : public RecordMatcher {
 public:
  DatedMatcher(const RecordCodec& codec, int thisYear, const DayChoice& choice)
      : codec_(codec), thisYear_(thisYear), choice_(choice) {}
  bool Matches(int32_t record, const char* stored) const override {
    char date[kDateWidth];
    CivilDate read;
    return codec_.DecodeDate(record, stored, date) &&
           StoredCalendarDate(std::string_view(date, kDateWidth), thisYear_, read) && choice_.Takes(read);
  }

 private:
  const RecordCodec& codec_;
  const int thisYear_;
  const DayChoice choice_;
};

}  // namespace

DayCounts::DayCounts(int thisYear)
    : firstYear_(thisYear - kYearsBack),
      firstDay_(DayNumber({firstYear_, 1, 1})),
      days_(DayNumber({firstYear_ + kYearsCounted, 1, 1}) - firstDay_),
      counts_(new std::atomic<int32_t>[static_cast<size_t>(kShards * days_)]) {
  for (int i = 0; i < kShards * days_; ++i)
    counts_[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
}

int32_t DayCounts::At(int index) const {
  int32_t sum = 0;
  for (int shard = 0; shard < kShards; ++shard)
    sum += counts_[static_cast<size_t>(shard) * static_cast<size_t>(days_) + static_cast<size_t>(index)].load(
        std::memory_order_relaxed);
  return sum;
}

int DayCounts::Index(const CivilDate& date) const {
  const int index = DayNumber(date) - firstDay_;
  return index >= 0 && index < days_ ? index : -1;
}

void DayCounts::AddAt(int index, int32_t n) {
  if (index < 0) {
    AddUndated(n);
    return;
  }
  // Threads counting at once add to copies of their own, mostly: the same days from every
  // thread would keep them waiting on each other.
  static std::atomic<unsigned> threads{0};
  thread_local const int shard = static_cast<int>(threads.fetch_add(1, std::memory_order_relaxed) % kShards);
  counts_[static_cast<size_t>(shard) * static_cast<size_t>(days_) + static_cast<size_t>(index)].fetch_add(
      n, std::memory_order_relaxed);
}

int32_t DayCounts::On(const CivilDate& date) const {
  const int index = Index(date);
  return index < 0 ? 0 : At(index);
}

int64_t DayCounts::Between(const CivilDate& from, const CivilDate& to) const {
  const int first = std::max(DayNumber(from) - firstDay_, 0),
            last = std::min(DayNumber(to) - firstDay_, days_ - 1);
  int64_t sum = 0;
  for (int i = first; i <= last; ++i) sum += At(i);
  return sum;
}

int64_t DayCounts::InMonth(int year, int month) const {
  return Between({year, month, 1}, {year, month, DaysInMonth(year, month)});
}

int64_t DayCounts::InYear(int year) const { return Between({year, 1, 1}, {year, 12, 31}); }

bool DayCounts::Span(CivilDate& first, CivilDate& last) const {
  int low = -1, high = -1;
  for (int i = 0; i < days_; ++i)
    if (At(i) > 0) {
      if (low < 0) low = i;
      high = i;
    }
  if (low < 0) return false;
  first = DateOfDay(firstDay_ + low);
  last = DateOfDay(firstDay_ + high);
  return true;
}

int DayCounts::LongestRun() const {
  int longest = 0, run = 0;
  for (int i = 0; i < days_; ++i) {
    run = At(i) > 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

int DayCounts::RunEndingOn(const CivilDate& day) const {
  int run = 0;
  for (int i = Index(day); i >= 0 && At(i) > 0; --i) ++run;
  return run;
}

DiaryError CountEntryDays(const Diary& diary, DayCounts& counts, std::optional<CivilDate>* last) {
  const int thisYear = counts.FirstYear() + kYearsBack;
  if (last != nullptr) last->reset();
  int32_t records = 0;
  if (DiaryError e = diary.RecordCount(records)) return e;
  if (records < 2) return {};
  const RecordCodec& codec = diary.Codec();
  std::optional<CivilDate> lastDate;
  // The dates of a block, counted here first: entries near in the file are mostly near in time,
  // and threads adding to the same days one by one would wait on each other. date is nullptr
  // for a damaged record.
  static_assert(Diary::kFieldBlockRecords >= Diary::kScanBlockRecords);
  auto countBlock = [&](int32_t first, int32_t n, auto&& dateOf) {
    int days[Diary::kFieldBlockRecords];
    int dated = 0, undated = 0;
    for (int32_t i = 0; i < n; ++i) {
      const char* date = dateOf(i);
      CivilDate read;
      if (date == nullptr || !StoredCalendarDate(std::string_view(date, kDateWidth), thisYear, read)) {
        ++undated;
        continue;
      }
      // Only the block that holds the last record writes here.
      if (first + i == records) lastDate = read;
      days[dated++] = counts.Index(read);
    }
    // Each day once, with its entries of the block.
    std::sort(days, days + dated);
    for (int at = 0; at < dated;) {
      int end = at + 1;
      while (end < dated && days[end] == days[at]) ++end;
      counts.AddAt(days[at], end - at);
      at = end;
    }
    counts.AddUndated(undated);
  };
  DiaryError scanned;
  if (codec.FieldsApart()) {
    // The date fields alone: a pass that keeps no more of the file than they are.
    scanned = diary.ScanStoredField(
        2, records - 1, Field::Date, [&](size_t, int32_t first, int32_t n, const char* fields) {
          char dates[Diary::kFieldBlockRecords][kDateWidth];
          countBlock(first, n, [&](int32_t i) {
            std::memcpy(dates[i], fields + static_cast<size_t>(i) * kDateWidth, kDateWidth);
            codec.DecodeField(Field::Date, dates[i]);
            return dates[i];
          });
        });
  } else {
    const size_t size = codec.RecordSize();
    scanned =
        diary.ScanStoredBlocks(2, records - 1, [&](size_t, int32_t first, int32_t n, const char* stored) {
          char dates[Diary::kScanBlockRecords][kDateWidth];
          countBlock(first, n, [&](int32_t i) -> const char* {
            return codec.DecodeDate(first + i, stored + static_cast<size_t>(i) * size, dates[i]) ? dates[i]
                                                                                                 : nullptr;
          });
        });
  }
  if (scanned) return scanned;
  if (last != nullptr) *last = lastDate;
  return {};
}

DiaryError FindEntriesOn(const Diary& diary, int thisYear, const DayChoice& choice, RecordRuns& found) {
  return FindRecords(diary, DatedMatcher(diary.Codec(), thisYear, choice), found);
}

}  // namespace penwick
