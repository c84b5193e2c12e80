// Terminal bytes to key codes, on arbitrary bytes, with and without UTF-8.
#include <string_view>

#include "fuzzinput.h"
#include "terminal/keydecode.h"

using namespace penwick;

namespace {

// Sequences of the kinds a terminal description adds: some the built-in forms know, some not.
const KeyTable& Described() {
  static const KeyTable table = [] {
    KeyTable t;
    t.Add("\x1b\t", -15);
    t.Add("\x1bOd", -115);
    t.Add("\x1b[7^", -119);
    t.Add("\x1b[11~", -59);
    t.Add("\x1b[1;5D", -115);
    return t;
  }();
  return table;
}

void DecodeAll(std::string_view bytes, bool utf8, const KeyTable* table) {
  while (!bytes.empty()) {
    const Decoded waiting = DecodeKey(bytes, utf8, true, table);
    const Decoded last = DecodeKey(bytes, utf8, false, table);
    FUZZ_CHECK(last.status != DecodeStatus::NeedMore);
    FUZZ_CHECK(last.used >= 1 && last.used <= bytes.size());
    if (last.status == DecodeStatus::Key) FUZZ_CHECK(last.key != 0 && last.key >= -255 && last.key <= 255);
    if (waiting.status != DecodeStatus::NeedMore) {
      // Bytes that still might come cannot change a decision already made.
      FUZZ_CHECK(waiting.status == last.status && waiting.used == last.used);
      if (waiting.status == DecodeStatus::Key) FUZZ_CHECK(waiting.key == last.key);
    }
    bytes.remove_prefix(last.used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DecodeAll(bytes, true, nullptr);
  DecodeAll(bytes, false, nullptr);
  DecodeAll(bytes, true, &Described());
  return 0;
}
