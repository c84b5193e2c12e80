// What a terminal shows of the screen. A terminal of 50 rows or more shows it whole. One of 20 to
// 49 rows shows screen rows 1 and 2 (title and menu bar) on its first two rows and, below them,
// a band of screen rows 3 to 50 that follows the focus. The credits' 40 x 25 screen takes 2 x 2
// terminal cells per cell where there is room and 2 x 1 where there is not. No I/O here.
#pragma once

#include <string>

#include "pc/machine.h"

namespace penwick {

inline constexpr int kMinTerminalCols = 80;
inline constexpr int kMinTerminalRows = 20;  // below this the too-small message shows
inline constexpr int kFixedRows = 2;         // screen rows 1 and 2, always shown

// The first screen row of the band on a terminal of terminalRows (20 to 49) rows. previousTop is
// the band's first row before (0: none yet). The band keeps its place while the focus stays in
// it; otherwise it moves the least that keeps 2 rows of context beside the focus, and a focus
// taller than the band shows from its top.
int ChooseBandTop(int terminalRows, RowSpan focus, int previousTop);

// The rows the band follows on the shown page: help while open, else the highlighted line of an
// open pick list, else the cursor when visible, else the most recently opened window.
RowSpan FocusOf(const Screen& screen);

struct TerminalView {
  bool tooSmall = false;
  int rows = 0;                       // terminal rows in use
  int cellWidth = 1, cellHeight = 1;  // terminal cells per screen cell
  int screenRow[kScreenRows] = {};    // for each terminal row in use, the screen row it shows
  std::string indicator;              // right end of terminal row 1 while rows are hidden
  int indicatorAttr = 14;             // the title's colours
};

// Where each page's band stands from one frame to the next.
struct BandState {
  int top[kPages] = {0, 0};
};

// The view of screen on a terminal of cols x rows; moves the shown page's band in state.
TerminalView ChooseView(const Screen& screen, int cols, int rows, BandState& state);
// Whether the view shows screen row row somewhere.
bool ViewShowsRow(const TerminalView& view, int row);
// The cell at terminal row termRow (from 0) and screen column col (from 0), the indicator
// included.
Cell ViewCell(const Screen& screen, const TerminalView& view, int termRow, int col);
// The screen cell that terminal cell (termRow, termCol), both from 1, shows: false when it
// shows none (below the view, right of the screen, the indicator, or a terminal too small).
bool ScreenCellAt(const TerminalView& view, int screenCols, int termRow, int termCol, int& row, int& col);
// The message a terminal too small for any view shows.
std::string TooSmallMessage(int cols, int rows);

}  // namespace penwick
