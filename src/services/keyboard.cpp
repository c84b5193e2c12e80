/*
 * Passes key and mouse requests to the machine layer and turns its answers into small integers;
 * nothing is kept here, so each mouse query reads the last report anew.
 */
#include "services/keyboard.h"

#include "pc/machine.h"

namespace penwick {

int16_t GetKey() { return WaitForKey(); }
int16_t KeyReady() { return PeekKeyReady() ? -1 : 0; }
void FlushKeys() { DropKeys(); }

void MouseShow() { TakeMouse(true); }
void MouseHide() { TakeMouse(false); }

void MouseState(int16_t& left, int16_t& right, int16_t& x, int16_t& y) {
  const MouseReport r = LastMouseReport();
  left = r.button == MouseButton::Left ? -1 : 0;
  right = r.button == MouseButton::Right ? -1 : 0;
  // Cells count from 1: column 1 gives 0, column 80 gives 632.
  x = static_cast<int16_t>(8 * (r.col - 1));
  y = static_cast<int16_t>(8 * (r.row - 1));
}

void MouseMoveTo(int16_t, int16_t) {}

int16_t MouseWheel() {
  const MouseButton b = LastMouseReport().button;
  if (b == MouseButton::WheelUp) return -1;
  return b == MouseButton::WheelDown ? 1 : 0;
}

int MouseSetting() { return MouseReportsOn() ? 1 : 0; }

}  // namespace penwick
