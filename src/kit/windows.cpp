/*
 * Draws windows cell by cell and puts back what they covered. Opening fixes the geometry in
 * PlaceWindow, then DrawWindow saves the cells beneath before painting over them; closing hands
 * the saved area to RestoreArea. Stacked windows share the areas and byte count of the current
 * WindowStack, so a scope must be in place first, while an OffStackWindow holds its own area. A
 * saved area includes parts of the windows already open below it, so windows must close in the
 * reverse of their opening order.
 */
#include "kit/windows.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "pc/machine.h"

namespace penwick {

namespace {

WindowStack& W() { return WindowStackScope::Get("window stack"); }

struct FrameChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, side, horizontal;
};

constexpr FrameChars kFrames[8] = {
    {218, 191, 192, 217, 179, 196}, {201, 187, 200, 188, 186, 205}, {213, 184, 212, 190, 179, 205},
    {214, 183, 211, 189, 186, 196}, {209, 209, 212, 190, 179, 205}, {203, 203, 200, 188, 186, 205},
    {194, 194, 192, 217, 179, 196}, {210, 210, 211, 189, 186, 196},
};

// A negative delay selects 20. Zero passes through: RestoreArea then does not wait, but DrawWindow
// raises it to 1.
int PauseLength(int delay) { return delay < 0 ? 20 : delay; }

void Fill(int top, int left, int bottom, int right, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) PokeCell(r, c, Cell{' ', attr});
}

void DrawFrame(const SavedArea& w, int style, uint8_t attr) {
  // Styles count from 1. The index stays in range because PlaceWindow replaces styles above 8 and
  // DrawWindow skips the frame for those below 1.
  const FrameChars& f = kFrames[style - 1];
  for (int c = w.winLeft + 1; c < w.winRight; ++c) {
    PokeCell(w.winTop, c, Cell{f.horizontal, attr});
    PokeCell(w.winBottom, c, Cell{f.horizontal, attr});
  }
  for (int r = w.winTop + 1; r < w.winBottom; ++r) {
    PokeCell(r, w.winLeft, Cell{f.side, attr});
    PokeCell(r, w.winRight, Cell{f.side, attr});
  }
  PokeCell(w.winTop, w.winLeft, Cell{f.topLeft, attr});
  PokeCell(w.winTop, w.winRight, Cell{f.topRight, attr});
  PokeCell(w.winBottom, w.winLeft, Cell{f.bottomLeft, attr});
  PokeCell(w.winBottom, w.winRight, Cell{f.bottomRight, attr});
}

void ShadeCell(int row, int col, bool keepCharacters) {
  if (keepCharacters) {
    Cell cell = PeekCell(row, col);
    cell.attr = 8;
    PokeCell(row, col, cell);
  } else {
    PokeCell(row, col, Cell{' ', 7});
  }
}

// Styles 2 and 4 fall to the right, 1 and 3 to the left; 3 and 4 keep the characters beneath and
// change only their colour. With columns 10 to 20 and style 2, the side strip is column 21 and the
// bottom strip columns 11 to 21.
void DrawShadow(const SavedArea& w, int style) {
  bool right = style == 2 || style == 4;
  bool keep = style >= 3;
  int column = right ? w.winRight + 1 : w.winLeft - 1;
  for (int r = w.winTop + 1; r <= w.winBottom + 1; ++r) ShadeCell(r, column, keep);
  int shift = right ? 1 : -1;
  for (int c = w.winLeft; c <= w.winRight; ++c) {
    int col = c + shift;
    // The side strip already reached this corner.
    if (col != column) ShadeCell(w.winBottom + 1, col, keep);
  }
}

void RestoreCell(const SavedArea& a, int row, int col) {
  int width = a.right - a.left + 1;
  // Row and column are screen positions, turned into an index into the row-by-row copy. The cell
  // goes to the page that was active at opening, whichever is active now.
  PutCell(a.page, row, col, a.cells[(row - a.top) * width + (col - a.left)]);
}

