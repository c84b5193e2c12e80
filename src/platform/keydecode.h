// Terminal input bytes to PC key codes, with no I/O: the caller feeds what it has read and
// says whether more bytes could still be on the way.
//
// Keys a terminal cannot tell apart, taken as the first of each pair: Ctrl+H and Backspace
// (8; most terminals send 127 for Backspace, which is taken as 8 too), Ctrl+Backspace and
// Backspace unless the terminal reports modified keys (ESC[127;5u), Ctrl+Enter and Enter unless
// it sends ESC[13;5u (10 from Ctrl+J counts as Ctrl+Enter), Tab and Ctrl+I, Escape and Ctrl+[,
// Ctrl+Tab and Tab, the keypad's keys and their counterparts of the separate block.
#pragma once

#include <cstdint>
#include <string_view>

namespace penwick {

enum class DecodeStatus {
  Key,       // key holds a key code; used bytes were consumed
  Drop,      // used bytes form no key we give to the program
  NeedMore,  // a sequence has begun; feed more bytes, or call again with moreMayCome = false
};

struct Decoded {
  DecodeStatus status;
  int16_t key;
  size_t used;
};

// bytes is not empty. With utf8, multi-byte characters become their code page 437 byte (or are
// dropped when there is none); without, bytes from 0x80 up are taken as they stand.
Decoded DecodeKey(std::string_view bytes, bool utf8, bool moreMayCome);

}  // namespace penwick
