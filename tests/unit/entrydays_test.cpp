/*
 * Checks calendar arithmetic, the per-day counts, and the search for a diary's entries by day. The
 * first two tests work on dates and a DayCounts alone. The fixture then writes a diary file, which
 * is opened, counted by CountEntryDays and searched by FindEntriesOn. The same entry dates are
 * stored once scrambled and once sealed, and both must give the same counts and record numbers.
 * The year that two-digit years are read against is passed in, so no result depends on the clock.
 */
#include "formats/entrydays.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dates/civildate.h"
#include "diary/scramble.h"
#include "diary/sealedformat.h"
#include "diary/sealing.h"
#include "host/files.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"
#include "support/tempdir.h"

namespace penwick {
namespace {

// Two-digit years fall in the hundred years that start 80 before this one, 1946 to 2045: 45 is
// read as 2045 and 46 as 1946.
constexpr int kYear = 2026;

TEST(EntryDays, CalendarArithmetic) {
  struct Case {
    CivilDate date;
    // Weekdays are numbered with Monday as 1: 24 December 2026, a Thursday, is 4.
    int weekday, daysInMonth;
    CivilDate monthLater, yearEarlier;
  };
  // clang-format off
  const Case cases[] = {
      {{2026, 12, 24}, 4, 31, {2027, 1, 24}, {2025, 12, 24}},
      {{2024, 1, 31}, 3, 31, {2024, 2, 29}, {2023, 1, 31}},
      {{2024, 2, 29}, 4, 29, {2024, 3, 29}, {2023, 2, 28}},   // a leap day a year back: the 28th
      {{2000, 2, 29}, 2, 29, {2000, 3, 29}, {1999, 2, 28}},
      {{1900, 2, 28}, 3, 28, {1900, 3, 28}, {1899, 2, 28}},   // 1900 is no leap year
      {{1946, 1, 1}, 2, 31, {1946, 2, 1}, {1945, 1, 1}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
    EXPECT_EQ(WeekdayOf(c.date), c.weekday);
    EXPECT_EQ(DaysInMonth(c.date.year, c.date.month), c.daysInMonth);
    // A month step keeps the day where it can and otherwise takes the last day of the month
    // reached: 31 January 2024 goes to 29 February, not into March.
    const CivilDate later = AddMonths(c.date, 1), earlier = AddMonths(c.date, -12);
    EXPECT_EQ(DayNumber(later), DayNumber(c.monthLater));
    EXPECT_EQ(DayNumber(earlier), DayNumber(c.yearEarlier));
    const CivilDate back = DateOfDay(DayNumber(c.date));
    // The date is packed into one number, such as 20261224, so one comparison covers year, month
    // and day.
    EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day,
              c.date.year * 10000 + c.date.month * 100 + c.date.day);
  }
}

TEST(EntryDays, CountsRunsAndSpans) {
  DayCounts counts(kYear);
  EXPECT_EQ(counts.FirstYear(), 1946);
  CivilDate first, last;
  // With nothing added there is no first or last day to give, so Span answers false and the
  // longest run is 0.
  EXPECT_FALSE(counts.Span(first, last));
  EXPECT_EQ(counts.LongestRun(), 0);
  // Three days running at the turn of a year, two days apart from a pair, and one old day.
  for (CivilDate d :
       {CivilDate{2025, 12, 31}, CivilDate{2026, 1, 1}, CivilDate{2026, 1, 1}, CivilDate{2026, 1, 2},
        CivilDate{2026, 1, 5}, CivilDate{2026, 1, 6}, CivilDate{1946, 1, 1}})
    counts.Add(d);
  // An undated entry is counted apart: the span and the month and year totals below don't include
  // it.
  counts.AddUndated();
  EXPECT_EQ(counts.On({2026, 1, 1}), 2);
  EXPECT_EQ(counts.On({2026, 1, 3}), 0);
  EXPECT_EQ(counts.On({1900, 1, 1}), 0);  // outside the hundred years
  // Entries are counted, not days: 1 January twice, then the 2nd, 5th and 6th make 5.
  EXPECT_EQ(counts.InMonth(2026, 1), 5);
  EXPECT_EQ(counts.InMonth(2025, 12), 1);
  EXPECT_EQ(counts.InYear(2026), 5);
  // Both ends belong to the range: one entry on the 2nd and one on the 5th.
  EXPECT_EQ(counts.Between({2026, 1, 2}, {2026, 1, 5}), 2);
  EXPECT_EQ(counts.Undated(), 1);
  ASSERT_TRUE(counts.Span(first, last));
  EXPECT_EQ(DayNumber(first), DayNumber({1946, 1, 1}));
  EXPECT_EQ(DayNumber(last), DayNumber({2026, 1, 6}));
  // The run is 31 December, 1 January and 2 January. It crosses the year's end, and the second
  // entry on 1 January doesn't lengthen it.
  EXPECT_EQ(counts.LongestRun(), 3);
  EXPECT_EQ(counts.RunEndingOn({2026, 1, 2}), 3);
  EXPECT_EQ(counts.RunEndingOn({2026, 1, 6}), 2);
  EXPECT_EQ(counts.RunEndingOn({2026, 1, 7}), 0);
}

// A diary's dates counted and found: two-digit years on both sides of 2000, a leap day, dates
// that are none, on the scrambled diary and the same entries sealed.
class EntryDaysDiaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = temp / "work.cat";
    std::ofstream out(path, std::ios::binary);
    // The header takes record 1, so dates[i] is record i + 2; the record numbers expected below
    // rest on this.
    out << support::StoredRecord("01/02/93", "pw", "header");
    for (const char* date : dates) out << support::StoredRecord(date, "h", "t");
  }
  support::TempDir temp{"entrydays"};
  std::string path;
  // The month 13 and the eight blanks are the two undated entries that both tests expect.
  const std::vector<const char*> dates = {"12/24/26", "02/29/24", "12/24/99", "12/24/26",
                                          "13/01/26", "12/24/00", "        ", "12/25/26"};
};

