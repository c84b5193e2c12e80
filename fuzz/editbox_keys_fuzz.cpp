// The edit box on the entry window's geometry or on a small box, opened on a text from the
// input and driven by the keys that follow it, ending with Escape. Whenever the box asks for a
// key, its lines and cursor are those of the reference model given the same keys.
#include <algorithm>
#include <optional>
#include <string>

#include "controls/editbox.h"
#include "editboxmodel.h"
#include "fuzzinput.h"

using namespace penwick;

namespace {

// What leaving the box makes of the lines it shows: trimmed lines joined by one blank, every run
// of blanks one blank.
std::string CollapsedLines(int top, int left, int count, int width) {
  std::string joined;
  for (int k = 1; k <= count; ++k) {
    joined += ' ';
    joined += TextAt(0, top + k, left + 2, width);
  }
  std::string out;
  for (char c : joined)
    if (!(c == ' ' && (out.empty() || out.back() == ' '))) out.push_back(c);
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Holds the box to the model at every key it reads, then hands the key to the model as well.
class ModelBackend : public MemoryBackend {
 public:
  bool ReadKey(int timeoutMs, int16_t& k) override {
    const bool got = MemoryBackend::ReadKey(timeoutMs, k);
    if (got && box) {
      for (int r = 1; r <= box->count; ++r)
        for (int c = 1; c <= box->width; ++c)
          FUZZ_CHECK(CharAt(top + r, left + 1 + c) ==
                     box->lines[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]);
      FUZZ_CHECK(CursorRow() == top + box->row && CursorCol() == left + 1 + box->column);
      // Once the box let go of old steps, undo reaches back less far than the model's.
      if (EditBoxDroppedStepsForTest() != 0)
        box.reset();
      else
        box->Edit(k);
    }
    return got;
  }
  static char16_t CharAt(int row, int col) { return GetCell(0, row, col).ch; }
  std::optional<model::Box> box;
  int top = 0, left = 0;
};

// Frames are not what the undo check is about; drawing none keeps the fuzzer fast.
struct UnshownBackend : MemoryBackend {
  void Present(const Screen&) override {}
};

// The same keys, then an undo for each of them: while the box let go of no step, the lines are
// those the box opened with.
void CheckUndoReachesTheOpening(const std::string& opening, const uint8_t* keys, size_t size, int top,
                                int left, int bottom, int right) {
  const int count = bottom - top - 1, width = right - left - 3;
  auto shownLines = [&] {
    std::string lines;
    for (int k = 1; k <= count; ++k) lines += TextAt(0, top + k, left + 2, width);
    return lines;
  };
  std::string lines;
  {
    UnshownBackend backend;
    FreshMachine machine(backend);
    backend.Key(key::kEscape);
    std::string text = opening;
    FUZZ_CHECK(RunUntilEnd([&] { EditBox(text, top, left, bottom, right); }));
    lines = shownLines();
  }
  UnshownBackend backend;
  FreshMachine machine(backend);
  // The keys up to the Escape that ended the box.
  size_t end = 0;
  while (end < size && keys[end] != key::kEscape) end += keys[end] == 0 ? 2 : 1;
  ScriptKeys(backend, keys, std::min(end, size));
  for (size_t i = 0; i <= end; ++i) backend.Key(key::kCtrlU);
  backend.Key(key::kEscape);
  std::string text = opening;
  FUZZ_CHECK(RunUntilEnd([&] { EditBox(text, top, left, bottom, right); }));
  if (EditBoxDroppedStepsForTest() == 0) FUZZ_CHECK(shownLines() == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  const uint8_t shape = in.Byte();
  int top = 8, left = 5, bottom = 47, right = 77;
  if (shape & 1) {
    const int count = 1 + (shape >> 1) % 5, width = 1 + (shape >> 4) % 14;
    top = 3;
    left = 4;
    bottom = top + count + 1;
    right = left + width + 3;
  }
  const int count = bottom - top - 1, width = right - left - 3;
  size_t textLength = in.Byte();
  textLength |= static_cast<size_t>(in.Byte()) << 8;
  textLength = std::min(textLength, in.RestSize());
  std::string text(reinterpret_cast<const char*>(in.Rest()), textLength);
  const std::string opening = text;
  in.Skip(textLength);

  ModelBackend backend;
  FreshMachine machine(backend);
  backend.box.emplace(text, width, count);
  backend.top = top;
  backend.left = left;
  // Every typed character redraws the whole box: a long text comes from the input's text part,
  // and the keys after the first 512 bytes are left out.
  ScriptKeys(backend, in.Rest(), std::min<size_t>(in.RestSize(), 512));
  backend.Key(key::kEscape);
  FillPattern();
  SetColour(0, 3);
  LocateCursor(49, 2);
  ScreenCopy before;
  CopyScreen(before);

  FUZZ_CHECK(RunUntilEnd([&] { EditBox(text, top, left, bottom, right); }));

  auto inBox = [&](int page, int r, int c) {
    return page == 0 && r > top && r < bottom && c >= left + 2 && c <= right - 2;
  };
  FUZZ_CHECK(UnchangedOutside(before, inBox));
  for (int r = top + 1; r < bottom; ++r)
    for (int c = left + 2; c <= right - 2; ++c) FUZZ_CHECK(AttrAt(0, r, c) == 3 * 16);
  // The screen shows the lines that the text was taken from.
  FUZZ_CHECK(text == CollapsedLines(top, left, count, width));
  FUZZ_CHECK(text.size() <= static_cast<size_t>(count * width + count - 1));
  FUZZ_CHECK(text.find("  ") == std::string::npos);
  FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));
  FUZZ_CHECK(CursorRow() == 49 && CursorCol() == 2 && CursorVisible());
  CheckUndoReachesTheOpening(opening, in.Rest(), std::min<size_t>(in.RestSize(), 512), top, left, bottom,
                             right);
  return 0;
}
