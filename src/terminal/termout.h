// Screen memory to terminal bytes: only the cells that changed since the last frame (looked for
// in the rows the screen marks as changed), with the fewest cursor moves and colour changes
// (only the colour that differs), and no reset at the end of a frame (the terminal's state is
// known from frame to frame). No I/O: the caller writes the bytes.
#pragma once

#include <string>
#include <string_view>

#include "pc/band.h"
#include "pc/machine.h"
#include "terminal/colours.h"

namespace penwick {

// The VT100 line-drawing glyphs as a terminal description names them (its acsc): pairs of a
// glyph's VT100 letter and the byte that shows it in the alternate set. These are the ones
// every VT100-like terminal has.
inline constexpr std::string_view kVt100AltChars = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

struct TermStyle {
  bool utf8 = true;                             // glyphs as UTF-8; else line drawing and ASCII look-alikes
  std::string altChars{kVt100AltChars};         // without UTF-8: the glyphs sent in the alternate set
  ColourMode colourMode = ColourMode::Sixteen;  // how the colours are sent
  bool cursorShapes = true;                     // DECSCUSR
  bool scrollRegion = false;   // DECSTBM with index and reverse index: the band moves by scrolling
  bool scrollCounts = false;   // SU and SD, scrolling n rows in one sequence
  bool saveCursor = false;     // DECSC and DECRC: the cursor saved with its colours, and back
  bool absoluteMoves = false;  // CHA and VPA: to a column, or a row, alone
  bool backspace = true;       // a backspace moves the cursor one column left
  bool reverseIndex = true;    // ESC M moves it one row up (scrolling only at the region's top)
  bool autoWrap = false;       // after the last column the cursor waits there to wrap
  int cols = 80, rows = 50;    // size of the terminal
  // HT, TBC and HTS: with every tab stop cleared, a tab moves the cursor to the last column in
  // one byte; the stops are put back every tabWidth columns (the description's it) at the end.
  bool tabs = false;
  int tabWidth = 8;
};

// What the terminal shows now, as far as the bytes sent so far tell.
struct TermOut {
  TermStyle style;
  Cell drawn[kScreenRows][kScreenCols];
  bool drawnValid = false;
  int drawnRows = 0, drawnCellWidth = 0, drawnCellHeight = 0;  // the layout drawn[] holds
  int drawnScreenRow[kScreenRows] = {};  // the screen row each terminal row shows; 0: other cells
  int row = -1, col = -1;                // the terminal's cursor, from 0; -1 when not known
  int wrapRow = -1;                      // not known, but waiting after the last column of this row
  int attr = -1;                         // the colour attribute last set; -1 when not known
  bool lineDrawing = false;
  int cursorVisible = -1, cursorShape = -1;
  int regionTop = -1, regionBottom = -1;  // the scroll region set, terminal rows; -1: the whole screen
  bool tabsCleared = false;               // no tab stop is set: a tab goes to the last column
  // The cursor the terminal saved, with the colours and character set saved with it.
  bool saved = false;
  int savedRow = 0, savedCol = 0, savedAttr = -1;
  int savedReach = 0;  // what coming to the saved place cost the ordinary way
  bool savedLineDrawing = false;
  struct Place {
    int row = -1, col = -1;
  };
  Place recentFirsts[3];  // where recent frames began writing
};

// Clears the terminal and forgets what it showed: the next frame draws every cell.
void RenderClear(TermOut& t, std::string& out);
// The bytes that bring the terminal from what it shows to the view of the visual page of
// screen; without a view, the whole screen. Where the style allows, a band that moved is
// scrolled by the terminal in a scroll region left set, and only the rows that enter it are
// sent; otherwise (and in the tests, as the reference) its cells are compared and sent one by
// one. A place written time and again away from the cursor (the clock) is reached through the
// terminal's saved cursor where it has one.
void RenderFrame(TermOut& t, const Screen& screen, const TerminalView& view, std::string& out);
void RenderFrame(TermOut& t, const Screen& screen, std::string& out);
// A terminal too small for the screen: the text from the top left, wrapped at blanks to the
// terminal's width, cursor hidden.
void RenderMessage(TermOut& t, std::string_view text, std::string& out);
// Back to the terminal's own colours, character set and cursor.
void RenderReset(TermOut& t, std::string& out);

}  // namespace penwick
