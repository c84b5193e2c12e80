// Framed, shadowed windows over the text screen, each saving what lies beneath it on one
// last-in, first-out stack; text at a position; timed pauses.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "kit/helpcall.h"
#include "pc/machine.h"

namespace penwick {

inline constexpr int kWindowStackBytes = 16384;

// What a window covers and the cells it saved from there.
struct SavedArea {
  int page;
  int top, left, bottom, right;  // the saved rectangle, shadow included
  int winTop, winLeft, winBottom, winRight;
  int bytes;
  std::vector<Cell> cells;  // row by row
};

// The windows open in one run, innermost last. The functions below work on the stack of the
// innermost WindowStackScope.
struct WindowStack {
  std::vector<SavedArea> areas;
  int bytesUsed = 0;
  HelpCall help = nullptr;  // the run's help call (kit/helpcall.h)
};

// Makes stack (emptied) the current one; the stack current before comes back when it ends.
class WindowStackScope : public CurrentScope<WindowStack> {
 public:
  explicit WindowStackScope(WindowStack& stack);
};

// Result 0 when the window was opened; non-zero when it was refused (and nothing was drawn).
int OpenWindow(int top, int left, int height, int width, int colour, int frameStyle, int shadowStyle,
               int explodeDelay);
// Restores the area of the most recently opened window. Result 0, or 1 when none is open.
int CloseWindow(int implodeDelay);
int OpenWindowCount();
// The most recently opened window's area; nullptr when none is open.
const SavedArea* TopWindowArea();
// Bytes the open windows hold of the stack's kWindowStackBytes.
int WindowStackBytesUsed();
// Forgets every window without restoring anything (a new run of the program).
void ResetWindows();

// A dialog window on the stack that closes when it goes out of scope, unless it was closed or
// kept before. A program end unwinding through it leaves it as it is, as every end leaves the
// screen; closing draws (and may end the program), so the destructor may throw.
class ScopedWindow {
 public:
  ScopedWindow(int top, int left, int height, int width, int colour, int frameStyle, int shadowStyle,
               int explodeDelay, int implodeDelay);
  ScopedWindow(ScopedWindow&& other) noexcept;
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  ScopedWindow& operator=(ScopedWindow&&) = delete;
  ~ScopedWindow() noexcept(false);

  bool IsOpen() const { return open_; }
  void Close();
  // Leaves the window open for good: the program ends on it.
  void Keep() { open_ = false; }

 private:
  bool open_;
  int implodeDelay_;
  int unwinding_;  // exceptions in flight when it was opened
};

// A window that keeps what lies beneath it itself, off the window stack, so that it opens
// however full the stack is: the help kit's, shown over any of the program's windows. It is
// drawn and closed as OpenWindow and CloseWindow do; the windows opened while it is open must
// be closed before it is.
class OffStackWindow {
 public:
  OffStackWindow();
  ~OffStackWindow();  // forgets the area without restoring it, as ResetWindows does
  OffStackWindow(const OffStackWindow&) = delete;
  OffStackWindow& operator=(const OffStackWindow&) = delete;
  // Result 0 when opened; non-zero when it does not fit on the screen or is open already.
  int Open(int top, int left, int height, int width, int colour, int frameStyle, int shadowStyle,
           int explodeDelay);
  // Restores the area beneath. Result 0, or 1 when it is not open.
  int Close(int implodeDelay);

 private:
  std::unique_ptr<SavedArea> area_;
};

// Writes text into consecutive cells from row, column of the active page; a negative colour
// keeps each cell's colour. The cursor does not move.
void PrintAt(int row, int column, std::string_view text, int colour);

// Pauses for about n milliseconds; 0 does not wait.
void Delay(int n);

}  // namespace penwick
