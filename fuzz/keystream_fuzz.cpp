// Terminal bytes over time, on arbitrary input: the first byte of every chunk is the pause
// before it (in 8 ms steps), then up to 15 bytes of it, as a read. Whatever comes, the stream
// gives only valid keys and clean pastes, never asks to be woken at a moment already passed
// (no spinning), and is idle once the reads stop and its waits have run out.
#include <string_view>

#include "fuzzinput.h"
#include "terminal/keystream.h"

using namespace penwick;

namespace {

void CheckEvent(KeyStream& stream, const InputEvent& e) {
  if (e.kind == InputEvent::Kind::Paste) {
    const PastedText paste = stream.TakePaste();
    FUZZ_CHECK(paste.text.size() <= kLongestPaste);
    for (unsigned char c : paste.text) FUZZ_CHECK(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F));
    return;
  }
  if (e.kind == InputEvent::Kind::Key) FUZZ_CHECK(e.key != 0 && e.key >= -255 && e.key <= 255);
}

// Takes every event ready by until, stepping to each moment the stream names.
int64_t Drain(KeyStream& stream, int64_t now, int64_t until) {
  for (int rounds = 0;; ++rounds) {
    FUZZ_CHECK(rounds < 100000);
    InputEvent e;
    if (stream.Next(now, e)) {
      CheckEvent(stream, e);
      continue;
    }
    const int64_t wake = stream.WakeAt();
    FUZZ_CHECK(wake < 0 || wake > now);
    if (wake < 0 || wake > until) return now;
    now = wake;
  }
}

void Run(std::string_view input, bool utf8) {
  KeyStream stream;
  stream.Configure(utf8, nullptr);
  int64_t now = 0;
  while (!input.empty()) {
    const auto head = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const size_t size = std::min<size_t>(head & 15, input.size());
    const int64_t at = now + 8 * (head >> 4) * (head >> 4);
    now = Drain(stream, now, at);
    now = at;
    stream.Feed(input.substr(0, size), now);
    input.remove_prefix(size);
  }
  Drain(stream, now, INT64_MAX);
  FUZZ_CHECK(stream.WakeAt() == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Run(bytes, true);
  Run(bytes, false);
  return 0;
}
