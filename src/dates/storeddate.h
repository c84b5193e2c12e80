// The date field of an entry record: MM/DD/YY, its year read by the two-digit-year rule against
// the year it is read in. Pure: today's year is passed in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dates/civildate.h"

namespace penwick {

// The year ending in twoDigits (taken modulo 100) that lies from 80 years before to 19 years
// after currentYear: in 2026, 46 is 1946 and 45 is 2045.
int FullYear(int twoDigits, int currentYear);
// Whether FullYear gives this year back from its last two digits.
bool InTwoDigitWindow(int year, int thisYear);

// The calendar date of a stored date field as the exports read it: MM/DD/YY (the separators
// skipped, whatever they are), its year by FullYear. False when the field holds no calendar
// date.
bool StoredCalendarDate(std::string_view stored, int thisYear, CivilDate& date);
// A date as the 8 characters MM/DD/YY; a year outside the two-digit window adds a note.
std::string StoredDateOf(const CivilDate& date, int thisYear, std::vector<std::string>& notes);

}  // namespace penwick