// The window's place and the area it saves, shadow included; false when it does not fit on
// the screen. Frame and shadow styles out of range are set to what they stand for.
bool PlaceWindow(SavedArea& a, int top, int left, int height, int width, int& frameStyle, int& shadowStyle) {
  // Keeps column 1 free for a shadow on the left.
  if (left == 1) left = 2;
  height = std::max(height, 3);
  width = std::max(width, 3);
  if (frameStyle > 8) frameStyle = 1;
  if (shadowStyle > 4 || shadowStyle < 0) shadowStyle = 0;
  int bottom = top + height - 1;
  int right = left + width - 1;
  // The last row and column stay free, so a shadow below or to the right still fits: on 50 rows a
  // window may end at row 49, its shadow at row 50.
  if (top < 1 || left < 1 || bottom > ScreenRows() - 1 || right > ScreenCols() - 1) return false;

  int s = shadowStyle > 0 ? 1 : 0;
  a.page = ActivePage();
  a.winTop = top;
  a.winLeft = left;
  a.winBottom = bottom;
  a.winRight = right;
  a.top = top;
  a.bottom = bottom + s;
  bool shadowLeft = shadowStyle == 1 || shadowStyle == 3;
  a.left = shadowLeft ? left - 1 : left;
  a.right = shadowLeft ? right : right + s;
  // The charge against kWindowStackBytes, not the memory really used: 10 x 30 with a shadow costs
  // 6 + 2 * 11 * 31 = 688.
  a.bytes = 6 + 2 * (height + s) * (width + s);
  return true;
}

// Saves what lies beneath a placed window, then draws it.
void DrawWindow(SavedArea& a, int colour, int frameStyle, int shadowStyle, int explodeDelay) {
  a.cells.clear();
  for (int r = a.top; r <= a.bottom; ++r) {
    std::span<const Cell> row = PeekCells(r, a.left, a.right - a.left + 1);
    a.cells.insert(a.cells.end(), row.begin(), row.end());
  }

  const int top = a.winTop, left = a.winLeft, bottom = a.winBottom, right = a.winRight;
  uint8_t attr = static_cast<uint8_t>(colour);
  // Grow from the centre: one row up and down and up to three columns each way per step.
  int rowLo = top + (bottom - top) / 2, rowHi = top + (bottom - top + 1) / 2;
  // Starts on the middle column, or the middle two when the width is even: columns 10 to 19 begin
  // as 14 to 15, then 11 to 18, then 10 to 19.
  int colLo = left + (right - left) / 2, colHi = left + (right - left + 1) / 2;
  int pause = std::max(PauseLength(explodeDelay), 1);
  for (;;) {
    Fill(rowLo, colLo, rowHi, colHi, attr);
    Delay(pause);
    // Tested after the fill, so the full size is painted before the loop ends. The clamps below
    // make each edge stop exactly on its limit, which this equality needs.
    if (rowLo == top && rowHi == bottom && colLo == left && colHi == right) break;
    rowLo = std::max(top, rowLo - 1);
    rowHi = std::min(bottom, rowHi + 1);
    colLo = std::max(left, colLo - 3);
    colHi = std::min(right, colHi + 3);
  }
  if (frameStyle >= 1) DrawFrame(a, frameStyle, attr);
  if (shadowStyle > 0) DrawShadow(a, shadowStyle);
}

// Puts the saved cells back, border rings first, working inwards.
void RestoreArea(const SavedArea& a, int implodeDelay) {
  int pause = PauseLength(implodeDelay);
  int top = a.top, left = a.left, bottom = a.bottom, right = a.right;
  // An area of 5 x 9 takes three rings, the last a single row. When the edges meet, the same cell
  // is simply written twice.
  while (top <= bottom && left <= right) {
    for (int c = left; c <= right; ++c) {
      RestoreCell(a, top, c);
      RestoreCell(a, bottom, c);
    }
    for (int r = top; r <= bottom; ++r) {
      RestoreCell(a, r, left);
      RestoreCell(a, r, right);
    }
    ++top, ++left, --bottom, --right;
    Delay(pause);
  }
}

}  // namespace

int OpenWindow(int top, int left, int height, int width, int colour, int frameStyle, int shadowStyle,
               int explodeDelay) {
  SavedArea a;
  if (!PlaceWindow(a, top, left, height, width, frameStyle, shadowStyle)) return 1;
  // Filling the stack exactly is allowed. At 688 bytes each, 23 windows take 15824, and one more
  // would make 16512 and be refused before anything is drawn.
  if (W().bytesUsed + a.bytes > kWindowStackBytes) return 2;
  SetFocusWindow(a.winTop, a.winBottom);  // a short terminal shows the window as it grows
  DrawWindow(a, colour, frameStyle, shadowStyle, explodeDelay);
  // Recorded only once drawn, so an exception out of the drawing leaves the stack's areas and
  // count as they were.
  W().bytesUsed += a.bytes;
  W().areas.push_back(std::move(a));
  return 0;
}

