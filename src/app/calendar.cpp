// The calendar, F2 on the menu bar: one month in a window, each day's background by how many
// entries it holds. The dates are read once when it opens (the date field of each record, on
// the search's threads) and kept as counts per day until it closes; a day's entries are found
// as a search finds them and shown in the entry list, from which a choice opens as Open does.
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/fatal.h"
#include "controls/menu.h"
#include "dates/storeddate.h"
#include "kit/helpcall.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

// The window: 30 x 14, centred on the screen below the menu bar.
constexpr int kWidth = 30, kHeight = 14, kLeft = (80 - kWidth) / 2 + 1, kTop = 3 + (48 - kHeight) / 2;
constexpr int kColour = 49;  // the program's windows: 1 on 3
constexpr int kGridTop = kTop + 4, kFirstColumn = kLeft + 1, kCellWidth = 4;
constexpr int kSummaryRows = 3, kSummaryTop = kTop + kHeight - 1 - kSummaryRows, kTextWidth = kWidth - 2;

// Backgrounds for one entry, two or three, four or more: magenta, red and blue, light to dark,
// white digits on each (yellow today); no entry keeps the window's.
int DayColour(int32_t entries, bool today) {
  const int digits = today ? 14 : 15;
  if (entries <= 0) return (today ? 14 : 1) + 16 * 3;
  if (entries == 1) return digits + 16 * 5;
  if (entries <= 3) return digits + 16 * 4;
  return digits + 16 * 1;
}

const char* MonthName(int month) {
  static const char* const kNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
  return kNames[month - 1];
}

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string DateField(const CivilDate& d) {
  std::vector<std::string> ignored;  // every day shown is in its year's two-digit window
  return StoredDateOf(d, d.year, ignored);
}

std::string Counted(int64_t n, const char* one, const char* many, const char* none) {
  if (n == 0) return none;
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The phrases of the line below the grid, broken into lines of the window's width: at the end
// of a phrase where one fits, else at a blank.
std::vector<std::string> SummaryLines(const DayCounts& counts, const CivilDate& day) {
  std::vector<std::string> phrases = {
      Counted(counts.InMonth(day.year, day.month), "entry", "entries", "no entries") + " in " +
          MonthName(day.month) + " " + std::to_string(day.year),
      (counts.On(day) == 0 ? std::string("none") : std::to_string(counts.On(day))) + " on " + DateField(day)};
  if (counts.Undated() > 0) phrases.push_back(std::to_string(counts.Undated()) + " undated");
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < phrases.size(); ++i) {
    std::string phrase = phrases[i] + (i + 1 < phrases.size() ? "," : "");
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + phrase.size() <= static_cast<size_t>(kTextWidth)) {
      line += " " + phrase;
      continue;
    }
    if (!line.empty()) lines.emplace_back();
    // A phrase wider than a line goes on at its blanks.
    while (phrase.size() > static_cast<size_t>(kTextWidth)) {
      size_t cut = phrase.rfind(' ', kTextWidth);
      if (cut == std::string::npos || cut == 0) cut = kTextWidth;
      lines.back() = phrase.substr(0, cut);
      phrase.erase(0, cut + (phrase[cut] == ' ' ? 1 : 0));
      lines.emplace_back();
    }
    lines.back() = phrase;
  }
  return lines;
}

// The cell of a day of the month shown: its row and first column.
void CellOf(const CivilDate& day, int& row, int& column) {
  const int first = WeekdayOf({day.year, day.month, 1});
  const int at = first + day.day - 1;
  row = kGridTop + at / 7;
  column = kFirstColumn + (at % 7) * kCellWidth;
}

void DrawMonth(const CalendarState& c) {
  const CivilDate& day = c.day;
  std::string title = std::string(MonthName(day.month)) + " " + std::to_string(day.year);
  PrintAt(kTop + 1, kLeft + 1, CenterText(title, kTextWidth), kColour);
  std::string initials;
  for (char initial : std::string("SMTWTFS")) initials += std::string("  ") + initial + " ";
  PrintAt(kTop + 3, kLeft + 1, initials, kColour);
  for (int row = kGridTop; row < kGridTop + 6; ++row)
    PrintAt(row, kLeft + 1, std::string(kTextWidth, ' '), kColour);
  const int days = DaysInMonth(day.year, day.month);
  for (int d = 1; d <= days; ++d) {
    const CivilDate date{day.year, day.month, d};
    int row, column;
    CellOf(date, row, column);
    const bool today = DayNumber(date) == DayNumber(c.today);
    const int colour = d == day.day ? 14 : DayColour(c.counts->On(date), today);
    char cell[16];
    std::snprintf(cell, sizeof cell, " %2d ", d);
    PrintAt(row, column, cell, colour);
  }
  std::vector<std::string> lines = SummaryLines(*c.counts, day);
  if (lines.size() > static_cast<size_t>(kSummaryRows)) lines.resize(kSummaryRows);
  // The lines stand at the bottom; a row above them that holds none parts them from the grid.
  const int first = kSummaryTop + kSummaryRows - static_cast<int>(lines.size());
  for (int row = kSummaryTop; row < first; ++row)
    PrintAt(row, kLeft + 1, std::string(kTextWidth, ' '), kColour);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    PrintAt(first + static_cast<int>(i), kLeft + 1, CenterText(line, kTextWidth), kColour);
  }
}

