// Dates as text, by a one-letter format (W, M, D, J, N, U, E, O, S; any case).
#pragma once

#include <string>

namespace penwick {

std::string FormatToday(const std::string& format);
// date: month, separator, day, separator, year (two digits, or four when exactly 10 long). A
// two-digit year is read with FullYear (dates/storeddate.h) against the clock's year; the weekday is the
// calendar's.
std::string FormatDate(const std::string& date, const std::string& format);

}  // namespace penwick