int CloseWindow(int implodeDelay) {
  if (W().areas.empty()) return 1;
  SavedArea a = std::move(W().areas.back());
  // Off the stack before the restoring starts, so an exception out of a pause cannot leave it
  // there to be closed again.
  W().areas.pop_back();
  W().bytesUsed -= a.bytes;
  RestoreArea(a, implodeDelay);
  // The focus goes back to the window now on top, or to none.
  if (W().areas.empty())
    SetFocusWindow(0, 0);
  else
    SetFocusWindow(W().areas.back().winTop, W().areas.back().winBottom);
  return 0;
}

OffStackWindow::OffStackWindow() = default;
OffStackWindow::~OffStackWindow() = default;

int OffStackWindow::Open(int top, int left, int height, int width, int colour, int frameStyle,
                         int shadowStyle, int explodeDelay) {
  // Opening again would overwrite the one copy of the cells beneath. Unlike OpenWindow, this
  // neither charges bytesUsed nor moves the focus window.
  if (area_) return 2;
  auto a = std::make_unique<SavedArea>();
  if (!PlaceWindow(*a, top, left, height, width, frameStyle, shadowStyle)) return 1;
  DrawWindow(*a, colour, frameStyle, shadowStyle, explodeDelay);
  area_ = std::move(a);
  return 0;
}

int OffStackWindow::Close(int implodeDelay) {
  if (!area_) return 1;
  RestoreArea(*area_, implodeDelay);
  area_.reset();
  return 0;
}

// Emptying the stack also clears its help call, so InstallHelpCall must come after the scope is
// made.
WindowStackScope::WindowStackScope(WindowStack& stack) : CurrentScope(stack) { stack = WindowStack{}; }

ScopedWindow::ScopedWindow(int top, int left, int height, int width, int colour, int frameStyle,
                           int shadowStyle, int explodeDelay, int implodeDelay)
    : open_(OpenWindow(top, left, height, width, colour, frameStyle, shadowStyle, explodeDelay) == 0),
      implodeDelay_(implodeDelay),
      unwinding_(std::uncaught_exceptions()) {}

ScopedWindow::ScopedWindow(ScopedWindow&& other) noexcept
    : open_(other.open_), implodeDelay_(other.implodeDelay_), unwinding_(other.unwinding_) {
  // Two owners would close twice, and the second close would take some other window off the stack.
  other.open_ = false;
}

ScopedWindow::~ScopedWindow() noexcept(false) {
  // Comparing counts, not testing for zero, lets a window opened during an unwinding still close
  // normally: 1 then and 1 now closes, 0 then and 1 now does not.
  if (open_ && std::uncaught_exceptions() == unwinding_) CloseWindow(implodeDelay_);
}

void ScopedWindow::Close() {
  if (!open_) return;
  // Cleared first, so the destructor does not close again if closing throws. CloseWindow takes
  // whatever window is on top, so this one must be.
  open_ = false;
  CloseWindow(implodeDelay_);
}

// The pointer holds only until the stack next changes, since opening may move the areas.
const SavedArea* TopWindowArea() { return W().areas.empty() ? nullptr : &W().areas.back(); }

int OpenWindowCount() { return static_cast<int>(W().areas.size()); }
int WindowStackBytesUsed() { return W().bytesUsed; }

// The installed help call stays, unlike with a new WindowStackScope.
void ResetWindows() {
  W().areas.clear();
  W().bytesUsed = 0;
  SetFocusWindow(0, 0);
}

void PrintAt(int row, int column, std::string_view text, int colour) {
  int rows = ScreenRows(), cols = ScreenCols();
  // A position off the screen is moved to the last row or column, not refused.
  if (row <= 0 || row > rows) row = rows;
  if (column <= 0 || column > cols) column = cols;
  for (unsigned char ch : text) {
    // Wrapping waits for a further character: on 80 columns, "abc" from column 79 puts c in column
    // 1 of the next row, and on the last row drops it.
    if (column > cols) {
      column = 1;
      if (++row > rows) return;
    }
    Cell cell = PeekCell(row, column);
    cell.ch = ch;
    if (colour >= 0) cell.attr = static_cast<uint8_t>(colour);
    PokeCell(row, column, cell);
    ++column;
  }
}

void Delay(int n) { PauseMs(n); }

void InstallHelpCall(HelpCall call) { W().help = call; }
HelpCall InstalledHelpCall() { return W().help; }

void CallHelp(int colour, const std::string& title, int named, const std::string& name) {
  if (HelpCall help = W().help) help(colour, title, named, name);
}

}  // namespace penwick
