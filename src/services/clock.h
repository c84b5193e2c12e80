// The clock in the menu bar row, stepped by the timer tick.
#pragma once

namespace penwick {

int ColourAttribute(int foreground, int background);
// mode 1 starts or restarts, 0 stops (leaving the text), anything else does nothing.
void SetClock(int row, int column, int colour, int page, int mode);
bool ClockRunning();
// Forgets the clock of an earlier run: call after InstallBackend, which drops its tick handler.
void ResetClock();

}  // namespace penwick
