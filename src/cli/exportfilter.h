// Which entries an export writes: the filters of --export-diary (--from, --to, --on,
// --on-this-day, --contains, --ignore-case, -n), read from the mode's arguments and tested on
// each entry as the export reads it. Pure: today's date is passed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commandline.h"
#include "formats/entryshape.h"

namespace penwick {

// DATE as the filters and --add take it: YYYY-MM-DD, MM/DD/YY (the two-digit-year rule of the
// exports), "today" or "yesterday". False when it is none of these or no calendar date.
bool ParseDateWord(std::string_view word, const CivilDate& today, CivilDate& date);

class ExportFilter {
 public:
  // Reads the filter options of arguments; false with a one-line message for a bad value.
  bool From(const ModeArguments& arguments, const CivilDate& today, std::string& error);

  // Whether any option was given: without one the export is the whole diary as it always was.
  bool Any() const { return any_; }
  // -n N, or 0 when it was not given.
  int64_t Last() const { return last_; }
  // Whether the filter looks at an entry's date or fields (beyond -n).
  bool LooksAtEntries() const { return from_ || to_ || onThisDay_ || contains_; }
  // Whether an entry passes, by its date (nullptr when it has none) and its heading and text
  // fields as stored.
  bool Takes(const CivilDate* date, std::string_view heading, std::string_view text) const;

 private:
  bool any_ = false;
  std::optional<CivilDate> from_, to_;
  bool onThisDay_ = false;
  CivilDate today_;
  std::optional<std::string> contains_;  // in the diary's characters; folded with ignoreCase_
  bool ignoreCase_ = false;
  int64_t last_ = 0;
};

// The byte of a code page 437 character in lower case: A-Z and the accented capitals that have
// a small letter in the set; every other byte as it is.
unsigned char LowerCp437(unsigned char byte);

}  // namespace penwick
