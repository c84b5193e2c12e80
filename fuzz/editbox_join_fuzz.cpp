// The edit box driven by keys that only edit (no tone, no Escape until the end), checking every
// Backspace at column 1 and every character typed in insert mode: they may change where the
// text's lines break, never its letters or which of them stand together in a word, except that
// what has no room left in the box falls away from the end.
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

// Between two letters that follow each other in the text: a blank, nothing, or a line end, which
// the screen alone cannot tell apart from either (a word as wide as the line ends there, or a
// word wider than the line goes on).
enum class Gap : uint8_t { kUnknown, kBlank, kNone };

// The non-blanks in reading order, and what the screen shows between each one and the next.
struct Letters {
  std::string text;
  std::vector<Gap> gaps;  // gaps[g] lies between text[g] and text[g + 1]
};

Letters Read(const std::vector<std::string>& lines) {
  Letters out;
  size_t lastLine = 0;
  bool blankSince = false;
  for (size_t r = 0; r < lines.size(); ++r) {
    for (char c : lines[r]) {
      if (c == ' ') {
        blankSince = true;
        continue;
      }
      if (!out.text.empty())
        out.gaps.push_back(r != lastLine ? Gap::kUnknown : blankSince ? Gap::kBlank : Gap::kNone);
      out.text.push_back(c);
      lastLine = r;
      blankSince = false;
    }
  }
  return out;
}

// How many letters stand before the cursor.
size_t LettersBefore(const Seen& s) {
  size_t n = 0;
  for (int r = 1; r <= s.row; ++r) {
    const std::string& line = s.lines[static_cast<size_t>(r - 1)];
    const size_t end =
        r < s.row ? line.size() : std::min(line.size(), static_cast<size_t>(std::max(s.col - 1, 0)));
    for (size_t c = 0; c < end; ++c) n += line[c] != ' ';
  }
  return n;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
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
  // What is known of the gaps between the letters: the screen shows a blank or none inside a
  // line, and what was seen there stays known across a line end while only typing and joins
  // follow; any other key forgets it.
  std::vector<Gap> known = Read(seen.empty() ? std::vector<std::string>{} : seen[0].lines).gaps;
  bool insert = true, ctrlQ = false;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    const Letters before = Read(seen[i].lines);
    Letters after = Read(seen[i + 1].lines);
    const int16_t k = seen[i].key;
    const bool typed = k >= 32 && k <= 255;
    const bool join = k == key::kBackspace && seen[i].col == 1;
    std::vector<Gap> carried(after.gaps.size(), Gap::kUnknown);
    if (typed && insert && !(ctrlQ && k == 'y')) {
      const size_t p = LettersBefore(seen[i]);
      std::string want = before.text;
      want.insert(p, 1, static_cast<char>(k));
      // A letter stands where the cursor was, with the cursor just after it, unless it was pushed
      // out of the box, and with it everything after it.
      const bool landed = k != ' ' && after.text.size() > p && StartsWith(want, after.text) &&
                          LettersBefore(seen[i + 1]) == p + 1;
      if (landed) {
        for (size_t g = 0; g < carried.size(); ++g) {
          if (g + 1 < p) carried[g] = known[g];
          if (g > p && g - 1 < known.size()) carried[g] = known[g - 1];
        }
      } else {
        // A blank, or a letter pushed out of the box: no letter changes, a suffix aside.
        FUZZ_CHECK(StartsWith(before.text, after.text));
        FUZZ_CHECK(k == ' ' || after.text.size() <= p);
        for (size_t g = 0; g < carried.size(); ++g) carried[g] = known[g];
        if (k == ' ' && p > 0 && p - 1 < carried.size() && LettersBefore(seen[i + 1]) == p)
          carried[p - 1] = Gap::kBlank;
      }
    } else if (join) {
      FUZZ_CHECK(StartsWith(before.text, after.text));
      for (size_t g = 0; g < carried.size(); ++g) carried[g] = known[g];
      // Letters fall away only when there is no room for them on the last line: a word that
      // would fit there after a blank is never dropped.
      if (after.text.size() < before.text.size()) {
        const std::string& last = seen[i + 1].lines.back();
        const size_t used = static_cast<size_t>(LastUsed(last));
        size_t word = 1;  // the dropped letters up to the first blank seen between them
        for (size_t g = after.text.size(); g < before.gaps.size() && before.gaps[g] != Gap::kBlank; ++g)
          ++word;
        FUZZ_CHECK(used == static_cast<size_t>(backend.width) ||
                   used + (used > 0 ? 1 : 0) + word > static_cast<size_t>(backend.width));
      }
    }
    // No blank comes between letters known to stand together, and none goes from between
    // letters known to stand apart.
    for (size_t g = 0; g < carried.size(); ++g) {
      FUZZ_CHECK(carried[g] == Gap::kUnknown || after.gaps[g] == Gap::kUnknown ||
                 after.gaps[g] == carried[g]);
      if (after.gaps[g] == Gap::kUnknown) after.gaps[g] = carried[g];
    }
    known = after.gaps;
    if (k == key::kIns) insert = !insert;
    if (k == 17) ctrlQ = true;
    if (typed) ctrlQ = false;
    if (!join) continue;
    // The lines above the one joined to stay as they were.
    for (int r = 1; r <= seen[i].row - 2; ++r)
      FUZZ_CHECK(seen[i + 1].lines[static_cast<size_t>(r - 1)] == seen[i].lines[static_cast<size_t>(r - 1)]);
    FUZZ_CHECK(seen[i + 1].row >= 1 && seen[i + 1].row <= backend.count);
    FUZZ_CHECK(seen[i + 1].col >= 1 && seen[i + 1].col <= backend.width + 1);
  }
  return 0;
}
