// The Import command on a file of arbitrary bytes, read as code page 437 or as UTF-8: the file
// name typed at the prompt, the new-entry form answered with Enter, the edit box left at once.
#include <fstream>
#include <string>

#include "app/commands.h"
#include "app/entrytext.h"
#include "app/state.h"
#include "fuzzinput.h"
#include "host/cp437.h"
#include "workdir.h"

using namespace penwick;

namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n') out.push_back(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = WorkDir() + "/import.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }

  MemoryBackend backend;
  Session session(backend);
  SetTextMode(80, 50);
  session.textCharset = utf8 ? TextCharset::Utf8 : TextCharset::Cp437;
  backend.Text(path);
  backend.Keys({key::kEnter, key::kEnter, key::kEnter, key::kEscape});  // name, date, heading, box
  Place next = Place::End;
  FUZZ_CHECK(RunUntilEnd([&] { next = ImportEntry(session); }));
  FUZZ_CHECK(next == Place::MainMenu);

  // Line ends become blanks, and the box re-wraps at blanks only: without blanks, what the box
  // hands back is the file's text from its start, and all of it when the file is short enough
  // to fit in the box however it wraps (two lines always hold at least a line's width plus one).
  const std::string& text = session.entry.entryText;
  FUZZ_CHECK(text.size() <= 38 * 69 + 37);
  FUZZ_CHECK(text.find("  ") == std::string::npos);
  const std::string screenText = utf8 ? Utf8ToCp437(bytes) : bytes;
  const std::string kept = WithoutBlanks(text), whole = WithoutBlanks(screenText);
  FUZZ_CHECK(whole.compare(0, kept.size(), kept) == 0);
  if (screenText.size() + 1 <= 19 * 70) FUZZ_CHECK(kept == whole);
  return 0;
}
