#include "dates/civildate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace penwick {

namespace {

namespace chr = std::chrono;

chr::year_month_day Ymd(const CivilDate& date) {
  return {chr::year{date.year}, chr::month{static_cast<unsigned>(date.month)},
          chr::day{static_cast<unsigned>(date.day)}};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(std::string_view text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

bool IsCalendarDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return chr::year_month_day(chr::year(year), chr::month(static_cast<unsigned>(month)),
                             chr::day(static_cast<unsigned>(day)))
      .ok();
}

int DayNumber(const CivilDate& date) {
  return static_cast<int>(chr::sys_days{Ymd(date)}.time_since_epoch().count());
}

CivilDate DateOfDay(int day) {
  const chr::year_month_day ymd{chr::sys_days{chr::days{day}}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int WeekdayOf(const CivilDate& date) {
  return static_cast<int>(chr::weekday{chr::sys_days{Ymd(date)}}.c_encoding());
}

int DaysInMonth(int year, int month) {
  const chr::year_month_day_last last{chr::year{year},
                                      chr::month_day_last{chr::month{static_cast<unsigned>(month)}}};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

CivilDate AddMonths(const CivilDate& date, int months) {
  int index = date.year * 12 + (date.month - 1) + months;
  const int year = index / 12, month = index % 12 + 1;
  return {year, month, std::min(date.day, DaysInMonth(year, month))};
}

bool ParseIsoDate(std::string_view text, CivilDate& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(text[i])) return false;
  CivilDate parsed{TwoDigits(text, 0) * 100 + TwoDigits(text, 2), TwoDigits(text, 5), TwoDigits(text, 8)};
  if (!IsCalendarDate(parsed.year, parsed.month, parsed.day)) return false;
  date = parsed;
  return true;
}

std::string IsoDate(const CivilDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace penwick
