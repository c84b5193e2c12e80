#include <vector>

#include "support/harness.h"

using namespace penwick;

namespace {

// A screen full of distinct cells, so that any wrong restore shows.
void Scribble() {
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 80; ++c)
      PokeCell(r, c, Cell{static_cast<uint8_t>(33 + (r * 7 + c) % 90), static_cast<uint8_t>((r + c) % 128)});
}

std::vector<Cell> Snapshot() {
  std::vector<Cell> cells;
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 80; ++c) cells.push_back(PeekCell(r, c));
  return cells;
}

class WindowTest : public ScreenTest {};

struct WindowCase {
  int top, left, height, width, frame, shadow;
};

TEST_F(WindowTest, EveryFrameAndShadowRestoresTheScreen) {
  // clang-format off
  const WindowCase cases[] = {
      {5, 7, 9, 59, 2, 4}, {3, 1, 47, 78, 0, 0}, {10, 10, 5, 20, 1, 1}, {10, 10, 5, 20, 3, 2},
      {10, 10, 5, 20, 4, 3}, {2, 2, 3, 3, 5, 4},  {20, 30, 10, 10, 6, 1}, {20, 30, 10, 10, 7, 2},
      {20, 30, 10, 10, 8, 3}, {1, 2, 49, 78, 9, 0}, {7, 7, 1, 1, 2, 4},
  };
  // clang-format on
  for (const auto& w : cases) {
    SCOPED_TRACE(testing::Message() << "window " << w.top << "," << w.left << " " << w.height << "x"
                                    << w.width << " frame " << w.frame << " shadow " << w.shadow);
    Scribble();
    auto before = Snapshot();
    ASSERT_EQ(OpenWindow(w.top, w.left, w.height, w.width, 49, w.frame, w.shadow, 1), 0);
    EXPECT_NE(Snapshot(), before);
    EXPECT_EQ(CloseWindow(1), 0);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(WindowStackBytesUsed(), 0);
  }
}

TEST_F(WindowTest, OverlappingWindowsRestoreInReverseOrder) {
  Scribble();
  auto s0 = Snapshot();
  ASSERT_EQ(OpenWindow(5, 5, 20, 40, 49, 2, 4, 1), 0);
  auto s1 = Snapshot();
  ASSERT_EQ(OpenWindow(10, 20, 20, 40, 64, 1, 1, 1), 0);
  ASSERT_EQ(OpenWindow(12, 3, 10, 70, 30, 3, 3, 1), 0);
  EXPECT_EQ(CloseWindow(1), 0);
  EXPECT_EQ(CloseWindow(1), 0);
  EXPECT_EQ(Snapshot(), s1);
  EXPECT_EQ(CloseWindow(1), 0);
  EXPECT_EQ(Snapshot(), s0);
  EXPECT_EQ(CloseWindow(1), 1);
}

TEST_F(WindowTest, FrameShadowAndColourCells) {
  Scribble();
  ASSERT_EQ(OpenWindow(7, 7, 7, 49, 49, 2, 4, 3), 0);
  EXPECT_EQ(PeekCell(7, 7), (Cell{201, 49}));
  EXPECT_EQ(PeekCell(7, 55), (Cell{187, 49}));
  EXPECT_EQ(PeekCell(13, 7), (Cell{200, 49}));
  EXPECT_EQ(PeekCell(13, 55), (Cell{188, 49}));
  EXPECT_EQ(PeekCell(7, 8).ch, 205);
  EXPECT_EQ(PeekCell(8, 7).ch, 186);
  EXPECT_EQ(PeekCell(10, 30), (Cell{' ', 49}));
  // See-through shadow on the right and below: characters kept, colour 8 on 0.
  EXPECT_NE(PeekCell(7, 56).attr, 8);  // the shadow starts at the window's second row
  for (int r = 8; r <= 14; ++r) EXPECT_EQ(PeekCell(r, 56).attr, 8) << r;
  for (int c = 8; c <= 56; ++c) EXPECT_EQ(PeekCell(14, c).attr, 8) << c;
  EXPECT_NE(PeekCell(14, 7).attr, 8);
}

