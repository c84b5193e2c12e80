// Key services for the controls: GetKey blocks without spinning; KeyReady only looks. The key
// codes themselves are named in platform/keys.h.
#pragma once

#include <cstdint>

#include "platform/keys.h"  // the codes these services hand on

namespace penwick {

int16_t GetKey();
int16_t KeyReady();  // -1 when a key is waiting, else 0; the key stays in the buffer
void FlushKeys();

// No caller turns the mouse on; these keep the interface of the controls whole.
void MouseShow();
void MouseHide();
void MouseState(int16_t& left, int16_t& right, int16_t& x, int16_t& y);
void MouseMoveTo(int16_t x, int16_t y);

}  // namespace penwick
