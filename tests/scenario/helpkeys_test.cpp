#include <filesystem>
#include <fstream>

#include "appfixture.h"
#include "services/keyboard.h"

namespace penwick::apptest {
namespace {

// The whole screen and the cursor as the program had them when it read a key.
struct Shot {
  std::vector<Cell> cells;
  int row = 0, col = 0, shapeStart = 0, shapeEnd = 0;
  bool visible = false;
  bool operator==(const Shot&) const = default;
};

Shot TakeShot() {
  Shot s;
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 80; ++c) {
      // The clock's ten cells on row 2 go on ticking while help is open.
      const bool clock = r == 2 && c >= 60 && c <= 69;
      s.cells.push_back(clock ? Cell{} : GetCell(0, r, c));
    }
  s.row = CursorRow();
  s.col = CursorCol();
  GetCursorShape(s.shapeStart, s.shapeEnd);
  s.visible = CursorVisible();
  return s;
}

std::string ShotRows(const Shot& s, int from, int to) {
  std::string text;
  for (int r = from; r <= to; ++r) {
    for (int c = 1; c <= 80; ++c) text += static_cast<char>(s.cells[(r - 1) * 80 + (c - 1)].ch);
    text += '\n';
  }
  return text;
}

class HelpKeysTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    const char* old = std::getenv("HELP");
    if (old) oldHelp_ = old;
    hadHelp_ = old != nullptr;
    unsetenv("HELP");  // so the help files are the ones in HELP/ below the diary folder
    std::filesystem::create_directory("HELP");
    std::ofstream("HELP/FILE1.HLP", std::ios::binary) << "About the File menu\r\n";
    std::ofstream("HELP/EDIT23.HLP", std::ios::binary) << "About Edit, item three\r\n";
    backend.onKeyRead = [this](int16_t k) { shots.push_back({k, TakeShot()}); };
  }
  void TearDown() override {
    if (hadHelp_) setenv("HELP", oldHelp_.c_str(), 1);
    AppTest::TearDown();
  }
  // The screen when the key `later` reads after the n-th F1 (from 1) was read.
  const Shot& AfterF1(int n, int later) {
    for (size_t i = 0; i < shots.size(); ++i)
      if (shots[i].first == key::kF1 && --n == 0 && i + later < shots.size()) return shots[i + later].second;
    ADD_FAILURE() << "too few keys read";
    static const Shot none;
    return none;
  }
  bool HelpShows(int n, int later, const std::string& text) {
    return ShotRows(AfterF1(n, later), 14, 35).find(text) != std::string::npos;
  }

  std::vector<std::pair<int16_t, Shot>> shots;

 private:
  std::string oldHelp_;
  bool hadHelp_ = false;
};

// After the first entry the main frame and the entry window leave too little of the window
// stack for the help window: help must still open, and close leaving every cell as it was.
TEST_F(HelpKeysTest, HelpOpensOverTheEntryWindowAndLeavesTheScreenAsItWas) {
  WriteDiary("work.cat", Diary("pw", 2));
  OpenDiary(1, "pw");
  NewEntry("abc", "hello world");
  // On the bar, File highlighted: F1, then Escape leaves help; 'A' is read next, on the bar.
  backend.Keys({key::kF1, key::kEscape, 'A'});
  // Edit, its third item: F1, Escape; then Escape closes the list.
  backend.Keys({'E', key::kEnter, key::kDown, key::kDown, key::kF1, key::kEscape, key::kEscape});
  // The entry list asks for no file: the topic list, a topic, back to the list, out.
  backend.Keys({'F', key::kEnter, 'O', key::kEnter, key::kF1, key::kRight, key::kEnter, key::kEscape,
                key::kEscape, key::kEscape});
  EXPECT_EQ(Run().status, kExitScriptEnded);

  // F1 on the bar: help over the entry window, then the screen and cursor as before.
  EXPECT_NE(ShotRows(AfterF1(1, 0), 9, 9).find("hello world"), std::string::npos);
  EXPECT_TRUE(HelpShows(1, 1, "About the File menu"));
  EXPECT_TRUE(AfterF1(1, 0) == AfterF1(1, 2));

  // F1 on Edit item 3, inside the drop-down over the entry window.
  EXPECT_TRUE(HelpShows(2, 1, "About Edit, item three"));
  EXPECT_TRUE(AfterF1(2, 0) == AfterF1(2, 2));

  // F1 in the entry list: the topic list, FILE1 chosen, back to the list, out of help.
  EXPECT_NE(ShotRows(AfterF1(3, 0), 9, 40).find("Select Entry"), std::string::npos);
  EXPECT_TRUE(HelpShows(3, 1, "Information is available on the following topics"));
  EXPECT_TRUE(HelpShows(3, 3, "About the File menu"));
  EXPECT_TRUE(HelpShows(3, 4, "Highlight topic name then press <RETURN>"));
  EXPECT_TRUE(AfterF1(3, 0) == AfterF1(3, 5));
}

}  // namespace
}  // namespace penwick::apptest
