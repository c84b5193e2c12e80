// Key codes for the controls: a character code 1-255, or minus the PC scan code of a key
// without a character. GetKey blocks without spinning; KeyReady only looks.
#pragma once

#include <cstdint>

namespace key {
inline constexpr int16_t kCtrlA = 1, kBell = 7, kBackspace = 8, kTab = 9, kCtrlEnter = 10, kEnter = 13,
                         kEscape = 27, kCtrlBackspace = 127;
inline constexpr int16_t kShiftTab = -15, kF1 = -59, kF10 = -68, kHome = -71, kUp = -72, kPgUp = -73,
                         kLeft = -75, kRight = -77, kEnd = -79, kDown = -80, kPgDn = -81, kIns = -82,
                         kDel = -83, kShiftF1 = -84, kCtrlF1 = -94, kAltF1 = -104, kCtrlLeft = -115,
                         kCtrlRight = -116, kCtrlEnd = -117, kCtrlPgDn = -118, kCtrlHome = -119,
                         kCtrlPgUp = -132, kF11 = -133, kF12 = -134;
}  // namespace key

int16_t GetKey();
int16_t KeyReady();  // -1 when a key is waiting, else 0; the key stays in the buffer
void FlushKeys();

// No caller turns the mouse on; these keep the interface of the controls whole.
void MouseShow();
void MouseHide();
void MouseState(int16_t& left, int16_t& right, int16_t& x, int16_t& y);
void MouseMoveTo(int16_t x, int16_t y);
