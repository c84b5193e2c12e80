// Field input of width 0 to 30 driven by arbitrary keys, ending with Enter.
#include <string>

#include "controls/fieldinput.h"
#include "fuzzinput.h"

using namespace penwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  const int width = in.Byte() % 31;
  const uint8_t choice = in.Byte();
  const std::string allowed = choice & 1 ? "0123456789/" : "";
  const int exitKeys = (choice >> 1) % 52 - 1;  // -1 to 50
  const int row = 1 + in.Byte() % 50;
  const int column = 1 + in.Byte() % (80 - width + 1);
  const int colour = in.Byte();
  std::string text;
  for (int i = 0; i < width; ++i) text.push_back(static_cast<char>(in.Byte()));
  const std::string initial = text;

  MemoryBackend backend;
  FreshMachine machine(backend);
  ScriptKeys(backend, in.Rest(), in.RestSize());
  backend.Key(key::kEnter);
  FillPattern();
  LocateCursor(7, 9);
  SetCursorShape(2, 5);
  SetCursorVisible(false);
  ScreenCopy before;
  CopyScreen(before);

  int result = -1;
  // Enter ends the field whatever the exit keys are, so the script never runs out.
  FUZZ_CHECK(RunUntilEnd([&] { result = FieldInput(allowed, text, row, column, colour, 0, exitKeys); }));

  FUZZ_CHECK(static_cast<int>(text.size()) == width);
  const int lastExit = exitKeys >= 1 && exitKeys <= 50 ? exitKeys : 50;
  FUZZ_CHECK(result >= 0 && result <= lastExit);
  auto inField = [&](int page, int r, int c) {
    return page == 0 && r == row && c >= column && c < column + width;
  };
  FUZZ_CHECK(UnchangedOutside(before, inField));
  const auto attr = static_cast<uint8_t>(colour / 16 + 16 * (colour % 16 % 8));
  for (int i = 0; i < width; ++i) {
    FUZZ_CHECK(GetCell(0, row, column + i) == (Cell{static_cast<uint8_t>(text[i]), attr}));
    // A character is there from the start, or a blank, or one that may be typed.
    const char c = text[i];
    const bool typeable = c >= 32 && c <= 126 && (allowed.empty() || allowed.find(c) != std::string::npos);
    FUZZ_CHECK(c == ' ' || typeable || initial.find(c) != std::string::npos);
  }
  FUZZ_CHECK(CursorRow() == 7 && CursorCol() == 9 && !CursorVisible());
  int start, end;
  GetCursorShape(start, end);
  FUZZ_CHECK(start == 2 && end == 5);
  return 0;
}
