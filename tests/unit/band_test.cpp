#include "pc/band.h"

#include <gtest/gtest.h>

#include "support/harness.h"
#include "terminal/termout.h"

using namespace penwick;

namespace {

TEST(BandTest, BandFollowsTheFocusByTheLeastMove) {
  struct Case {
    const char* what;
    int terminalRows;
    RowSpan focus;
    int previousTop, top;
  };
  // At 24 rows the band holds 22 screen rows: 3-24 at the top, 29-50 at the bottom.
  const Case cases[] = {
      {"first frame, no focus", 24, {}, 0, 3},
      {"focus inside stays", 24, {10, 10}, 3, 3},
      {"typing along the last band row", 24, {24, 24}, 3, 3},
      {"one row below: 2 rows of context", 24, {25, 25}, 3, 6},
      {"far below", 24, {40, 40}, 3, 21},
      {"context stops at row 50", 24, {49, 49}, 3, 29},
      {"last row", 24, {50, 50}, 21, 29},
      {"above: 2 rows of context", 24, {20, 20}, 21, 18},
      {"context stops at row 3", 24, {4, 4}, 21, 3},
      {"title and menu bar rows never move it", 24, {2, 2}, 21, 21},
      {"a tall focus reaching into row 2 shows from row 3", 24, {2, 30}, 21, 3},
      {"a window that fits, below", 24, {14, 35}, 3, 14},
      {"a window that fits, context where it has room", 24, {20, 40}, 3, 20},
      {"a window that fits, above", 24, {5, 12}, 21, 3},
      {"a window taller than the band from its top", 24, {7, 47}, 21, 7},
      {"the main frame", 24, {3, 49}, 29, 3},
      {"a tall window near the end", 24, {30, 49}, 3, 29},
      {"after a resize the old top is brought into range", 30, {}, 29, 23},
      {"49 rows, last row", 49, {50, 50}, 3, 4},
      {"49 rows, focus inside", 49, {40, 40}, 3, 3},
      {"30 rows, below", 30, {40, 40}, 3, 15},
      {"20 rows: 18 band rows, 3-20 first", 20, {20, 20}, 0, 3},
      {"20 rows, below", 20, {21, 21}, 3, 6},
      {"20 rows, last row", 20, {50, 50}, 3, 33},
      {"20 rows, a window that fits exactly", 20, {15, 32}, 3, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseBandTop(c.terminalRows, c.focus, c.previousTop), c.top);
  }
}

class ViewTest : public ScreenTest {};

TEST_F(ViewTest, FocusIsHelpThenHighlightThenCursorThenWindow) {
  Screen& s = TheScreen();
  SetFocusWindow(7, 47);
  SetFocusHighlight(12);
  LocateCursor(30, 9);
  SetCursorVisible(true);
  HoldFocus(14, 35);
  EXPECT_EQ(FocusOf(s), (RowSpan{14, 35}));
  HoldFocus(0, 0);
  EXPECT_EQ(FocusOf(s), (RowSpan{12, 12}));  // an open list, whatever the cursor shows
  SetFocusHighlight(0);
  EXPECT_EQ(FocusOf(s), (RowSpan{30, 30}));
  SetCursorShape(8, 7);  // a cursor shaped away counts as hidden
  EXPECT_EQ(FocusOf(s), (RowSpan{7, 47}));
  SetCursorShape(6, 7);
  SetCursorVisible(false);
  EXPECT_EQ(FocusOf(s), (RowSpan{7, 47}));
  // The lock screen's page follows only its own cursor.
  SetVisualPage(1);
  EXPECT_EQ(FocusOf(s), RowSpan{});
}

// Help holds its whole window where it fits, else its title and its 16 text rows.
TEST_F(ViewTest, HeldFocusShowsItsCoreWhenTheWholeDoesNotFit) {
  BandState band;
  HoldFocus(14, 35, RowSpan{15, 32});
  EXPECT_EQ(ChooseView(TheScreen(), 80, 24, band).screenRow[2], 14);
  band = BandState{};
  TerminalView low = ChooseView(TheScreen(), 80, 20, band);
  EXPECT_EQ(low.screenRow[2], 15);
  EXPECT_EQ(low.screenRow[19], 32);
  EXPECT_EQ(low.indicator, "rows 15-32/50");
  HoldFocus(14, 35);  // without a core, from its top
  band = BandState{};
  EXPECT_EQ(ChooseView(TheScreen(), 80, 20, band).screenRow[2], 14);
}

TEST_F(ViewTest, ViewsForEachTerminalSize) {
  BandState band;
  TerminalView whole = ChooseView(TheScreen(), 100, 60, band);
  EXPECT_FALSE(whole.tooSmall);
  EXPECT_EQ(whole.rows, 50);
  EXPECT_EQ(whole.screenRow[49], 50);
  EXPECT_EQ(whole.indicator, "");

  SetCursorVisible(true);
  LocateCursor(40, 10);
  TerminalView banded = ChooseView(TheScreen(), 80, 24, band);
  EXPECT_EQ(banded.rows, 24);
  EXPECT_EQ(banded.screenRow[0], 1);
  EXPECT_EQ(banded.screenRow[1], 2);
  EXPECT_EQ(banded.screenRow[2], 21);
  EXPECT_EQ(banded.screenRow[23], 42);
  EXPECT_EQ(banded.indicator, "rows 21-42/50");
  EXPECT_LE(banded.indicator.size(), 14u);
  // The band stays per page: the lock screen starts at the top and shows no indicator.
  SetVisualPage(1);
  TerminalView locked = ChooseView(TheScreen(), 80, 24, band);
  EXPECT_EQ(locked.screenRow[2], 3);
  EXPECT_EQ(locked.indicator, "");
  SetVisualPage(0);
  EXPECT_EQ(ChooseView(TheScreen(), 80, 24, band).screenRow[2], 21);

  EXPECT_FALSE(ChooseView(TheScreen(), 80, 20, band).tooSmall);
  for (auto [cols, rows] : {std::pair{79, 50}, std::pair{80, 19}, std::pair{71, 20}, std::pair{20, 5}}) {
    SCOPED_TRACE(cols * 100 + rows);
    EXPECT_TRUE(ChooseView(TheScreen(), cols, rows, band).tooSmall);
  }
  EXPECT_EQ(
      TooSmallMessage(80, 19),
      "Penwick needs a terminal of at least 80 x 20; this one is 80 x 19 (make the window larger, or press "
      "Ctrl+C to quit)");

  SetTextMode(40, 25);
  TerminalView tall = ChooseView(TheScreen(), 80, 50, band);
  EXPECT_EQ(tall.cellWidth, 2);
  EXPECT_EQ(tall.cellHeight, 2);
  EXPECT_EQ(tall.rows, 25);
  TerminalView low = ChooseView(TheScreen(), 80, 24, band);
  EXPECT_EQ(low.cellHeight, 1);
  EXPECT_EQ(low.rows, 24);  // rows 6 to 17 hold the text; row 25 is left out
  EXPECT_EQ(low.indicator, "");
}

TEST_F(ViewTest, ViewCellsAreTheScreenCellsAndTheIndicator) {
  BandState band;
  PokeCell(1, 80, Cell{'x', 30});
  PokeCell(2, 5, Cell{'m', 49});
  PokeCell(27, 7, Cell{'q', 64});
  SetCursorVisible(true);
  LocateCursor(27, 7);
  TerminalView view = ChooseView(TheScreen(), 80, 24, band);
  EXPECT_EQ(view.indicator, "rows 8-29/50");
  EXPECT_EQ(ViewCell(TheScreen(), view, 1, 4), (Cell{'m', 49}));
  EXPECT_EQ(ViewCell(TheScreen(), view, 27 - 8 + 2, 6), (Cell{'q', 64}));
  EXPECT_EQ(ViewCell(TheScreen(), view, 0, 79), (Cell{'0', 14}));  // the indicator's last cell
  EXPECT_EQ(ViewCell(TheScreen(), view, 0, 68), (Cell{'r', 14}));
  EXPECT_EQ(ViewCell(TheScreen(), view, 0, 67), GetCell(0, 1, 68));
}

TEST_F(ViewTest, TerminalGetsTheBandAndItsCursor) {
  BandState band;
  TermOut term;
  term.style.rows = 24;
  SetColour(7, 0);
  PokeCell(10, 3, Cell{'k', 7});  // outside the first band
  LocateCursor(40, 9);
  PrintText("typed");
  SetCursorVisible(true);
  std::string out;
  RenderFrame(term, TheScreen(), ChooseView(TheScreen(), 80, 24, band), out);
  // Screen row 40 is terminal row 22 of a band starting at row 21.
  EXPECT_NE(out.find("\x1b[22H        typed"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("rows 21-42/50"), std::string::npos);
  size_t cursorAt = out.rfind("\x1b[22;14H");
  ASSERT_NE(cursorAt, std::string::npos);
  EXPECT_GT(cursorAt, out.find("typed"));  // the cursor comes last, after the typed text
  // Nothing changed: nothing sent. The band moving up sends the rows that differ, no clear,
  // although their screen rows did not change since the last frame.
  TheScreen().changedRows[0] = 0;
  out.clear();
  RenderFrame(term, TheScreen(), ChooseView(TheScreen(), 80, 24, band), out);
  EXPECT_EQ(out, "");
  LocateCursor(10, 1);
  RenderFrame(term, TheScreen(), ChooseView(TheScreen(), 80, 24, band), out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  std::string indicator;
  for (int c = 68; c < 80; ++c) indicator += static_cast<char>(term.drawn[0][c].ch);
  EXPECT_EQ(indicator, "rows 8-29/50");
  EXPECT_EQ(term.drawn[2 + 10 - 8][2], (Cell{'k', 7}));
}

}  // namespace