TEST_F(WindowTest, SolidLeftShadow) {
  Scribble();
  ASSERT_EQ(OpenWindow(10, 10, 5, 20, 30, 1, 1, 1), 0);
  for (int r = 11; r <= 15; ++r) EXPECT_EQ(PeekCell(r, 9), (Cell{' ', 7})) << r;
  for (int c = 9; c <= 28; ++c) EXPECT_EQ(PeekCell(15, c), (Cell{' ', 7})) << c;
  EXPECT_NE(PeekCell(15, 29), (Cell{' ', 7}));
}

TEST_F(WindowTest, RefusesWindowsThatReachTheLastRowOrColumn) {
  Scribble();
  auto before = Snapshot();
  EXPECT_NE(OpenWindow(3, 2, 48, 10, 49, 2, 0, 1), 0);  // ends on row 50
  EXPECT_NE(OpenWindow(3, 2, 10, 79, 49, 2, 0, 1), 0);  // ends on column 80
  EXPECT_EQ(OpenWindow(3, 2, 47, 78, 49, 2, 0, 1), 0);  // ends on row 49, column 79
  EXPECT_EQ(CloseWindow(0), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(WindowTest, StackBoundRefusesAndClosesNothingItDidNotOpen) {
  // The entry window with its shadow costs 6 + 2 x 42 x 75 = 6306 bytes: two fit, a third not.
  EXPECT_EQ(OpenWindow(7, 4, 41, 74, 49, 2, 4, 1), 0);
  EXPECT_EQ(WindowStackBytesUsed(), 6306);
  EXPECT_EQ(OpenWindow(7, 4, 41, 74, 49, 2, 4, 1), 0);
  auto before = Snapshot();
  EXPECT_NE(OpenWindow(7, 4, 41, 74, 49, 2, 4, 1), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(OpenWindowCount(), 2);
  EXPECT_EQ(WindowStackBytesUsed(), 12612);
}

TEST_F(WindowTest, OffStackWindowOpensOverAFullStackAndRestoresEveryCell) {
  // The main frame (7338 bytes) and the entry window (6306) leave 2740; the help window needs 2812.
  ASSERT_EQ(OpenWindow(3, 1, 47, 78, 30, 0, 0, 0), 0);
  ASSERT_EQ(OpenWindow(7, 4, 41, 74, 49, 2, 4, 1), 0);
  ASSERT_NE(OpenWindow(14, 11, 22, 60, 112, 2, 4, 0), 0);
  Scribble();
  const auto before = Snapshot();
  const int used = WindowStackBytesUsed();
  {
    OffStackWindow help;
    ASSERT_EQ(help.Open(14, 11, 22, 60, 112, 2, 4, 0), 0);
    EXPECT_EQ(PeekCell(14, 11), (Cell{201, 112}));
    EXPECT_EQ(PeekCell(36, 12).attr, 8);                    // the see-through shadow below it
    EXPECT_NE(help.Open(14, 11, 22, 60, 112, 2, 4, 0), 0);  // one area per window
    EXPECT_EQ(WindowStackBytesUsed(), used);
    EXPECT_EQ(OpenWindowCount(), 2);
    // A small stack window opened and closed over it gives it back whole.
    const auto withHelp = Snapshot();
    ASSERT_EQ(OpenWindow(20, 20, 5, 20, 64, 1, 4, 0), 0);
    EXPECT_EQ(CloseWindow(0), 0);
    EXPECT_EQ(Snapshot(), withHelp);
    EXPECT_EQ(help.Close(0), 0);
    EXPECT_EQ(help.Close(0), 1);
  }
  EXPECT_EQ(Snapshot(), before);
  OffStackWindow tooLow;
  EXPECT_NE(tooLow.Open(30, 11, 21, 60, 112, 2, 4, 0), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(tooLow.Close(0), 1);
}

TEST_F(WindowTest, ExplodeTakesItsDelayPerStep) {
  int64_t start = NowMs();
  ASSERT_EQ(OpenWindow(5, 7, 9, 59, 49, 2, 4, 3), 0);
  // Columns grow from 1 to 59 by up to 3 each way: the first box and 10 more steps.
  EXPECT_EQ(NowMs() - start, 33);
  start = NowMs();
  CloseWindow(-1);
  EXPECT_EQ(NowMs() - start, 20 * 5);  // 10 x 60 saved area: 5 rings
}

// Drawing a step takes time; the steps still keep to their clock, so the animation lasts what
// its pauses add up to. A pause long after the last one starts from now.
TEST_F(WindowTest, PausesKeepToTheirDeadlinesWhileDrawingTakesTime) {
  backend.presentMs = 1;
  int64_t start = NowMs();
  ASSERT_EQ(OpenWindow(5, 7, 9, 59, 49, 2, 4, 3), 0);
  EXPECT_EQ(NowMs() - start, 33);
  backend.presentMs = 2;
  start = NowMs();
  CloseWindow(3);
  EXPECT_EQ(NowMs() - start, 3 * 5);  // 5 rings
  backend.nowMs += 100;
  backend.presentMs = 0;
  start = NowMs();
  Delay(3);
  EXPECT_EQ(NowMs() - start, 3);
}

TEST_F(WindowTest, PrintAtWrapsKeepsColoursAndClamps) {
  PrintAt(3, 79, "abc", 30);
  EXPECT_EQ(At(3, 79, 2), "ab");
  EXPECT_EQ(At(4, 1, 1), "c");
  EXPECT_EQ(Attr(4, 1), 30);
  PokeCell(5, 5, Cell{'x', 64});
  PrintAt(5, 5, "y", -1);
  EXPECT_EQ(PeekCell(5, 5), (Cell{'y', 64}));
  PrintAt(0, 0, "z", 7);
  EXPECT_EQ(At(50, 80, 1), "z");
  int row = CursorRow(), col = CursorCol();
  PrintAt(10, 10, "no cursor move", 7);
  EXPECT_EQ(CursorRow(), row);
  EXPECT_EQ(CursorCol(), col);
}

}  // namespace

namespace {

// A dialog's window closes on every way out of its scope but a program end, and never closes a
// window it did not open.
TEST_F(WindowTest, ScopedWindowClosesWhatItOpenedOnEveryReturn) {
  Scribble();
  const std::vector<Cell> before = Snapshot();
  ASSERT_EQ(OpenWindow(3, 2, 40, 70, 30, 0, 0, 0), 0);  // the main frame, say
  const std::vector<Cell> framed = Snapshot();
  auto dialog = [](int way) {
    ScopedWindow window(5, 7, 5, 49, 49, 2, 4, 0, 0);
    EXPECT_TRUE(window.IsOpen());
    if (way == 0) return;
    if (way == 1) {
      window.Close();
      EXPECT_FALSE(window.IsOpen());
      return;
    }
    EndProgram(kExitFatal, "fault");
  };
  for (int way : {0, 1}) {
    dialog(way);
    EXPECT_EQ(OpenWindowCount(), 1) << way;
    EXPECT_TRUE(Snapshot() == framed) << way;
  }
  auto end = Run([&] { dialog(2); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(OpenWindowCount(), 2);  // left as the end found it
  CloseWindow(0);
  {
    ScopedWindow kept(5, 7, 5, 49, 49, 2, 4, 0, 0);
    kept.Keep();
  }
  EXPECT_EQ(OpenWindowCount(), 2);
  CloseWindow(0);
  {
    ScopedWindow refused(40, 7, 20, 49, 49, 2, 4, 0, 0);  // past the last row
    EXPECT_FALSE(refused.IsOpen());
  }
  EXPECT_EQ(OpenWindowCount(), 1);
  CloseWindow(0);
  EXPECT_TRUE(Snapshot() == before);
}

}  // namespace
