// Prompted line input driven by arbitrary keys, ending with Enter.
#include <string>

#include "controls/lineinput.h"
#include "fuzzinput.h"

using namespace penwick;

namespace {
const char* const kPrompts[4] = {"", "Enter name for catalog(8 letters or less): ",
                                 "Enter Heading(10 spaces): ", "enter filename to import: "};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  // Bits 0 and 1 pick the prompt, bits 2 and 3 the two input flags, bits 4 and 5 the cursor's
  // visibility and shape: 0x16 gives prompt 2, the first flag on, a visible cursor, shape 2 to 7.
  const uint8_t options = in.Byte();
  const int row = 1 + in.Byte() % 50, col = 1 + in.Byte() % 80;
  MemoryBackend backend;
  FreshMachine machine(backend);
  ScriptKeys(backend, in.Rest(), in.RestSize());
  // Finishes a line the scripted keys leave open; without it the script could run out in
  // mid-input.
  backend.Key(key::kEnter);

  FillPattern();
  LocateCursor(row, col);
  const bool visible = options & 0x10;
  SetCursorVisible(visible);
  SetCursorShape(options & 0x20 ? 8 : 2, 7);
  ScreenCopy before;
  CopyScreen(before);

  std::string value;
  const bool returned =
      RunUntilEnd([&] { value = PromptedInput(kPrompts[options & 3], options & 4, options & 8); });

  FUZZ_CHECK(ScreenCols() == 80 && ScreenRows() == 50);
  FUZZ_CHECK(CursorRow() >= 1 && CursorRow() <= 50 && CursorCol() >= 1 && CursorCol() <= 80);
  // Only the active page is written.
  FUZZ_CHECK(UnchangedOutside(before, [](int page, int, int) { return page == 0; }));
  // After a ProgramEnd value was never assigned, so the result and the restored cursor are checked
  // only on a normal return.
  if (returned) {
    FUZZ_CHECK(value.size() <= 255);
    FUZZ_CHECK(CursorVisible() == visible);
    int start, end;
    GetCursorShape(start, end);
    FUZZ_CHECK(start == (options & 0x20 ? 8 : 2) && end == 7);
  }
  return 0;
}
