// The whole-diary import readers on arbitrary bytes, as jrnl or as JSON (the first byte says
// which, and how the bytes arrive). Whatever the input: every entry fits the record's fields,
// the result does not depend on how the input was cut into reads nor on threads reading JSON
// ahead, and an entry that was read comes back the same from its own JSON export.
#include <cstring>
#include <string>
#include <vector>

#include "formats/diaryreaders.h"
#include "formats/diarywriters.h"
#include "fuzzinput.h"

using namespace penwick;

namespace {

struct Result {
  ReadEnd end;
  BadInput bad;
  std::vector<ImportedEntry> entries;
};

Result Read(bool json, const std::string& input, size_t chunk, const JsonThreads& threads = {}) {
  size_t at = 0;
  InputSource in(
      [&](char* data, size_t size) {
        size_t n = std::min({size, chunk, input.size() - at});
        std::memcpy(data, input.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      chunk);
  Result result;
  EntrySink take = [&](ImportedEntry& entry, int) {
    result.entries.push_back(entry);
    return true;
  };
  result.end =
      json ? ReadJson(in, 2026, take, result.bad, 1 << 16, threads) : ReadJrnl(in, 2026, take, result.bad);
  return result;
}

// A field as a record holds it, a NUL shown (and exported) as the blank it looks like.
std::string Stored(std::string text, size_t width) {
  for (char& c : text)
    if (c == '\0') c = ' ';
  text.resize(width, ' ');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool json = data[0] & 1;
  const size_t chunk = 1 + (data[0] >> 1) % 13;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  Result whole = Read(json, input, 4096), cut = Read(json, input, chunk);
  FUZZ_CHECK(whole.end == cut.end);
  FUZZ_CHECK(whole.entries.size() == cut.entries.size());
  if (whole.end == ReadEnd::BadInput) FUZZ_CHECK(whole.bad.line == cut.bad.line && whole.bad.line >= 1);
  if (json) {
    const Result ahead = Read(json, input, chunk, {2, chunk * 16});
    FUZZ_CHECK(ahead.end == cut.end && ahead.bad.line == cut.bad.line &&
               ahead.bad.message == cut.bad.message);
    FUZZ_CHECK(ahead.entries.size() == cut.entries.size());
    for (size_t i = 0; i < ahead.entries.size(); ++i) {
      const ImportedEntry &a = ahead.entries[i], &c = cut.entries[i];
      FUZZ_CHECK(a.date == c.date && a.heading == c.heading && a.text == c.text && a.notes == c.notes);
    }
  }

  DiaryWriter writer(DiaryFormat::Json, {"fuzz", "", ""});
  std::string exported;
  writer.Begin(exported);
  for (size_t i = 0; i < whole.entries.size(); ++i) {
    const ImportedEntry& e = whole.entries[i];
    FUZZ_CHECK(e.date.size() == 8 && e.heading.size() <= 20 && e.text.size() <= 2622);
    FUZZ_CHECK(e.heading == cut.entries[i].heading && e.text == cut.entries[i].text &&
               e.date == cut.entries[i].date);
    writer.Add(ShapeForExport(Stored(e.date, 8), Stored(e.heading, 20), Stored(e.text, 2622), 2026),
               exported);
  }
  writer.Finish(exported);

  Result back = Read(true, exported, 4096);
  FUZZ_CHECK(back.end == ReadEnd::Done);
  FUZZ_CHECK(back.entries.size() == whole.entries.size());
  for (size_t i = 0; i < back.entries.size(); ++i) {
    const ImportedEntry &a = whole.entries[i], &b = back.entries[i];
    FUZZ_CHECK(b.notes.empty());
    FUZZ_CHECK(Stored(b.date, 8) == Stored(a.date, 8));
    FUZZ_CHECK(Stored(b.heading, 20) == Stored(a.heading, 20));
    FUZZ_CHECK(Stored(b.text, 2622) == Stored(a.text, 2622));
  }
  return 0;
}
