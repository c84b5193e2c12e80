// Framed, shadowed windows over the text screen, each saving what lies beneath it on one
// last-in, first-out stack; text at a position; timed pauses.
#pragma once

#include <string_view>

inline constexpr int kWindowStackBytes = 16384;

// Result 0 when the window was opened; non-zero when it was refused (and nothing was drawn).
int OpenWindow(int top, int left, int height, int width, int colour, int frameStyle, int shadowStyle,
               int explodeDelay);
// Restores the area of the most recently opened window. Result 0, or 1 when none is open.
int CloseWindow(int implodeDelay);
int OpenWindowCount();
int WindowStackBytesUsed();
// Forgets every window without restoring anything (a new run of the program).
void ResetWindows();

// Writes text into consecutive cells from row, column of the active page; a negative colour
// keeps each cell's colour. The cursor does not move.
void PrintAt(int row, int column, std::string_view text, int colour);

// Pauses for about n milliseconds; 0 does not wait.
void Delay(int n);
