#include "services/dates.h"

#include <gtest/gtest.h>

#include "dates/storeddate.h"
#include "support/harness.h"

using namespace penwick;

namespace {

struct DateCase {
  const char* date;
  const char* format;
  const char* expected;
};

TEST(FullYear, TwoDigitsLandFromEightyYearsBackToNineteenAhead) {
  const struct {
    int twoDigits, currentYear, expected;
  } cases[] = {
      {93, 2026, 1993}, {5, 2026, 2005},  {45, 2026, 2045},  {46, 2026, 1946}, {26, 2026, 2026},
      {0, 2026, 2000},  {99, 2026, 1999}, {5, 1950, 1905},   {69, 1950, 1969}, {70, 1950, 1870},
      {0, 2099, 2100},  {18, 2099, 2118}, {19, 2099, 2019},  {13, 1993, 1913}, {12, 1993, 2012},
      {0, 0, 0},        {20, 0, -80},     {165, 2026, 1965},  // a value past 99 counts by its last two digits
  };
  for (const auto& c : cases)
    EXPECT_EQ(FullYear(c.twoDigits, c.currentYear), c.expected) << c.twoDigits << " in " << c.currentYear;
}

class FormatDateTest : public ScreenTest {};

// A two-digit year depends on the clock's year; a four-digit one does not.
TEST_F(FormatDateTest, FormatsAndExamplesWithTheClockAtSeveralYears) {
  const struct {
    int clockYear;
    DateCase c;
  } cases[] = {
      {2026, {"12/23/26", "W", "Wednesday"}},
      {2026, {"12/23/26", "N", "23 Dec 2026"}},
      {2026, {"12/21/93", "W", "Tuesday"}},
      {2026, {"12/21/93", "N", "21 Dec 1993"}},
      {2026, {"01/05/05", "N", "05 Jan 2005"}},
      {2026, {"01/05/05", "W", "Wednesday"}},
      {2026, {"01/01/45", "N", "01 Jan 2045"}},
      {2026, {"01/01/45", "W", "Sunday"}},
      {2026, {"01/01/46", "N", "01 Jan 1946"}},
      {2026, {"01/01/46", "W", "Tuesday"}},
      {2026, {"02/29/00", "W", "Tuesday"}},  // 2000
      {2026, {"12-21-1993", "S", "19931221"}},
      {1993, {"12/21/93", "W", "Tuesday"}},
      {1993, {"12/21/93", "M", "December"}},
      {1993, {"12/21/93", "D", "355"}},
      {1993, {"12/21/93", "J", "93355"}},
      {1993, {"12/21/93", "N", "21 Dec 1993"}},
      {1993, {"12/21/93", "U", "12/21/93"}},
      {1993, {"12/21/93", "E", "21/12/93"}},
      {1993, {"12/21/93", "O", "93/12/21"}},
      {1993, {"12/21/93", "S", "19931221"}},
      {1993, {"12/21/93", "n", "21 Dec 1993"}},
      {1993, {"12/21/93", "week", "Tuesday"}},  // only the first character counts
      {1993, {"12/21/93", "X", ""}},
      {1993, {"12/21/93", "", ""}},
      {1993, {"02/29/96", "D", "060"}},
      {1993, {"03/01/95", "D", "060"}},
      {1993, {"01/05/05", "N", "05 Jan 2005"}},
      {1993, {"03/05/05", "U", "03/05/05"}},
      {1993, {"01/01/13", "N", "01 Jan 1913"}},
      {1993, {"01/01/13", "W", "Wednesday"}},
      {1993, {"12/31/12", "W", "Monday"}},       // 2012
      {1993, {"12.21.93xyz", "E", "21/12/93"}},  // longer than 10: two-digit year, separators skipped
      {1993, {"12/21/931", "O", "93/12/21"}},    // 9 long: still the two-digit year
      {1950, {"01/05/05", "N", "05 Jan 1905"}},
      {1950, {"01/05/05", "W", "Thursday"}},
      {1950, {"07/20/69", "W", "Sunday"}},
      {1950, {"07/20/70", "N", "20 Jul 1870"}},
      {1950, {"07/20/70", "W", "Wednesday"}},
      {2099, {"03/01/00", "W", "Monday"}},  // 2100: no leap day, so the calendar's weekday
      {2099, {"01/01/18", "N", "01 Jan 2118"}},
      {2099, {"01/01/19", "N", "01 Jan 2019"}},
      {2099, {"12-21-1993", "W", "Tuesday"}},
      {2099, {"01-01-1900", "W", "Monday"}},
      {2099, {"07-04-1776", "W", "Thursday"}},
  };
  for (const auto& [clockYear, c] : cases) {
    backend.SetClock(WallClock{clockYear, 6, 1, 0, 12, 0, 0});
    EXPECT_EQ(FormatDate(c.date, c.format), c.expected) << c.date << " " << c.format << " in " << clockYear;
  }
}

TEST_F(FormatDateTest, WeekdayMatchesTheCalendarOverFourCenturies) {
  // 1 January 1800 was a Wednesday; walk every day to the end of 2199, counting leap years
  // the Gregorian way, independently of the code under test.
  const char* names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int weekday = 3;
  for (int year = 1800; year <= 2199; ++year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      int days = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        char date[40];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, day, year);
        ASSERT_EQ(FormatDate(date, "W"), names[weekday]) << date;
        weekday = (weekday + 1) % 7;
      }
    }
  }
}

TEST_F(FormatDateTest, TextsThatAreNoDateGiveEmpty) {
  const DateCase cases[] = {
      {"", "U", ""},         {"12/21/9", "U", ""},  {"1", "N", ""},        {"00/21/93", "W", ""},
      {"13/21/93", "M", ""}, {"12/00/93", "N", ""}, {"12/32/93", "D", ""}, {"12/3x/93", "S", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatDate(c.date, c.format), c.expected) << c.date << " " << c.format;
  // Non-digits are taken as their code modulo 16 and may still land inside the ranges.
  EXPECT_EQ(FormatDate("ab/aa/ef", "U"), "12/11/56");
  EXPECT_EQ(FormatDate("0a/31/0000", "S"), "00000131");  // year 0 keeps the weekday in range
  EXPECT_EQ(FormatDate("0a/31/0000", "W"), "Monday");    // 31 January of year 0, proleptic
  // A day past the month's end counts on into the next month.
  EXPECT_EQ(FormatDate("02/30/2026", "W"), FormatDate("03/02/2026", "W"));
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
