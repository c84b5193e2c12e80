// The calendar of F2 on the menu bar, on the program's own screens: today is Tuesday
// 21 December 1993, and the window stands at rows 20 to 33, columns 26 to 55.
#include <cstdlib>

#include "app/state.h"
#include "appfixture.h"
#include "pc/band.h"

namespace penwick::apptest {
namespace {

constexpr int kGridTop = 24, kFirstColumn = 27;

std::vector<Rec> DiaryWith(const std::vector<std::pair<std::string, std::string>>& dated) {
  std::vector<Rec> records = {{"01/02/93", "pw", "test diary"}};
  for (const auto& [date, heading] : dated) records.push_back({date, heading, "text of " + heading});
  return records;
}

class CalendarTest : public AppTest {
 public:
  // The first screen cell of day d's cell in the month shown, whose first day is a weekday
  // (0 Sunday).
  static void Cell(int d, int firstWeekday, int& row, int& col) {
    const int at = firstWeekday + d - 1;
    row = kGridTop + at / 7;
    col = kFirstColumn + 4 * (at % 7);
  }
  // The colours of day d's digits.
  int DayAttr(int d, int firstWeekday) {
    int row, col;
    Cell(d, firstWeekday, row, col);
    return Attr(row, col + 2);
  }
  std::string DayText(int d, int firstWeekday) {
    int row, col;
    Cell(d, firstWeekday, row, col);
    return At(row, col, 4);
  }
  std::string Title() { return Trimmed(At(21, 27, 28).substr(At(21, 27, 28).find_first_not_of(' '))); }
  // The lines below the grid, each trimmed, top to bottom.
  std::string Summary() {
    std::string text;
    for (int row = 30; row <= 32; ++row) {
      std::string line = At(row, 27, 28);
      const size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      text += (text.empty() ? "" : "|") + Trimmed(line.substr(first));
    }
    return text;
  }
  const CalendarState& Calendar() const { return session->calendar; }
  int ShownDay() const {
    const CivilDate& d = session->calendar.day;
    return d.year * 10000 + d.month * 100 + d.day;
  }
};

// The month as it opens on today: its title, the weekdays from Sunday, the backgrounds of 0, 1,
// 2 and 4 entries, today's yellow digits, the highlight, and the line below the grid.
TEST_F(CalendarTest, AMonthOfBackgroundsByEntries) {
  WriteDiary("work.cat", DiaryWith({{"12/01/93", "one"},
                                    {"12/02/93", "two a"},
                                    {"12/02/93", "two b"},
                                    {"12/03/93", "four a"},
                                    {"12/03/93", "four b"},
                                    {"12/03/93", "four c"},
                                    {"12/03/93", "four d"},
                                    {"12/21/93", "today"}}));
  OpenDiary(1, "pw");
  backend.Key(key::kF2);
  backend.Key(key::kRight);  // the 22nd highlighted: today shows its own colours
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_EQ(Title(), "December 1993");
  EXPECT_EQ(At(23, 27, 28), "  S   M   T   W   T   F   S ");
  EXPECT_EQ(Row(24).substr(26, 28), "              1   2   3   4 ");
  EXPECT_EQ(DayText(21, 3), " 21 ");
  struct Case {
    int day, attr;
  };
  const Case cases[] = {
      {4, 1 + 16 * 3},    // none: the window's 1 on 3
      {1, 15 + 16 * 5},   // one: white on magenta
      {2, 15 + 16 * 4},   // two or three: white on red
      {3, 15 + 16 * 1},   // four or more: white on blue
      {21, 14 + 16 * 5},  // today, one entry: yellow on magenta
      {22, 14},           // highlighted: the pick list's 14 on 0
  };
  for (const Case& c : cases) EXPECT_EQ(DayAttr(c.day, 3), c.attr) << c.day;
  EXPECT_EQ(Summary(), "8 entries in December 1993,|none on 12/22/93");
  // The window is the program's: frame, colours and shadow.
  EXPECT_EQ(static_cast<unsigned char>(At(20, 26, 1)[0]), 201);
  EXPECT_EQ(Attr(20, 26), 49);
  EXPECT_EQ(Attr(34, 30), 8);  // the shadow below
}

// Keys by a day, a week, a month and a year, across a year's end and over 29 February, and
// Home back to today.
TEST_F(CalendarTest, KeysMoveTheHighlightedDay) {
  struct Case {
    std::vector<int> keys;
    int shown;
    const char* title;
  };
  const int ctrlPgUp = key::kCtrlPgUp, ctrlPgDn = key::kCtrlPgDn;
  const Case cases[] = {
      {{key::kLeft}, 19931220, "December 1993"},
      {{key::kRight}, 19931222, "December 1993"},
      {{key::kUp}, 19931214, "December 1993"},
      {{key::kDown, key::kDown}, 19940104, "January 1994"},
      {{key::kPgUp}, 19931121, "November 1993"},
      {{key::kPgDn, key::kPgDn}, 19940221, "February 1994"},
      {{'['}, 19921221, "December 1992"},
      {{']', ']', ']'}, 19961221, "December 1996"},
      {{ctrlPgUp}, 19921221, "December 1992"},
      {{ctrlPgDn}, 19941221, "December 1994"},
      // To 31 January 1996, then a month on: the 29th of February; a year on: the 28th.
      {{']', ']', key::kPgDn, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight,
        key::kRight, key::kRight, key::kRight, key::kRight, key::kPgDn},
       19960229,
       "February 1996"},
      {{']', ']', key::kPgDn, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight,
        key::kRight, key::kRight, key::kRight, key::kRight, key::kPgDn, ']'},
       19970228,
       "February 1997"},
      {{key::kPgUp, '[', key::kLeft, key::kHome}, 19931221, "December 1993"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    NewScript();
    WriteDiary("work.cat", DiaryWith({{"12/24/93", "Eve"}}));
    OpenDiary(1, "pw");
    backend.Key(key::kF2);
    for (int k : c.keys) backend.Key(k);
    EXPECT_EQ(Run().status, kExitScriptEnded);
    EXPECT_EQ(ShownDay(), c.shown);
    EXPECT_EQ(Title(), c.title);
  }
}

// Months across a year's end, 29 February, and entries whose date is no day; the mouse wheel
// turns the months and a click on a day lists it.
TEST_F(CalendarTest, LeapDaysUndatedEntriesAndTheMouse) {
  WriteDiary("work.cat", DiaryWith({{"02/29/96", "Leap day"},
                                    {"02/30/96", "no day"},
                                    {"        ", "blank date"},
                                    {"01/01/94", "New year"},
                                    {"12/31/93", "Old year"}}));
  // To 4 January 1994 by keys, then 25 months on by the wheel.
  auto toFebruary1996 = [&] {
    OpenDiary(1, "pw");
    backend.Key(key::kF2);
    backend.Key(key::kDown);
    backend.Key(key::kDown);
    for (int i = 0; i < 25; ++i) backend.Click(25, 30, MouseButton::WheelDown);
  };
  toFebruary1996();
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_TRUE(SeenAt(21, 35, "January 1994"));
  EXPECT_EQ(Title(), "February 1996");
  EXPECT_EQ(ShownDay(), 19960204);
  // February 1996 starts on a Thursday; the 29th holds one entry.
  EXPECT_EQ(DayText(29, 4), " 29 ");
  EXPECT_EQ(DayAttr(29, 4), 15 + 16 * 5);
  EXPECT_EQ(DayText(1, 4), "  1 ");
  EXPECT_EQ(Summary(), "1 entry in February 1996,|none on 02/04/96, 2 undated");

  // A click on the 29th moves there and lists its entry.
  NewScript();
  toFebruary1996();
  int row, col;
  Cell(29, 4, row, col);
  backend.Click(row, col + 1);
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_EQ(ShownDay(), 19960229);
  EXPECT_TRUE(Seen("Select Entry"));
  EXPECT_TRUE(Seen(" 1   02/29/96  Leap day            "));
}

// "On this day": today's month and day in every year, newest first; Enter lists a day; Escape
// in the list comes back to the calendar, and Escape there leaves the bar as it was.
TEST_F(CalendarTest, OnThisDayAndADaysEntriesComeBackToTheCalendar) {
  WriteDiary("work.cat", DiaryWith({{"12/21/90", "Ninety"},
                                    {"12/21/80", "Eighty"},
                                    {"12/22/93", "Not today"},
                                    {"12/21/93", "This year"},
                                    {"12/21/93", "Again"}}));
  OpenDiary(1, "pw");
  backend.Key(key::kRight);  // Edit highlighted on the bar
  backend.Key(key::kF2);
  backend.Text("T");
  backend.Key(key::kEscape);
  backend.Key(key::kEnter);  // today's two
  backend.Key(key::kEscape);
  backend.Key(key::kEscape);
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_TRUE(SeenInOrder({{12, 37, " 5   12/21/93  Again               "},
                           {13, 37, " 4   12/21/93  This year           "},
                           {14, 37, " 2   12/21/80  Eighty              "},
                           {15, 37, " 1   12/21/90  Ninety              "},
                           {21, 34, "December 1993"},
                           {12, 37, " 5   12/21/93  Again               "},
                           {13, 37, " 4   12/21/93  This year           "}}));
  EXPECT_FALSE(Seen(" 3   12/22/93"));
  // The bar as it was before F2, with Edit highlighted, and nothing of the calendar left.
  EXPECT_FALSE(Calendar().open);
  EXPECT_EQ(Attr(2, 9), 14);
  for (int row = 3; row <= 50; ++row) EXPECT_EQ(Row(row).find("December"), std::string::npos) << row;
  EXPECT_EQ(session->menu.menuNumber, 2);

  // From the bar's Help title too.
  NewScript();
  OpenDiary(1, "pw");
  for (int i = 0; i < 5; ++i) backend.Key(key::kRight);
  backend.Key(key::kF2);
  backend.Key(key::kEscape);
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_TRUE(Seen("December 1993"));
  EXPECT_EQ(Attr(2, 75), 14);
  EXPECT_EQ(Attr(2, 4), 49);  // File, not highlighted
}

// A choice opens the entry as Open does, whatever command was chosen last (Delete here), and
// Save with Y writes over it; the kept command code stays.
TEST_F(CalendarTest, AnEntryOpenedFromTheCalendarIsSavedOverWithY) {
  const std::vector<Rec> before =
      DiaryWith({{"12/20/93", "Monday"}, {"12/21/93", "Tuesday"}, {"12/22/93", "Wed"}});
  WriteDiary("work.cat", before);
  OpenDiary(1, "pw");
  Command('E', 'D');
  backend.Key(key::kEscape);  // the Delete list left: code 22 is kept
  backend.Key(key::kF2);
  backend.Key(key::kLeft);
  backend.Key(key::kEnter);  // the 20th: its one entry
  backend.Key(key::kEnter);  // chosen: opened, not deleted
  int codeWhileEditing = 0;
  backend.onKeyRead = [&](int16_t k) {
    if (k == key::kEnd) codeWhileEditing = session->menu.commandCode;
  };
  backend.Key(key::kEnd);
  backend.Text(" and more");
  backend.Key(key::kEscape);
  Command('F', 'S');
  backend.Key(key::kEnter);  // the date as stored
  backend.Key(key::kEnter);  // the heading as stored
  Answer("Y");
  Exit();
  EXPECT_EQ(Run().status, 0);
  std::vector<Rec> after = before;
  after[1].text = "text of Monday and more";
  EXPECT_EQ(ReadDiary("work.cat"), after);
  EXPECT_EQ(codeWhileEditing, 22);
  EXPECT_TRUE(Seen("Overwrite current entry(Y or N):"));
}

// With nothing in today's month the calendar opens on the entry written last; a diary without
// entries opens on today, Enter sounds the bell and T says there is nothing.
TEST_F(CalendarTest, WhereItOpensAndAnEmptyDiary) {
  WriteDiary("work.cat", DiaryWith({{"07/04/90", "Written first"}, {"06/15/90", "Written last"}}));
  OpenDiary(1, "pw");
  backend.Key(key::kF2);
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_EQ(Title(), "June 1990");
  EXPECT_EQ(ShownDay(), 19900615);

  NewScript();
  WriteDiary("work.cat", DiaryWith({}));
  OpenDiary(1, "pw");
  backend.Key(key::kF2);
  backend.Key(key::kEnter);
  backend.Text("t");
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_EQ(Title(), "December 1993");
  EXPECT_EQ(Summary(), "no entries in December 1993,|none on 12/21/93");
  EXPECT_EQ(backend.bells, 1);
  EXPECT_TRUE(Seen("No entries on 12/21 in any year"));
}

// F1 shows CALENDAR.HLP, and the help topics list it; the calendar is there again after.
TEST_F(CalendarTest, HelpOnTheCalendar) {
  const char* old = std::getenv("HELP");
  const std::string saved = old != nullptr ? old : "";
  setenv("HELP", (std::string(PENWICK_TEST_DATA_DIR) + "/../../help").c_str(), 1);
  WriteDiary("work.cat", DiaryWith({{"12/24/93", "Eve"}}));
  OpenDiary(1, "pw");
  backend.Key(key::kF2);
  backend.Key(key::kF1);
  backend.Key(key::kEscape);
  backend.Key(key::kEscape);  // the calendar closed
  Command('F', 'O');
  backend.Key(key::kF1);  // the topic list
  const RunResult result = Run();
  if (old != nullptr)
    setenv("HELP", saved.c_str(), 1);
  else
    unsetenv("HELP");
  EXPECT_EQ(result.status, kExitScriptEnded);
  EXPECT_TRUE(Seen("F2 on the menu bar shows a month of the diary."));
  bool listed = false;
  for (const auto& frame : backend.frames) {
    bool topics = false, calendar = false;
    for (const std::string& row : frame) {
      topics = topics || row.find("Information is available on the following topics") != std::string::npos;
      calendar = calendar || row.find("CALENDAR") != std::string::npos;
    }
    listed = listed || (topics && calendar);
  }
  EXPECT_TRUE(listed);
  EXPECT_FALSE(Calendar().open);
}

// At 80 x 24 the band shows the whole window, the highlighted day with it, over the entry
// window too.
TEST_F(CalendarTest, AtEightyByTwentyFourTheWholeMonthIsInView) {
  backend.terminalRows = 24;
  WriteDiary("work.cat", DiaryWith({{"12/24/93", "Eve"}}));
  OpenDiary(1, "pw");
  NewEntry("h", "some words");
  bool checked = false;
  std::vector<int> unseen;
  backend.onKeyRead = [&](int16_t) {
    if (session == nullptr || !session->calendar.open) return;
    checked = true;
    for (int row = 20; row <= 33; ++row)
      if (!ViewShowsRow(backend.view, row)) unseen.push_back(row);
  };
  backend.Key(key::kF2);
  backend.Key(key::kDown);
  backend.Key(key::kDown);
  backend.Key(key::kRight);
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_TRUE(checked);
  EXPECT_EQ(unseen, std::vector<int>{});
  EXPECT_EQ(Title(), "January 1994");
}

}  // namespace
}  // namespace penwick::apptest
