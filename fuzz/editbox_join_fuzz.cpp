// The edit box driven by keys that only edit (no tone, no Escape until the end), checking every
// Backspace at column 1: it may change where the text's lines break, never its words, except
// that words with no room left on the last line fall away from the end.
#include <string>
#include <vector>

#include "controls/editbox.h"
#include "fuzzinput.h"

using namespace penwick;

namespace {

// The keys with a function in the box; the tone's pause would read keys ahead of the box.
constexpr int16_t kEditKeys[16] = {
    key::kBackspace, key::kBackspace, key::kBackspace, key::kBackspace, key::kEnter, key::kEnter,
    key::kHome,      key::kEnd,       key::kUp,        key::kDown,      key::kLeft,  key::kRight,
    key::kDel,       key::kIns,       26 /* Ctrl+Z */, 17 /* Ctrl+Q */,
};

struct Seen {
  std::vector<std::string> lines;
  int row, col;
  int16_t key;
};

// Records the box as it stands at every key read: the box redraws itself before each read.
class BoxWatcher : public MemoryBackend {
 public:
  int top = 0, left = 0, count = 0, width = 0;
  std::vector<Seen> seen;
  bool ReadKey(int timeoutMs, int16_t& k) override {
    const bool got = MemoryBackend::ReadKey(timeoutMs, k);
    if (got) {
      Seen s{{}, CursorRow() - top, CursorCol() - left - 1, k};
      for (int r = 1; r <= count; ++r) s.lines.push_back(TextAt(0, top + r, left + 2, width));
      seen.push_back(std::move(s));
    }
    return got;
  }
};

int LastUsed(const std::string& line) {
  const size_t last = line.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

std::vector<std::string> Words(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    std::string word;
    for (char c : line + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  const uint8_t shape = in.Byte();
  BoxWatcher backend;
  backend.count = 2 + shape % 6;
  backend.width = 3 + (shape / 6) % 12;
  backend.top = 3;
  backend.left = 4;
  const int bottom = backend.top + backend.count + 1, right = backend.left + backend.width + 3;
  FreshMachine machine(backend);
  // Bytes below 16 pick an editing key; the others are typed, a few letters standing for a blank
  // so that words stay short and lines fill.
  for (size_t i = 0; i < 512 && in.RestSize() > 0; ++i) {
    const uint8_t b = in.Byte();
    if (b < 16)
      backend.Key(kEditKeys[b]);
    else if (b < 48)
      backend.Key(' ');
    else
      backend.Key(b);
  }
  backend.Key(key::kEscape);
  SetColour(0, 3);
  std::string text;
  FUZZ_CHECK(RunUntilEnd([&] { EditBox(text, backend.top, backend.left, bottom, right); }));

  const std::vector<Seen>& seen = backend.seen;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    if (seen[i].key != key::kBackspace || seen[i].col != 1) continue;
    const std::vector<std::string> before = Words(seen[i].lines), after = Words(seen[i + 1].lines);
    FUZZ_CHECK(after.size() <= before.size());
    for (size_t w = 0; w < after.size(); ++w) FUZZ_CHECK(after[w] == before[w]);
    // A word falls away only when there is no room for it on the last line.
    if (after.size() < before.size()) {
      const std::string& last = seen[i + 1].lines.back();
      const size_t used = static_cast<size_t>(LastUsed(last));
      FUZZ_CHECK(used + (used > 0 ? 1 : 0) + before[after.size()].size() >
                 static_cast<size_t>(backend.width));
    }
    // The lines above the one joined to stay as they were.
    for (int r = 1; r <= seen[i].row - 2; ++r)
      FUZZ_CHECK(seen[i + 1].lines[static_cast<size_t>(r - 1)] == seen[i].lines[static_cast<size_t>(r - 1)]);
    FUZZ_CHECK(seen[i + 1].row >= 1 && seen[i + 1].row <= backend.count);
    FUZZ_CHECK(seen[i + 1].col >= 1 && seen[i + 1].col <= backend.width + 1);
  }
  return 0;
}
