#include "app/state.h"
#include "appfixture.h"
#include "kit/windows.h"

namespace penwick::apptest {
namespace {

using ExitTest = AppTest;

TEST_F(ExitTest, ClosesEverythingAndShowsTheCredits) {
  for (bool withEntry : {false, true}) {
    SCOPED_TRACE(withEntry);
    NewScript();
    WriteDiary("work.cat", Diary("pw", 0));
    OpenDiary(1, "pw");
    if (withEntry) NewEntry("h", "unsaved");
    Exit();
    RunResult result = Run();
    EXPECT_EQ(result.status, 0);
    // The unsaved entry is kept, and told after the screen is restored.
    EXPECT_EQ(result.message.rfind("Unsaved entry kept in ", 0), withEntry ? 0u : std::string::npos);
    EXPECT_EQ(OpenWindowCount(), 0);
    EXPECT_FALSE(session->diary.IsOpen());
    EXPECT_EQ(ScreenCols(), 40);
    EXPECT_EQ(ScreenRows(), 25);
    EXPECT_EQ(At(17, 8, 16), "       Thank You");
    EXPECT_EQ(AttrAt(0, 17, 15), 14);
    for (int row : {6, 9}) EXPECT_EQ(AttrAt(0, row, 8), 4) << row;
    for (int row : {12, 13, 14}) EXPECT_EQ(AttrAt(0, row, 8), 1) << row;
    EXPECT_EQ(At(6, 8, 7), "Penwick");
    EXPECT_NE(At(12, 8, 33).find("Report problems"), std::string::npos);
    // The clock was stopped before the credits: nothing of it on their screen.
    EXPECT_EQ(At(2, 1, 40), std::string(40, ' '));
    EXPECT_EQ(ReadDiary("work.cat"), Diary("pw", 0));
  }
}

TEST_F(ExitTest, KeysDuringTheCreditsNeitherShortenNorLengthenThem) {
  int64_t ended[2];
  for (int keys : {0, 3}) {
    NewScript();
    WriteDiary("work.cat", Diary("pw", 0));
    OpenDiary(1, "pw");
    Exit();
    backend.Text(std::string(keys, 'x'));  // half a second apart: all during the credits
    EXPECT_EQ(Run().status, 0);
    ended[keys ? 1 : 0] = backend.nowMs;
  }
  EXPECT_EQ(ended[0], ended[1]);
}

}  // namespace
}  // namespace penwick::apptest
