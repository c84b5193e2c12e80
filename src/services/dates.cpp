#include "services/dates.h"

#include <chrono>

#include "dates/storeddate.h"
#include "pc/machine.h"

namespace penwick {

namespace {

const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Day-of-year counting only; the weekday comes from the calendar itself.
bool IsLeap(int year) { return year % 4 == 0; }  // no century exception

int DayOfYear(int year, int month, int day) { return kDaysBefore[IsLeap(year) ? 1 : 0][month - 1] + day; }

// Writes value right to left into the digits text[at .. at + width - 1], keeping the low digits.
void PutNumber(std::string& text, size_t at, int width, int value) {
  for (int i = width - 1; i >= 0; --i) {
    text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// month 1-12, day 1-31, weekday 0-6, year 0-99999: callers make sure of the ranges.
std::string FormatParts(int year, int month, int day, int weekday, const std::string& format) {
  if (format.empty()) return "";
  const int yy = year % 100;
  std::string text;
  switch (format[0]) {
    case 'W':
    case 'w': return kDayNames[weekday];
    case 'M':
    case 'm': return kMonthNames[month - 1];
    case 'D':
    case 'd':
      text.assign(3, '0');
      PutNumber(text, 0, 3, DayOfYear(year, month, day));
      return text;
    case 'J':
    case 'j':
      text.assign(5, '0');
      PutNumber(text, 0, 2, yy);
      PutNumber(text, 2, 3, DayOfYear(year, month, day));
      return text;
    case 'N':
    case 'n':
      text.assign(11, ' ');
      PutNumber(text, 0, 2, day);
      text.replace(3, 3, kMonthNames[month - 1], 3);
      PutNumber(text, 7, 4, year % 10000);
      return text;
    case 'U':
    case 'u':
      text = "  /  /  ";
      PutNumber(text, 0, 2, month);
      PutNumber(text, 3, 2, day);
      PutNumber(text, 6, 2, yy);
      return text;
    case 'E':
    case 'e':
      text = "  /  /  ";
      PutNumber(text, 0, 2, day);
      PutNumber(text, 3, 2, month);
      PutNumber(text, 6, 2, yy);
      return text;
    case 'O':
    case 'o':
      text = "  /  /  ";
      PutNumber(text, 0, 2, yy);
      PutNumber(text, 3, 2, month);
      PutNumber(text, 6, 2, day);
      return text;
    case 'S':
    case 's':
      text.assign(8, ' ');
      PutNumber(text, 0, 4, year % 10000);
      PutNumber(text, 4, 2, month);
      PutNumber(text, 6, 2, day);
      return text;
    default: return "";
  }
}

int Digit(char c) { return static_cast<unsigned char>(c) % 16; }  // taken without any test

}  // namespace

std::string FormatToday(const std::string& format) {
  WallClock now = WallNow();
  return FormatParts(now.year, now.month, now.day, now.weekday, format);
}

// A date text shorter than 8 characters, or one whose month is outside 1 to 12 or whose day is
// outside 1 to 31, is no date to speak of: every format then gives the empty text, as an
// unknown format does.
std::string FormatDate(const std::string& date, const std::string& format) {
  if (date.size() < 8) return "";
  const int month = Digit(date[0]) * 10 + Digit(date[1]);
  const int day = Digit(date[3]) * 10 + Digit(date[4]);
  int year;
  if (date.size() == 10) {
    year = Digit(date[6]) * 1000 + Digit(date[7]) * 100 + Digit(date[8]) * 10 + Digit(date[9]);
  } else {
    year = FullYear(Digit(date[6]) * 10 + Digit(date[7]), WallNow().year);
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return "";
  // A day past the month's end (02/30) counts on into the next month, as the calendar does.
  namespace chr = std::chrono;
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  const chr::weekday weekday{chr::sys_days{ymd}};
  return FormatParts(year, month, day, static_cast<int>(weekday.c_encoding()), format);
}

}  // namespace penwick