TEST_F(EntryDaysDiaryTest, EveryDateIsReadByTheExportsRule) {
  ScramblingCodec codec;
  Diary diary(codec);
  ASSERT_TRUE(support::Opened(diary, path));
  DayCounts counts(kYear);
  std::optional<CivilDate> last;
  ASSERT_TRUE(support::Ok(CountEntryDays(diary, counts, &last)));
  EXPECT_EQ(counts.On({2026, 12, 24}), 2);
  EXPECT_EQ(counts.On({1999, 12, 24}), 1);
  EXPECT_EQ(counts.On({2000, 12, 24}), 1);
  EXPECT_EQ(counts.On({2024, 2, 29}), 1);
  EXPECT_EQ(counts.Undated(), 2);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(DayNumber(*last), DayNumber({2026, 12, 25}));

  struct Case {
    DayChoice choice;
    std::vector<int32_t> records;
  };
  const Case cases[] = {
      {{2026, 12, 24}, {2, 5}},
      {{0, 12, 24}, {2, 4, 5, 7}},  // on this day, in every year
      {{2024, 2, 29}, {3}},
      {{0, 1, 13}, {}},  // the stored 13/01/26 is no day
  };
  for (const Case& c : cases) {
    RecordRuns found;
    ASSERT_TRUE(support::Ok(FindEntriesOn(diary, kYear, c.choice, found)));
    EXPECT_EQ(found.All(), c.records) << c.choice.month << "/" << c.choice.day;
  }
  // A read that fails ends the count with its error.
  {
    // The diary is already open, so the fault strikes a read made by the count. The block ends the
    // fault before the diary is counted again.
    FileFaultForTest fault(FileCall::Read, 1, EIO);
    DayCounts failing(kYear);
    const DiaryError e = CountEntryDays(diary, failing);
    EXPECT_TRUE(static_cast<bool>(e));
    EXPECT_EQ(e.err, EIO);
  }
  // In 2110 the two digits 26 name 2126, and 00 names 2100.
  DayCounts later(2110);
  ASSERT_TRUE(support::Ok(CountEntryDays(diary, later)));
  // Counted from 2110 the hundred years begin in 2030, so 2026 lies outside them and its count is
  // 0.
  EXPECT_EQ(later.On({2026, 12, 24}), 0);
  EXPECT_EQ(later.On({2126, 12, 24}), 2);
  EXPECT_EQ(later.On({2100, 12, 24}), 1);
  EXPECT_EQ(later.On({2099, 12, 24}), 1);
}

TEST_F(EntryDaysDiaryTest, ASealedDiaryIsCountedTheSame) {
  SealingCodec sealing(kSmallSealCost);
  RecordBuffer header;
  StoreField(header, Field::Heading, "pw");
  std::string bytes(kSealedRecordSize, '\0');
  // Begin comes before any Encode and fills the first record with the sealed header; the entries
  // are appended after it.
  ASSERT_TRUE(support::Ok(sealing.Begin(header, "pw", bytes.data())));
  for (size_t i = 0; i < dates.size(); ++i) {
    RecordBuffer plain;
    StoreField(plain, Field::Date, dates[i]);
    std::string stored(kSealedRecordSize, '\0');
    // The record number goes into the sealing, so it has to match the place where the record lands
    // in the file: the first entry is 2.
    ASSERT_TRUE(support::Ok(sealing.Encode(static_cast<int32_t>(i) + 2, plain, stored.data())));
    bytes += stored;
  }
  // The unnamed stream is closed at the end of this statement, so the whole file is written before
  // the diary is opened.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  Diary diary(sealing);
  ASSERT_TRUE(support::Opened(diary, path));
  DayCounts counts(kYear);
  ASSERT_TRUE(support::Ok(CountEntryDays(diary, counts)));
  EXPECT_EQ(counts.On({2026, 12, 24}), 2);
  EXPECT_EQ(counts.Undated(), 2);
  RecordRuns found;
  ASSERT_TRUE(support::Ok(FindEntriesOn(diary, kYear, {0, 12, 24}, found)));
  EXPECT_EQ(found.All(), (std::vector<int32_t>{2, 4, 5, 7}));
}

}  // namespace
}  // namespace penwick
