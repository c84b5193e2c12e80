#include "dates/storeddate.h"

namespace penwick {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(std::string_view text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

int FullYear(int twoDigits, int currentYear) {
  const int earliest = currentYear - 80;
  return earliest + ((twoDigits - earliest) % 100 + 100) % 100;
}

bool InTwoDigitWindow(int year, int thisYear) { return FullYear(year % 100, thisYear) == year; }

bool StoredCalendarDate(std::string_view d, int thisYear, CivilDate& date) {
  // MM/DD/YY; the separators are skipped whatever they are, as the date formatting does.
  if (d.size() < 8 || !IsDigit(d[0]) || !IsDigit(d[1]) || !IsDigit(d[3]) || !IsDigit(d[4]) ||
      !IsDigit(d[6]) || !IsDigit(d[7]))
    return false;
  const CivilDate read{FullYear(TwoDigits(d, 6), thisYear), TwoDigits(d, 0), TwoDigits(d, 3)};
  if (!IsCalendarDate(read.year, read.month, read.day)) return false;
  date = read;
  return true;
}

std::string StoredDateOf(const CivilDate& date, int thisYear, std::vector<std::string>& notes) {
  if (!InTwoDigitWindow(date.year, thisYear))
    notes.push_back("the year " + std::to_string(date.year) + " is kept as its last two digits");
  std::string text = "00/00/00";
  auto put = [&](size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10 % 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
  };
  put(0, date.month);
  put(3, date.day);
  put(6, date.year % 100);
  return text;
}

}  // namespace penwick
