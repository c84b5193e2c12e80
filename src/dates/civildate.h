// Dates of the proleptic Gregorian calendar and their arithmetic. Pure: no clock, no files.
#pragma once

#include <string>
#include <string_view>

namespace penwick {

struct CivilDate {
  int year = 1900, month = 1, day = 1;
};

bool IsCalendarDate(int year, int month, int day);

// Days since 1970-01-01, and back.
int DayNumber(const CivilDate& date);
CivilDate DateOfDay(int day);
// 0 for Sunday.
int WeekdayOf(const CivilDate& date);
int DaysInMonth(int year, int month);
// The same day of a month a number of months later (or earlier), cut to that month's length:
// January 31 and one month gives the last day of February.
CivilDate AddMonths(const CivilDate& date, int months);

// "YYYY-MM-DD" as a calendar date; false for anything else.
bool ParseIsoDate(std::string_view text, CivilDate& date);
// The date as "YYYY-MM-DD".
std::string IsoDate(const CivilDate& date);

}  // namespace penwick
