// Terminal input over time: the bytes as they arrive, with the moment they came, read into keys,
// mouse reports and pasted text. No I/O and no clock of its own, so that tests step the time.
//
// A lone Escape is waited on for 25 ms. Once ESC [ has come, the rest of a control sequence is
// waited on for 500 ms from the Escape, so that a report split by a stalled connection still
// arrives whole. A control sequence cut off by that wait, longer than 64 bytes or unknown is
// dropped whole, and so are the bytes that can only be its tail (parameter bytes and one final
// byte; after ESC [ M its three report bytes) when they arrive within 500 ms of the cut: none of
// them is ever typed.
//
// A paste (between ESC [ 200 ~ and ESC [ 201 ~) is text, never keys; one whose end never comes
// ends after 500 ms without a byte. The 64-byte limit is not a paste's.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "pc/keys.h"
#include "terminal/keydecode.h"

namespace penwick {

inline constexpr int kEscapeWaitMs = 25;
inline constexpr int kSequenceWaitMs = 500;
inline constexpr int kPasteSilenceMs = 500;
inline constexpr size_t kLongestSequence = 64;
// Bytes of one paste kept: more than the largest room a paste can go into.
inline constexpr size_t kLongestPaste = 16384;

struct InputEvent {
  enum class Kind : uint8_t {
    Key,    // key, and mouse for key::kMouse
    Paste,  // TakePaste gives the text
    Tone,   // a character typed that the PC character set cannot hold, even as look-alikes
  };
  Kind kind = Kind::Key;
  int16_t key = 0;
  MouseEvent mouse = {};
};

class KeyStream {
 public:
  KeyStream();
  ~KeyStream();
  KeyStream(const KeyStream&) = delete;
  KeyStream& operator=(const KeyStream&) = delete;

  // How the terminal's bytes read: UTF-8 or single bytes, and its description's key strings
  // (kept by the caller, or none).
  void Configure(bool utf8, const KeyTable* table);
  // Bytes read at now (milliseconds of a monotonic clock). Pre: Next gave nothing since the
  // last call, so that what waits here stays small.
  void Feed(std::string_view bytes, int64_t now);
  // The next event by now; false when there is none yet.
  bool Next(int64_t now, InputEvent& event);
  // When Next, given no more bytes, may change its answer: a wait that ends; -1 when only new
  // bytes can. Valid after a Next that gave false.
  int64_t WakeAt() const { return wakeAt_; }
  // The text of the last Paste event.
  PastedText TakePaste();

 private:
  int64_t ArrivalOfFront();
  void Consume(size_t count);
  void DropTail();
  bool ReadPaste(int64_t now);
  void EndPaste();
  void StartTail(std::string_view cut, int64_t at);

  bool utf8_ = true;
  const KeyTable* table_ = nullptr;
  std::string pending_;  // bytes not read yet
  // Where each read ended (counted from the first byte ever fed) and when it came.
  struct Arrival {
    uint64_t end;
    int64_t at;
  };
  std::deque<Arrival> arrivals_;
  uint64_t consumed_ = 0;  // bytes read from the stream so far
  int64_t lastArrival_ = 0;
  std::deque<InputEvent> ready_;
  int64_t wakeAt_ = -1;
  // A cut sequence whose tail is still dropped when it comes before tailUntil_.
  bool inTail_ = false;
  int64_t tailUntil_ = 0;
  int reportBytesLeft_ = 0;  // after ESC [ M: report bytes still to drop; 0: parameters and a final
  bool inPaste_ = false;
  std::string pasteBytes_;  // as the terminal sent them, up to kLongestPaste
  bool pasteOver_ = false;
  PastedText paste_;
};

}  // namespace penwick
