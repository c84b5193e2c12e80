#include "services/clock.h"

#include <algorithm>
#include <cstdint>

#include "pc/machine.h"

namespace penwick {

namespace {

ClockState& C() { return ClockScope::Get("clock"); }

void BuildClockText() {
  ClockState& c = C();
  int dial = c.hours % 12 == 0 ? 12 : c.hours % 12;
  const int parts[3] = {dial, c.minutes, c.seconds};
  for (size_t i = 0; i < 3; ++i) {
    c.text[3 * i] = static_cast<char>('0' + parts[i] / 10);
    c.text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
  }
  c.text[8] = c.hours < 12 ? 'a' : 'p';
}

// The cells follow one another in screen memory, so a clock near the right edge goes on in the
// next row; cells beyond the screen are not written.
void WriteClockText() {
  ClockState& c = C();
  if (c.page < 0 || c.page >= kPages) return;
  const int cols = ScreenCols(), rows = ScreenRows();
  for (int i = 0; i < 10; ++i) {
    int at = (c.row - 1) * cols + (c.column - 1) + i;
    if (c.row < 1 || c.column < 1 || at >= rows * cols) continue;
    PutCell(c.page, at / cols + 1, at % cols + 1, Cell{static_cast<uint8_t>(c.text[i]), c.colour});
  }
}

NextChange ClockStep() {
  ClockState& c = C();
  if (--c.countdown != 0) return NextChange{c.countdown, c.page, c.row};
  if (++c.seconds == 60) {
    c.seconds = 0;
    if (++c.minutes == 60) {
      c.minutes = 0;
      if (++c.hours == 24) c.hours = 0;
    }
  }
  BuildClockText();
  WriteClockText();
  c.countdown = 18;
  return NextChange{c.countdown, c.page, c.row};
}

}  // namespace

int ColourAttribute(int foreground, int background) {
  return static_cast<int16_t>(foreground + 16 * (((background % 16) + 16) % 16));
}

void SetClock(int row, int column, int colour, int page, int mode) {
  ClockState& c = C();
  if (mode == 0) {
    if (c.running) RemoveTickHandler(c.handlerId);
    c.running = false;
    c.handlerId = -1;
    return;
  }
  if (mode != 1) return;
  c.row = row;
  c.column = column;
  c.page = page;
  c.colour = static_cast<uint8_t>(colour);
  WallClock now = WallNow();
  // A leap second (60) or a stray value must not run the counters past their wrap points.
  c.hours = std::clamp(now.hour, 0, 23);
  c.minutes = std::clamp(now.minute, 0, 59);
  c.seconds = std::clamp(now.second, 0, 59);
  c.countdown = 1;
  ClockStep();  // shows the time plus one second at once
  // Hooked anew on a restart too, so that the tick loop learns the new position and next step.
  if (c.running) RemoveTickHandler(c.handlerId);
  c.handlerId = AddTickHandler(ClockStep, NextChange{c.countdown, c.page, c.row});
  c.running = true;
}

bool ClockRunning() { return C().running; }

void ResetClock() { C() = ClockState{}; }

ClockScope::ClockScope(ClockState& clock) : CurrentScope(clock) { clock = ClockState{}; }

}  // namespace penwick
