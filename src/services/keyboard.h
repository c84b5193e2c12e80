// Key services for the controls: GetKey blocks without spinning; KeyReady only looks. The key
// codes themselves are named in pc/keys.h.
#pragma once

#include <cstdint>

#include "pc/keys.h"  // the codes these services hand on

namespace penwick {

int16_t GetKey();
int16_t KeyReady();  // -1 when a key is waiting, else 0; the key stays in the buffer
void FlushKeys();

// The mouse, for a control given a non-zero mouse argument. On a terminal the pointer is the
// terminal's own: MouseShow and MouseHide mark the time a control takes mouse reports (they
// come as key::kMouse; at other times they are dropped), and MouseMoveTo does nothing.
void MouseShow();
void MouseHide();
// The buttons and the cell of the report read last (key::kMouse): left or right -1 when it was
// a press of that button; x = 8 x (column - 1), y = 8 x (row - 1) of its screen cell.
void MouseState(int16_t& left, int16_t& right, int16_t& x, int16_t& y);
void MouseMoveTo(int16_t x, int16_t y);
// -1 when that report was the wheel turned up (away from the user), 1 down, else 0.
int16_t MouseWheel();
// The mouse setting: 1 when the terminal was asked for mouse reports, else 0.
int MouseSetting();

}  // namespace penwick
