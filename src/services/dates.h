// Dates as text, by a one-letter format (W, M, D, J, N, U, E, O, S; any case).
#pragma once

#include <string>

std::string FormatToday(const std::string& format);
// date: month, separator, day, separator, year (two digits, or four when exactly 10 long).
std::string FormatDate(const std::string& date, const std::string& format);