// The day of the cell a left click fell on, or false.
bool ClickedDay(const CivilDate& shown, CivilDate& day) {
  int16_t left, right, x, y;
  MouseState(left, right, x, y);
  if (left == 0) return false;
  const int row = y / 8 + 1, column = x / 8 + 1;
  if (row < kGridTop || row >= kGridTop + 6 || column < kFirstColumn ||
      column >= kFirstColumn + 7 * kCellWidth)
    return false;
  const int at = (row - kGridTop) * 7 + (column - kFirstColumn) / kCellWidth;
  const int d = at - WeekdayOf({shown.year, shown.month, 1}) + 1;
  if (d < 1 || d > DaysInMonth(shown.year, shown.month)) return false;
  day = {shown.year, shown.month, d};
  return true;
}

// Opens the calendar's window on today's month, or on the month of the entry written last
// when today's month has none. False when the window kit has no room for it.
bool OpenCalendar(Session& s) {
  CalendarState& c = s.calendar;
  const WallClock now = WallNow();
  c.today = {now.year, now.month, now.day};
  c.counts = std::make_unique<DayCounts>(now.year);
  std::optional<CivilDate> last;
  EndIfFailed(CountEntryDays(s.diary, *c.counts, &last));
  c.day = c.today;
  if (c.counts->InMonth(c.today.year, c.today.month) == 0 && last) c.day = *last;
  if (OpenWindow(kTop, kLeft, kHeight, kWidth, kColour, 2, 4, 3) != 0) {
    c = CalendarState();
    return false;
  }
  std::string separator = std::string(1, static_cast<char>(199)) +
                          std::string(kTextWidth, static_cast<char>(196)) + static_cast<char>(182);
  PrintAt(kTop + 2, kLeft, separator, kColour);
  c.open = true;
  return true;
}

// Lists the entries that choice takes in the entry list, newest first; false when there are none.
bool ListDays(Session& s, const DayChoice& choice) {
  RecordRuns found;
  EndIfFailed(FindEntriesOn(s.diary, s.calendar.counts->FirstYear() + 80, choice, found));
  if (found.Empty()) return false;
  s.entries.entryList.clear();
  s.entries.matchRecords = std::move(found);
  s.entries.entryListLength = s.entries.matchRecords.Count();
  s.entries.searchMark = false;
  s.entries.daysMark = true;
  return true;
}

}  // namespace

void CloseCalendar(Session& s) {
  if (!s.calendar.open) return;
  CloseWindow(1);
  s.calendar = CalendarState();
}

Place ShowCalendar(Session& s) {
  CalendarState& c = s.calendar;
  if (!c.open && !OpenCalendar(s)) {
    Bell();
    return Place::MainMenu;
  }
  SetCursorVisible(false);
  const int firstYear = c.counts->FirstYear();
  const int mouse = MouseSetting();
  if (mouse != 0) MouseShow();
  FlushKeys();
  for (;;) {
    DrawMonth(c);
    int k = GetKey();
    CivilDate next = c.day;
    bool list = false;
    if (k == key::kMouse) {
      int16_t left, right, x, y;
      MouseState(left, right, x, y);
      if (const int16_t wheel = MouseWheel(); wheel != 0) {
        next = AddMonths(c.day, wheel);
      } else if (right != 0) {
        k = key::kEscape;
      } else if (ClickedDay(c.day, next)) {
        list = c.counts->On(next) > 0;
      }
    }
    switch (k) {
      case key::kLeft: next = DateOfDay(DayNumber(c.day) - 1); break;
      case key::kRight: next = DateOfDay(DayNumber(c.day) + 1); break;
      case key::kUp: next = DateOfDay(DayNumber(c.day) - 7); break;
      case key::kDown: next = DateOfDay(DayNumber(c.day) + 7); break;
      case key::kPgUp: next = AddMonths(c.day, -1); break;
      case key::kPgDn: next = AddMonths(c.day, 1); break;
      case key::kCtrlPgUp:
      case '[': next = AddMonths(c.day, -12); break;
      case key::kCtrlPgDn:
      case ']': next = AddMonths(c.day, 12); break;
      case key::kHome: next = c.today; break;
      case key::kF1: CallHelp(0, "", 1, "CALENDAR"); break;
      case key::kEnter:
        if (c.counts->On(c.day) > 0)
          list = true;
        else
          Bell();
        break;
      case 'T':
      case 't':
        if (mouse != 0) MouseHide();
        if (ListDays(s, {0, c.today.month, c.today.day})) return ShowEntryList(s);
        ShowNotice("No entries on " + TwoDigits(c.today.month) + "/" + TwoDigits(c.today.day) +
                   " in any year");
        if (mouse != 0) MouseShow();
        break;
      case key::kEscape:
        if (mouse != 0) MouseHide();
        CloseCalendar(s);
        return Place::MainMenu;
      default: break;
    }
    // The days a two-digit year can name are the calendar's.
    if (next.year < firstYear || next.year > firstYear + 99) {
      Bell();
      continue;
    }
    c.day = next;
    if (list) {
      if (mouse != 0) MouseHide();
      if (ListDays(s, {c.day.year, c.day.month, c.day.day})) return ShowEntryList(s);
      if (mouse != 0) MouseShow();
    }
  }
}

}  // namespace penwick
