/*
 * Decides which diary entries an export takes: From turns the options into conditions once, and
 * Takes then tests an entry's date and fields against them. Date conditions compare day numbers.
 * The text condition compares bytes in the diary's own character set, so From converts the search
 * text from UTF-8 first. Takes does not apply the -n count, which the export reads through Last.
 */
#include "cli/exportfilter.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "dates/storeddate.h"
#include "formats/entrydays.h"
#include "host/cp437.h"

namespace penwick {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DayCompare(const CivilDate& a, const CivilDate& b) { return DayNumber(a) - DayNumber(b); }

// Keeps a search text that ends in a space from matching the padding after a field's words; a
// field of spaces alone becomes empty.
std::string_view TrimEnd(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::array<unsigned char, 256> LowerTable() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    char32_t lower = 0;
    if (u >= U'A' && u <= U'Z') lower = u + 32;
    // The Latin-1 capitals, and the few others the set holds with their small letters.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) lower = u + 32;
    if (lower == 0) continue;
    // A capital whose small letter is not in the set keeps its own byte. É, byte 0x90, is U+00C9;
    // adding 32 gives U+00E9, which is byte 0x82.
    if (const int small = UnicodeToCp437(lower); small >= 0)
      table[static_cast<size_t>(b)] = static_cast<unsigned char>(small);
  }
  return table;
}

// With ignoreCase only the field's bytes are folded here, so what must already be in lower case,
// as From leaves it.
bool Holds(std::string_view field, std::string_view what, bool ignoreCase) {
  if (!ignoreCase) return field.find(what) != std::string_view::npos;
  return std::search(field.begin(), field.end(), what.begin(), what.end(), [](char a, char b) {
           return LowerCp437(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
         }) != field.end();
}

}  // namespace

unsigned char LowerCp437(unsigned char byte) {
  static const std::array<unsigned char, 256> kLower = LowerTable();
  return kLower[byte];
}

bool ParseDateWord(std::string_view word, const CivilDate& today, CivilDate& date) {
  if (word == "today") return date = today, true;
  if (word == "yesterday") return date = DateOfDay(DayNumber(today) - 1), true;
  // This shape settles the form: a word that fails here is refused without being tried as an ISO
  // date.
  if (word.size() == 8 && word[2] == '/' && word[5] == '/') {
    for (size_t i : {0, 1, 3, 4, 6, 7})
      if (!IsDigit(word[i])) return false;
    return StoredCalendarDate(word, today.year, date);
  }
  return ParseIsoDate(word, date);
}

bool ExportFilter::From(const ModeArguments& arguments, const CivilDate& today, std::string& error) {
  *this = ExportFilter();
  today_ = today;
  auto date = [&](const char* name, std::optional<CivilDate>& into) {
    const std::string* value = arguments.Value(name);
    if (value == nullptr) return true;
    CivilDate parsed;
    if (!ParseDateWord(*value, today, parsed))
      return error = std::string(name) + " takes YYYY-MM-DD, MM/DD/YY, today or yesterday", false;
    into = parsed;
    return true;
  };
  std::optional<CivilDate> on;
  if (!date("--from", from_) || !date("--to", to_) || !date("--on", on)) return false;
  // A day is the range from it to it; with --from or --to too, every condition must hold.
  if (on) {
    // The later start and the earlier end win. --on 2024-05-10 with --from 2024-05-12 gives a
    // range from the 12th to the 10th, which no entry passes.
    if (!from_ || DayCompare(*on, *from_) > 0) from_ = on;
    if (!to_ || DayCompare(*on, *to_) < 0) to_ = on;
  }
  onThisDay_ = arguments.Has("--on-this-day");
  ignoreCase_ = arguments.Has("--ignore-case");
  if (const std::string* text = arguments.Value("--contains")) {
    std::string bytes;
    bool mapped = false, cut = false;
    if (!Utf8ToRecordText(*text, bytes, text->size(), mapped, cut))
      return error = "--contains takes a text in UTF-8", false;
    // ignoreCase_ has to be set before this point, or the text would stay unfolded and its
    // capitals would never match.
    if (ignoreCase_)
      for (char& c : bytes) c = static_cast<char>(LowerCp437(static_cast<unsigned char>(c)));
    contains_ = std::move(bytes);
  }
  if (const std::string* n = arguments.Value("-n")) {
    const char* end = n->data() + n->size();
    auto [at, failed] = std::from_chars(n->data(), end, last_);
    // The check against end refuses trailing characters, as in "5x", and the last one refuses 0
    // and negative numbers.
    if (failed != std::errc() || at != end || last_ < 1)
      return error = "-n takes a whole number from 1", false;
  }
  any_ = !arguments.options.empty();
  return true;
}

bool ExportFilter::Takes(const CivilDate* date, std::string_view heading, std::string_view text) const {
  if (from_ || to_ || onThisDay_) {
    // An undated entry fails once a date condition is set, but can still pass a search by text
    // alone.
    if (date == nullptr) return false;
    if (from_ && DayCompare(*date, *from_) < 0) return false;
    if (to_ && DayCompare(*date, *to_) > 0) return false;
    if (onThisDay_ && (date->month != today_.month || date->day != today_.day)) return false;
  }
  if (contains_ && !Holds(TrimEnd(heading), *contains_, ignoreCase_) &&
      !Holds(TrimEnd(text), *contains_, ignoreCase_))
    return false;
  return true;
}

}  // namespace penwick
