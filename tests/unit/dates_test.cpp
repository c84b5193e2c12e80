#include "services/dates.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

struct DateCase {
  const char* date;
  const char* format;
  const char* expected;
};

TEST(FormatDate, FormatsAndExamples) {
  // clang-format off
  const DateCase cases[] = {
      {"12/21/93", "W", "Tuesday"},
      {"12/21/93", "M", "December"},
      {"12/21/93", "D", "355"},
      {"12/21/93", "J", "93355"},
      {"12/21/93", "N", "21 Dec 1993"},
      {"12/21/93", "U", "12/21/93"},
      {"12/21/93", "E", "21/12/93"},
      {"12/21/93", "O", "93/12/21"},
      {"12/21/93", "S", "19931221"},
      {"12/21/93", "n", "21 Dec 1993"},
      {"12/21/93", "week", "Tuesday"},  // only the first character counts
      {"12/21/93", "X", ""},
      {"12/21/93", "", ""},
      {"02/29/96", "D", "060"},
      {"03/01/95", "D", "060"},
      {"01/05/05", "N", "05 Jan 1905"},
      {"03/05/05", "U", "03/05/05"},
      {"12-21-1993", "S", "19931221"},
      {"12-21-1993", "W", "Tuesday"},
      {"01/01/01", "W", "Tuesday"},   // 1 January 1901
      {"12/31/99", "W", "Friday"},    // 31 December 1999
      {"02/29/00", "J", "00060"},     // 1900 counts as a leap year
      {"07/04/76", "W", "Sunday"},
      {"05/09/93", "M", "May"},
      {"12.21.93xyz", "E", "21/12/93"},  // longer than 10: two-digit year, separators skipped
      {"12/21/931", "O", "93/12/21"},    // 9 long: still the two-digit year
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(FormatDate(c.date, c.format), c.expected) << c.date << " " << c.format;
}

TEST(FormatDate, WeekdayMatchesCalendarThroughTheCentury) {
  // 1 January 1901 was a Tuesday; walk every day to the end of 2000.
  const char* names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int weekday = 2;
  for (int year = 1901; year <= 2000; ++year) {
    for (int month = 1; month <= 12; ++month) {
      int days = lengths[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        char date[40];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, day, year);
        ASSERT_EQ(FormatDate(date, "W"), names[weekday]) << date;
        weekday = (weekday + 1) % 7;
      }
    }
  }
}

TEST(FormatDate, TextsThatAreNoDateGiveEmpty) {
  const DateCase cases[] = {
      {"", "U", ""},         {"12/21/9", "U", ""},  {"1", "N", ""},        {"00/21/93", "W", ""},
      {"13/21/93", "M", ""}, {"12/00/93", "N", ""}, {"12/32/93", "D", ""}, {"12/3x/93", "S", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDate(c.date, c.format), c.expected) << c.date << " " << c.format;
  // Non-digits are taken as their code modulo 16 and may still land inside the ranges.
  EXPECT_EQ(FormatDate("ab/aa/ef", "U"), "12/11/56");
  EXPECT_EQ(FormatDate("0a/31/0000", "S"), "00000131");  // year 0 keeps the weekday in range
  EXPECT_FALSE(FormatDate("0a/31/0000", "W").empty());
}

class FormatTodayTest : public ScreenTest {};

TEST_F(FormatTodayTest, UsesWallClockAndItsWeekday) {
  backend.SetClock(WallClock{2005, 3, 5, 6, 10, 0, 0});
  EXPECT_EQ(FormatToday("U"), "03/05/05");
  EXPECT_EQ(FormatToday("u"), FormatToday("U"));
  EXPECT_EQ(FormatToday("W"), "Saturday");
  EXPECT_EQ(FormatToday("N"), "05 Mar 2005");
  EXPECT_EQ(FormatToday("S"), "20050305");
  EXPECT_EQ(FormatToday("J"), "05064");
  EXPECT_EQ(FormatToday("?"), "");
  EXPECT_EQ(FormatToday(""), "");
}

}  // namespace
