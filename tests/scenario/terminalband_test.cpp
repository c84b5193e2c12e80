// The whole program on a terminal shorter than the screen: 80 x 30 shows rows 1 and 2 and a band
// of 28 rows that follows the focus.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "appfixture.h"

namespace penwick::apptest {
namespace {

using TerminalBandTest = AppTest;

// The index of the first terminal frame at or after from in which row (from 1; 0: any row)
// holds text.
size_t FrameWith(const ScriptedBackend& b, size_t from, int row, const std::string& text) {
  for (size_t i = from; i < b.terminalFrames.size(); ++i) {
    const auto& f = b.terminalFrames[i];
    for (int r = 1; r <= static_cast<int>(f.size()); ++r)
      if ((row == 0 || r == row) && f[r - 1].find(text) != std::string::npos) return i;
  }
  return std::string::npos;
}

TEST_F(TerminalBandTest, EntryPastTheBandListedAndOpenedThenCredits) {
  backend.terminalRows = 30;
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  Answer("band");
  // 32 lines and a last one from screen row 9: the cursor ends on row 41, below the first band
  // (3-30).
  for (int line = 1; line <= 32; ++line) backend.Text("line " + std::to_string(line) + "\r");
  backend.Text("the last line");
  backend.Resize(80, 19);
  backend.Pause(1000);
  backend.Resize(80, 30);
  backend.Pause(1000);
  backend.Key(key::kEscape);
  Command('F', 'S');
  Command('F', 'O');
  backend.Key(key::kEnter);
  backend.Key(key::kEscape);
  Exit();
  ASSERT_EQ(Run().status, 0);

  const ScriptedBackend& b = backend;
  // Title row with the band's rows at its right end, the diary list inside the first band.
  size_t list = FrameWith(b, 0, 16, "SELECT DIARY");
  ASSERT_NE(list, std::string::npos);
  EXPECT_EQ(b.terminalFrames[list][0].substr(33, 11), "  Penwick  ");
  EXPECT_EQ(b.terminalFrames[list][0].substr(68), "rows 3-30/50");
  // Typing down the box: the band moves by the least, keeping 2 rows below the cursor: screen
  // row 41 in a band of 16 to 43 is terminal row 28.
  size_t typed = FrameWith(b, list, 28, "the last line");
  ASSERT_NE(typed, std::string::npos);
  EXPECT_EQ(b.terminalFrames[typed][0].substr(67), "rows 16-43/50");
  EXPECT_NE(b.terminalFrames[typed][1].find("File"), std::string::npos);  // the menu bar stays
  // Too small, then the same view again at once.
  size_t small = FrameWith(b, typed, 1, "at least 80 x 20; this one is 80 x 19");
  ASSERT_NE(small, std::string::npos);
  EXPECT_EQ(b.terminalFrames[small].size(), 1u);
  size_t back = FrameWith(b, small, 28, "the last line");
  ASSERT_EQ(back, small + 1);
  for (size_t row : {0, 2, 27, 29}) EXPECT_EQ(b.terminalFrames[back][row], b.terminalFrames[typed][row]);
  // Every cell in the band is the screen's: the lines above the cursor are where they belong.
  EXPECT_NE(b.terminalFrames[back][40 - 16 + 3 - 1].find("line 32"), std::string::npos);
  EXPECT_NE(b.terminalFrames[back][2].find("line 8"), std::string::npos);
  // The list opened after saving, and the credits in cells of 2 x 1 on 25 rows.
  EXPECT_NE(FrameWith(b, back, 0, "Select Entry"), std::string::npos);
  size_t credits = FrameWith(b, back, 17, "Thank You");
  ASSERT_NE(credits, std::string::npos);
  EXPECT_EQ(b.terminalFrames[credits].size(), 25u);

  std::vector<Rec> saved = ReadDiary("work.cat");
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_NE(saved[1].text.find("the last line"), std::string::npos);
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// The first terminal frame with rows rows at or after from.
size_t FrameOfHeight(const ScriptedBackend& b, size_t from, size_t rows) {
  for (size_t i = from; i < b.terminalFrames.size(); ++i)
    if (b.terminalFrames[i].size() == rows) return i;
  return std::string::npos;
}

TEST_F(TerminalBandTest, ResizesRedrawAtOnceInADropDownTheLockScreenAndTheCredits) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  backend.Key(key::kEnter);  // the File list
  backend.Pause(1000);       // drawn and waiting
  backend.Resize(80, 24);
  backend.Pause(1000);
  backend.Resize(80, 50);
  backend.Key(key::kEscape);
  backend.Text("F");
  backend.Keys({key::kRight, key::kRight, key::kRight, key::kRight, key::kEnter});  // Blank
  backend.Text("p");
  backend.Pause(1000);
  backend.Resize(80, 30);
  backend.Pause(1000);
  backend.Text("w");
  backend.Key(key::kEnter);
  backend.Resize(80, 50);
  Exit();
  backend.Pause(600);
  backend.Resize(80, 24);  // in the credits' first pause
  ASSERT_EQ(Run().status, 0);

  const ScriptedBackend& b = backend;
  size_t list = FrameOfHeight(b, 0, 24);
  ASSERT_NE(list, std::string::npos);
  EXPECT_NE(b.terminalFrames[list][4].find("Entry"), std::string::npos);  // the highlighted line
  EXPECT_NE(b.terminalFrames[list][0].find("rows 3-24/50"), std::string::npos);
  size_t whole = FrameOfHeight(b, list, 50);
  ASSERT_NE(whole, std::string::npos);
  EXPECT_NE(b.terminalFrames[whole][4].find("Entry"), std::string::npos);
  // The lock screen shows nothing but its own page: no rows on row 1, nothing typed.
  size_t locked = FrameOfHeight(b, whole, 30);
  ASSERT_NE(locked, std::string::npos);
  for (const std::string& row : b.terminalFrames[locked]) EXPECT_EQ(row, std::string(80, ' '));
  // The credits in cells of 2 x 2 at 50 rows, then 2 x 1 at once when the terminal shrinks.
  size_t large = FrameWith(b, locked, 6, "Penwick diary");
  ASSERT_NE(large, std::string::npos);
  EXPECT_EQ(b.terminalFrames[large].size(), 25u);
  size_t credits = FrameOfHeight(b, large, 24);
  ASSERT_NE(credits, std::string::npos);
  EXPECT_NE(b.terminalFrames[credits][5].find("Penwick diary"), std::string::npos);
  EXPECT_EQ(b.terminalFrames[credits][16].find("Thank You"), std::string::npos);  // not yet written
  EXPECT_EQ(b.terminalFrames[credits][0].size(), 40u);
  EXPECT_NE(FrameWith(b, credits, 17, "Thank You"), std::string::npos);
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// Screen rows (from 3) that hold a highlighted list line: a run of cells in 14 on 0.
std::vector<int> HighlightedRows() {
  std::vector<int> rows;
  for (int row = 3; row <= kScreenRows; ++row) {
    int run = 0;
    for (int col = 1; col <= kScreenCols && run < 3; ++col) run = AttrAt(0, row, col) == 14 ? run + 1 : 0;
    if (run >= 3) rows.push_back(row);
  }
  return rows;
}

// Whenever a list waits for a key, its highlighted line is on the terminal: the diary list down
// to its last line, the File drop-down, the entry list on its last entry and on MORE.
TEST_F(TerminalBandTest, EveryListKeepsItsHighlightInView) {
  for (int rows : {20, 24, 30}) {
    SCOPED_TRACE(rows);
    SetUp();
    NewScript();
    backend.terminalRows = rows;
    for (int d = 1; d <= 19; ++d) {
      std::string name = "d" + std::string(d < 10 ? "0" : "") + std::to_string(d) + ".cat";
      WriteDiary(name, Diary("pw", 30));
    }
    int checked = 0;
    std::vector<std::string> unseen;
    backend.onKeyRead = [&](int16_t) {
      for (int row : HighlightedRows()) {
        ++checked;
        if (!ViewShowsRow(backend.view, row)) unseen.push_back(TextAt(0, row, 1, 80));
      }
    };
    for (int i = 0; i < 19; ++i) backend.Key(key::kDown);  // the last diary, screen row 37
    for (int i = 0; i < 7; ++i) backend.Key(key::kUp);
    backend.Key(key::kEnter);  // the 13th line, on row 30
    Answer("pw");
    backend.Text("F");
    backend.Key(key::kEnter);
    backend.Keys({key::kDown, key::kDown, key::kDown});  // Exit, the list's last line
    backend.Keys({key::kUp, key::kUp, key::kEnter});     // Open
    backend.Text("P");                                   // the 25th entry, row 36
    backend.Text("Q");                                   // MORE, row 37
    backend.Key(key::kEnter);
    backend.Keys({key::kDown, key::kDown, key::kDown, key::kDown, key::kDown});  // the second page's MORE
    backend.Key(key::kEscape);
    Exit();
    ASSERT_EQ(Run().status, 0);
    EXPECT_GE(checked, 19 + 7 + 4 + 2 + 5);
    EXPECT_EQ(unseen, std::vector<std::string>{});
    // The line chosen was in view: the password asked is that of the diary shown.
    EXPECT_TRUE(Seen("Enter password for "));
  }
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// At 80 x 20, the smallest terminal the band serves (a 24-row window with tmux's status line
// and more): help shows its title and all 16 lines of a page, the lock screen its message on
// row 20, the credits their last line.
TEST_F(TerminalBandTest, EveryScreenAtEightyByTwenty) {
  const char* oldHelp = std::getenv("HELP");
  const std::string savedHelp = oldHelp ? oldHelp : "";
  std::filesystem::create_directory("helpfiles");
  {
    std::ofstream file("helpfiles/FILE1.HLP", std::ios::binary);
    for (int line = 1; line <= 20; ++line) file << "help line " << line << "\r\n";
  }
  setenv("HELP", "helpfiles", 1);
  backend.terminalRows = 20;
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  backend.Key(key::kF1);  // help on File, from the bar
  backend.Key(key::kPgDn);
  backend.Key(key::kEscape);
  backend.Text("H");  // Blank
  backend.Key(key::kEnter);
  Answer("wrong");
  backend.Pause(1000);
  Answer("pw");
  Exit();
  const RunResult result = Run();
  if (oldHelp)
    setenv("HELP", savedHelp.c_str(), 1);
  else
    unsetenv("HELP");
  ASSERT_EQ(result.status, 0);

  const ScriptedBackend& b = backend;
  size_t help = FrameWith(b, 0, 5, "help line 1 ");
  ASSERT_NE(help, std::string::npos);
  const std::vector<std::string>& page = b.terminalFrames[help];
  ASSERT_EQ(page.size(), 20u);
  EXPECT_EQ(page[0].substr(67), "rows 15-32/50");
  EXPECT_NE(page[1].find("File"), std::string::npos);
  EXPECT_NE(page[2].find("On-line Help"), std::string::npos);  // its title, screen row 15
  EXPECT_NE(page[19].find("help line 16 "), std::string::npos);
  size_t next = FrameWith(b, help, 5, "help line 17");
  ASSERT_NE(next, std::string::npos);
  EXPECT_NE(b.terminalFrames[next][7].find("help line 20"), std::string::npos);

  size_t wrong = FrameWith(b, next, 20, "Incorrect password");
  ASSERT_NE(wrong, std::string::npos);
  EXPECT_EQ(b.terminalFrames[wrong].size(), 20u);
  size_t credits = FrameWith(b, wrong, 17, "Thank You");
  ASSERT_NE(credits, std::string::npos);
  EXPECT_EQ(b.terminalFrames[credits].size(), 20u);
  EXPECT_EQ(b.terminalFrames[credits][0].size(), 40u);
}

}  // namespace
}  // namespace penwick::apptest
