#include "services/keyboard.h"

#include "platform/platform.h"

namespace penwick {

int16_t GetKey() { return WaitForKey(); }
int16_t KeyReady() { return PeekKeyReady() ? -1 : 0; }
void FlushKeys() { DropKeys(); }

void MouseShow() {}
void MouseHide() {}
void MouseState(int16_t& left, int16_t& right, int16_t& x, int16_t& y) { left = right = x = y = 0; }
void MouseMoveTo(int16_t, int16_t) {}

}  // namespace penwick
