// Framed, shadowed windows over the text screen, each saving what lies beneath it on one
// last-in, first-out stack; text at a position; timed pauses.
#pragma once

#include <memory>
#include <string_view>

namespace penwick {

inline constexpr int kWindowStackBytes = 16384;

// Result 0 when the window was opened; non-zero when it was refused (and nothing was drawn).
int OpenWindow(int top, int left, int height, int width, int colour, int frameStyle, int shadowStyle,
               int explodeDelay);
// Restores the area of the most recently opened window. Result 0, or 1 when none is open.
int CloseWindow(int implodeDelay);
int OpenWindowCount();
// Bytes the open windows hold of the stack's kWindowStackBytes.
int WindowStackBytesUsed();
// Forgets every window without restoring anything (a new run of the program).
void ResetWindows();

struct SavedArea;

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
