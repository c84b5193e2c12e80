// The clock in the menu bar row, stepped by the timer tick.
#pragma once

#include <cstdint>

#include "host/current.h"

namespace penwick {

// The clock of one run. The functions below work on the clock of the innermost ClockScope.
struct ClockState {
  int page = 0, row = 1, column = 1;  // where the first of the 10 cells is
  uint8_t colour = 7;
  int hours = 0, minutes = 0, seconds = 0;
  int countdown = 0;  // ticks left before the next one-second step
  bool running = false;
  int handlerId = -1;
  char text[11] = "00:00:00am";
};

// Makes clock (stopped) the current one; the clock current before comes back when it ends.
class ClockScope : public CurrentScope<ClockState> {
 public:
  explicit ClockScope(ClockState& clock);
};

int ColourAttribute(int foreground, int background);
// mode 1 starts or restarts, 0 stops (leaving the text), anything else does nothing.
void SetClock(int row, int column, int colour, int page, int mode);
bool ClockRunning();
// Forgets the clock of an earlier run: call after InstallBackend, which drops its tick handler.
void ResetClock();

}  // namespace penwick
