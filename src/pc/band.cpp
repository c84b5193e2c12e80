/*
 * Works out which screen rows a terminal shows and translates cells between the two. ChooseView
 * builds the view, taking the focus from FocusOf and the band's place from ChooseBandTop, and
 * remembers that place per page in BandState. ViewCell and ScreenCellAt then read the finished
 * view, so they need one built for the same screen.
 */
#include "pc/band.h"

#include <algorithm>

namespace penwick {

namespace {

bool CursorShown(const Screen& screen) {
  return screen.cursorVisible && screen.cursorStart <= 7 && screen.cursorStart <= screen.cursorEnd;
}

}  // namespace

int ChooseBandTop(int terminalRows, RowSpan focus, int previousTop) {
  const int height = terminalRows - kFixedRows;
  const int first = kFixedRows + 1, last = kScreenRows - height + 1;
  // With 25 terminal rows the band has 23, so its top may run from 3 to 28. Clamping also corrects
  // a place remembered from a terminal of another height.
  int top = std::clamp(previousTop == 0 ? first : previousTop, first, last);
  // Rows 1 and 2 are always in view.
  if (focus.top == 0 || focus.bottom <= kFixedRows) return top;
  // A focus that begins in the fixed rows counts from row 3.
  int focusTop = std::max(focus.top, first), focusBottom = std::max(focus.bottom, focusTop);
  if (focusBottom - focusTop + 1 > height) return std::clamp(focusTop, first, last);
  int bottom = top + height - 1;
  if (focusTop >= top && focusBottom <= bottom) return top;
  constexpr int kContext = 2;
  // The context gives way when the focus needs the room: with 23 rows, focus 10 to 10 puts the top
  // at 8, but focus 10 to 32 puts it at 10.
  if (focusTop < top) return std::clamp(std::max(focusTop - kContext, focusBottom - height + 1), first, last);
  // Moving down from top 3 with 23 rows, focus 30 gives 30 + 2 - 23 + 1 = 10, so the band shows 10
  // to 32.
  return std::clamp(std::min(focusBottom + kContext - height + 1, focusTop), first, last);
}

RowSpan FocusOf(const Screen& screen) {
  const int page = screen.visualPage;
  const CursorPos& cursor = screen.cursor[page];
  // The hints describe page 0; the lock screen's page has only its cursor.
  if (page == 0 && screen.focus.held.top != 0) return screen.focus.held;
  // An open list reads the keys; a cursor left visible beneath it is not where the user looks.
  if (page == 0 && screen.focus.highlight.top != 0) return screen.focus.highlight;
  if (CursorShown(screen)) return RowSpan{cursor.row, cursor.row};
  // An empty span has top 0, which makes ChooseBandTop keep the band where it is.
  if (page != 0) return RowSpan{};
  return screen.focus.window;
}

TerminalView ChooseView(const Screen& screen, int cols, int rows, BandState& state) {
  TerminalView view;
  if (cols < kMinTerminalCols || rows < kMinTerminalRows) {
    view.tooSmall = true;
    return view;
  }
  if (screen.cols <= 40) {
    // The credits: large characters, 2 x 2 terminal cells each, or 2 x 1 when that does not fit.
    view.cellWidth = 2;
    // A screen of 25 rows needs 50 terminal rows for double height.
    view.cellHeight = rows >= 2 * screen.rows ? 2 : 1;
    view.rows = std::min(screen.rows, rows);
    for (int r = 0; r < view.rows; ++r) view.screenRow[r] = r + 1;
    return view;
  }
  if (rows >= screen.rows) {
    view.rows = screen.rows;
    for (int r = 0; r < view.rows; ++r) view.screenRow[r] = r + 1;
    return view;
  }
  // A reference, so the choice below is kept for the next frame.
  int& top = state.top[screen.visualPage & 1];
  RowSpan focus = FocusOf(screen);
  const RowSpan& core = screen.focus.heldCore;
  // Held rows too tall for the band give way to their core, if one is set.
  if (focus == screen.focus.held && core.top != 0 && focus.bottom - focus.top + 1 > rows - kFixedRows)
    focus = core;
  top = ChooseBandTop(rows, focus, top);
  view.rows = rows;
  // With top 10 on 25 rows, terminal rows 0 and 1 show screen rows 1 and 2, row 2 shows 10 and row
  // 24 shows 32.
  for (int r = 0; r < rows; ++r) view.screenRow[r] = r < kFixedRows ? r + 1 : top + r - kFixedRows;
  if (screen.visualPage == 0)
    view.indicator = "rows " + std::to_string(top) + "-" + std::to_string(top + rows - kFixedRows - 1) + "/" +
                     std::to_string(kScreenRows);
  return view;
}

bool ViewShowsRow(const TerminalView& view, int row) {
  for (int r = 0; r < view.rows && !view.tooSmall; ++r)
    if (view.screenRow[r] == row) return true;
  return false;
}

Cell ViewCell(const Screen& screen, const TerminalView& view, int termRow, int col) {
  if (termRow == 0 && !view.indicator.empty()) {
    // Right-aligned: "rows 10-32/50" has 13 characters, so on 80 columns it covers 67 to 79.
    int at = col - (screen.cols - static_cast<int>(view.indicator.size()));
    if (at >= 0)
      return Cell{static_cast<uint8_t>(view.indicator[at]), static_cast<uint8_t>(view.indicatorAttr)};
  }
  // termRow must be below view.rows, as unused entries of screenRow hold 0.
  return screen.cells[screen.visualPage & 1][view.screenRow[termRow] - 1][col];
}

bool ScreenCellAt(const TerminalView& view, int screenCols, int termRow, int termCol, int& row, int& col) {
  if (view.tooSmall || termRow < 1 || termCol < 1) return false;
  // With 2 x 2 cells, terminal row 3, column 5 gives r = 1 and c = 2, hence screen column 3.
  const int r = (termRow - 1) / view.cellHeight, c = (termCol - 1) / view.cellWidth;
  if (r >= view.rows || c >= screenCols) return false;
  if (r == 0 && !view.indicator.empty() && c >= screenCols - static_cast<int>(view.indicator.size()))
    return false;
  row = view.screenRow[r];
  col = c + 1;
  return row >= 1;
}

std::string TooSmallMessage(int cols, int rows) {
  return "Penwick needs a terminal of at least " + std::to_string(kMinTerminalCols) + " x " +
         std::to_string(kMinTerminalRows) + "; this one is " + std::to_string(cols) + " x " +
         std::to_string(rows) + " (make the window larger, or press Ctrl+C to quit)";
}

}  // namespace penwick
