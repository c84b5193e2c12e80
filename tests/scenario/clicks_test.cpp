// The whole program driven with the mouse: the diary list, the bar and its drop-downs, the entry
// lists, and the edit box on a terminal shorter than the screen.
#include <string>

#include "appfixture.h"

namespace penwick::apptest {
namespace {

using ClicksTest = AppTest;

// Bar titles on row 2: File 3-6, Edit 9-12, Text 15-18, Print 21-25, Blank 28-32. A drop-down
// from row 4 has its items on rows 5 to 8.
TEST_F(ClicksTest, TheBarAndItsDropDowns) {
  WriteDiary("work.cat", Diary("pw", 1));
  // The diary list: a right click does not end the program; a click on a line opens it.
  backend.Click(18, 35, MouseButton::Right);
  backend.Click(19, 33);  // "work", under "*Create Diary*" on row 18
  Answer("pw");
  backend.Click(2, 10);                       // Edit
  backend.Click(2, 16);                       // Text, from the Edit list
  backend.Click(2, 23);                       // Print, from the Text list
  backend.Click(30, 40, MouseButton::Right);  // the list closes, the bar stays
  backend.Click(2, 10);
  backend.Click(8, 12);  // Diary Info
  backend.Key(key::kEnter);
  backend.Click(2, 4);   // File
  backend.Click(2, 30);  // Blank, from the File list: the screen locks
  Answer("pw");
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(SeenInOrder({{5, 11, "Active Diary"},
                           {5, 17, "Export"},
                           {5, 23, "Entry"},
                           {9, 9, "Date Created: 01/02/93"},
                           {5, 5, "Entry"}}));
  // The lock screen: the page without the bar.
  bool locked = false;
  for (const auto& frame : backend.frames)
    if (frame[1].find("File") == std::string::npos && frame[1].find_first_not_of(' ') == std::string::npos)
      locked = true;
  EXPECT_TRUE(locked);
}

// The entry list: item i on row 11 + i, MORE on row 37.
TEST_F(ClicksTest, EntryListsOpenOnAClickAndDeleteOnlyOnEnter) {
  WriteDiary("work.cat", Diary("pw", 30));
  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Click(37, 45);  // *** MORE ***: entries 5 to 1
  backend.Click(13, 45);  // entry 4
  backend.Key(key::kEscape);
  Command('E', 'D');
  backend.Click(14, 45);  // entry 28: highlighted only
  backend.Key(key::kEscape);
  Command('E', 'D');
  backend.Click(14, 45);
  backend.Key(key::kEnter);  // entry 28 goes
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(SeenAt(12, 37, " 5   "));
  EXPECT_EQ(Trimmed(session->entry.loadedHeading), "heading 4");
  std::vector<Rec> kept = ReadDiary("work.cat");
  std::vector<Rec> want = Diary("pw", 30);
  want.erase(want.begin() + 28);
  EXPECT_EQ(kept, want);
}

// At 80 x 24 the band shows screen rows A to A + 21 on terminal rows 3 to 24: a click on terminal
// row r is on screen row A + r - 3. The box's line 1 is screen row 9.
TEST_F(ClicksTest, AClickInTheEditBoxIsMappedThroughTheBand) {
  backend.terminalRows = 24;
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  Answer("band");
  backend.Text("alpha beta");
  for (int line = 0; line < 16; ++line) backend.Text("\rz");  // the cursor on screen row 25
  // The click is scripted for the band the typing leaves (rows 7 to 28, as an entry of 17
  // lines is shown at 80 x 24); the band the terminal showed when it came is read back below.
  backend.Click(5, 13);  // screen row 9, column 13: the b of beta
  int top = 0;
  backend.onKeyRead = [&](int16_t k) {
    if (k == 'Q') top = std::stoi(backend.shown[0].substr(backend.shown[0].find("rows ") + 5));
  };
  backend.Text("Q");
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(top, 7);
  std::vector<Rec> saved = ReadDiary("work.cat");
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].text.substr(0, 12), "alpha Qbeta ");
}

}  // namespace
}  // namespace penwick::apptest
