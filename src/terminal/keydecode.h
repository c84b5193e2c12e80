// Terminal input bytes to PC key codes, with no I/O: the caller feeds what it has read and
// says whether more bytes could still be on the way.
//
// Keys a terminal cannot tell apart, taken as the first of each pair: Ctrl+H and Backspace
// (8; most terminals send 127 for Backspace, which is taken as 8 too), Ctrl+Backspace and
// Backspace unless the terminal reports modified keys (ESC[127;5u), Ctrl+Enter and Enter unless
// it sends ESC[13;5u (10 from Ctrl+J counts as Ctrl+Enter), Tab and Ctrl+I, Escape and Ctrl+[,
// Ctrl+Tab and Tab, the keypad's keys and their counterparts of the separate block.
//
// Alt with a cursor or function key (ESC [ 1 ; 3 H and the like) reads as Escape followed by
// the key: tmux glues an Escape to the key typed after it into that form when both arrive
// within its escape time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/keys.h"

namespace penwick {

enum class DecodeStatus {
  Key,       // key holds a key code; used bytes were consumed
  Drop,      // used bytes form no key we give to the program
  NeedMore,  // a sequence has begun; feed more bytes, or call again with moreMayCome = false
  Foreign,   // used bytes are a character (codePoint) that no key of code page 437 types
};

struct Decoded {
  DecodeStatus status;
  int16_t key;
  size_t used;
  int16_t then = 0;        // a second key the same bytes make, read after key; 0 when none
  char32_t codePoint = 0;  // of a Foreign character
};

// The key sequences of the running terminal's description, matched before the built-in forms,
// which stay for what the description leaves out.
class KeyTable {
 public:
  // Only sequences of an Escape and more are taken; the first one added for a sequence stays.
  void Add(std::string_view sequence, int16_t key);
  // The longest entry bytes starts with; NeedMore when bytes is the start of a longer entry and
  // more may come; nothing when no entry fits.
  std::optional<Decoded> Match(std::string_view bytes, bool moreMayCome) const;
  size_t Size() const { return entries_.size(); }
  // A terminal whose keypad Enter sends a line feed (alacritty): 10 is Enter there.
  void TakeLineFeedAsEnter() { lineFeedIsEnter_ = true; }
  bool LineFeedIsEnter() const { return lineFeedIsEnter_; }

 private:
  std::vector<std::pair<std::string, int16_t>> entries_;
  bool lineFeedIsEnter_ = false;
};

// The key capabilities of a terminal description the decoder takes, by their terminfo names.
struct TerminfoKey {
  const char* capability;
  int16_t key;
};
std::span<const TerminfoKey> TerminfoKeys();

// A mouse report as the terminal sends it: terminal cells from 1.
struct MouseEvent {
  MouseButton button = MouseButton::Left;
  bool press = true;  // false: a button let go
  int col = 0, row = 0;
};

// What a terminal sends that its description does not say, by the terminal's name (TERM):
// alacritty's keypad Enter sends a line feed, so 10 is Enter there (Ctrl+J with it).
void AddTerminalQuirks(std::string_view term, KeyTable& table);

// bytes is not empty. With utf8, multi-byte characters become their code page 437 byte, or
// Foreign when there is none (or only the glyph of a control code); without, bytes from 0x80
// up are taken as they stand. A mouse report (ESC [ < b ; x ; y M or m, or the older ESC [ M
// and three bytes) gives key::kMouse and the report in *mouse; one that names no button we take
// (motion, other buttons) is dropped whole. Timing is the caller's (terminal/keystream.h).
Decoded DecodeKey(std::string_view bytes, bool utf8, bool moreMayCome, const KeyTable* table = nullptr,
                  MouseEvent* mouse = nullptr);

}  // namespace penwick
