// Prompts whose echo runs past their window, or that ask again after "Redo from start", leave
// nothing behind once their window closes: the screen is the one the same steps give without.
#include <cstring>

#include "appfixture.h"

namespace penwick::apptest {
namespace {

struct PageCopy {
  Cell cells[kScreenRows][kScreenCols];
};

class PromptTidyTest : public AppTest {
 protected:
  // Every time the program reads a T (a letter the menu bar ignores), page 0 as it stands.
  void CopyOnT() {
    copies.clear();
    backend.onKeyRead = [this](int16_t k) {
      if (k != 'T') return;
      copies.emplace_back();
      std::memcpy(copies.back().cells, TheScreen().cells[0], sizeof copies.back().cells);
    };
  }
  std::vector<PageCopy> copies;
};

// The cells (row, column from 1) where two copies differ, the clock's ten cells aside.
std::vector<std::string> Differences(const PageCopy& a, const PageCopy& b) {
  std::vector<std::string> out;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      if (r == 1 && c >= 59 && c < 69) continue;
      if (!(a.cells[r][c] == b.cells[r][c]))
        out.push_back(std::to_string(r + 1) + "," + std::to_string(c + 1) + ": '" +
                      static_cast<char>(a.cells[r][c].ch) + "' " + std::to_string(a.cells[r][c].attr) +
                      " / '" + static_cast<char>(b.cells[r][c].ch) + "' " +
                      std::to_string(b.cells[r][c].attr));
    }
  return out;
}

TEST_F(PromptTidyTest, ExportNamesPastTheWindowLeaveTheScreenAsItWas) {
  WriteDiary("work.cat", Diary("pw", 0));
  std::filesystem::create_directory("folder");
  const std::string longName = "x" + std::string(79, 'n');  // 80 characters: rows 7 and 8
  CopyOnT();
  OpenDiary(1, "pw");
  NewEntry("h", "some words");
  Command('A', 'E');  // a name that fits, for the screen an export leaves
  Answer("short.txt");
  backend.Text("T");
  Command('A', 'E');
  Answer(longName);
  backend.Text("T");
  // Refused (a folder), asked again, then a 45-character name.
  Command('A', 'E');
  Answer("folder");
  backend.Pause(2500);
  Answer("a-rather-long-export-name-" + std::string(19, 'z'));
  backend.Text("T");
  Exit();
  ASSERT_EQ(Run().status, 0);
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(Differences(copies[0], copies[1]), std::vector<std::string>{});
  EXPECT_EQ(Differences(copies[0], copies[2]), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists(longName));
  // The prompt itself wrote as it always does: the name ran on into column 1 of row 8.
  EXPECT_TRUE(SeenAt(8, 1, std::string(35, 'n')));
}

TEST_F(PromptTidyTest, ARejectedHeadingLeavesTheScreenOfAValidOne) {
  std::vector<PageCopy> runs;
  for (const bool rejected : {true, false}) {
    SCOPED_TRACE(rejected);
    SetUp();
    NewScript();
    WriteDiary("work.cat", Diary("pw", 0));
    CopyOnT();
    OpenDiary(1, "pw");
    Command('F', 'C');
    backend.Key(key::kEnter);
    if (rejected) {
      Answer("one, two");
      Answer("x,y");
    }
    Answer("heading");
    backend.Text("some words");
    backend.Key(key::kEscape);
    backend.Text("T");
    Exit();
    ASSERT_EQ(Run().status, 0);
    ASSERT_EQ(copies.size(), 1u);
    runs.push_back(copies[0]);
    if (rejected) {
      EXPECT_TRUE(SeenAt(11, 1, "Redo from start"));
    }
  }
  EXPECT_EQ(Differences(runs[0], runs[1]), std::vector<std::string>{});
}

}  // namespace
}  // namespace penwick::apptest
