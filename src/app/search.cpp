#include "app/search.h"

#include <string.h>

#include <algorithm>
#include <cstdint>

#include "app/commands.h"
#include "app/diaryfile.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"

namespace {

typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// The search text as it would stand scrambled at each position of a field: byte i of a field
// is byte i of its text XOR key byte i mod 22 (the key restarts in every field, so one layout
// serves the heading and the text). A field is then searched as it lies in the file, with no
// pass to unscramble it first.
struct Probe {
  std::string what;
  std::string pad;                  // the key laid out over a whole text field
  std::string first, middle, last;  // what[0], what[mid], what[m - 1] scrambled as from position i
  size_t mid = 0;
};

Probe MakeProbe(const std::string& what, const std::string& pad) {
  Probe p;
  p.what = what;
  p.pad = pad;
  const size_t m = what.size(), n = pad.size();
  if (m == 0 || m > n) return p;
  p.mid = m / 2;
  p.first.resize(n);
  p.middle.resize(n);
  p.last.resize(n);
  for (size_t i = 0; i + m <= n; ++i) {
    p.first[i] = static_cast<char>(what[0] ^ pad[i]);
    p.middle[i] = static_cast<char>(what[p.mid] ^ pad[i + p.mid]);
    p.last[i] = static_cast<char>(what[m - 1] ^ pad[i + m - 1]);
  }
  return p;
}

// Whether the text at i, unscrambled, is what.
bool SameAt(const Probe& p, const unsigned char* f, size_t i) {
  for (size_t j = 0; j < p.what.size(); ++j)
    if (static_cast<char>(f[i + j] ^ static_cast<unsigned char>(p.pad[i + j])) != p.what[j]) return false;
  return true;
}

// An exact, case-sensitive run anywhere in the scrambled field of n bytes; the empty text is
// in every field. Sixteen positions at a time are tested for the first, a middle and the last
// byte of what together, which few positions of ordinary text pass; only those are compared
// in full.
bool Holds(const Probe& p, const char* field, size_t n) {
  const size_t m = p.what.size();
  if (m == 0) return true;
  if (m > n) return false;
  const unsigned char* f = reinterpret_cast<const unsigned char*>(field);
  const unsigned char* e0 = reinterpret_cast<const unsigned char*>(p.first.data());
  const unsigned char* e1 = reinterpret_cast<const unsigned char*>(p.middle.data());
  const unsigned char* e2 = reinterpret_cast<const unsigned char*>(p.last.data());
  size_t i = 0;
  for (; i + m - 1 + 16 <= n; i += 16) {
    Bytes16 a, b, c, x, y, z;
    memcpy(&a, f + i, 16);
    memcpy(&b, f + i + p.mid, 16);
    memcpy(&c, f + i + m - 1, 16);
    memcpy(&x, e0 + i, 16);
    memcpy(&y, e1 + i, 16);
    memcpy(&z, e2 + i, 16);
    Bytes16 hit = (a == x) & (b == y) & (c == z);
    uint64_t halves[2];
    memcpy(halves, &hit, 16);
    if ((halves[0] | halves[1]) == 0) continue;
    for (size_t j = 0; j < 16; ++j)
      if (hit[j] && SameAt(p, f, i + j)) return true;
  }
  for (; i + m <= n; ++i)
    if (f[i] == e0[i] && SameAt(p, f, i)) return true;
  return false;
}

}  // namespace

void WaitSeconds(int n) {
  // On the monotonic clock: a change of the time of day neither stretches nor cuts the wait.
  for (int i = 0; i < n; ++i) SleepMs(1000);
}

std::vector<int32_t> FindMatches(const std::string& what, std::vector<std::string>& lines) {
  std::vector<int32_t> records;
  lines.clear();
  const int32_t count = RecordCount() - 1;
  // The key laid out over a whole field once (it restarts in every field), so that
  // unscrambling is a plain XOR of two runs.
  const std::string& key = ScramblingKey();
  std::string pad(kTextWidth, '\0');
  for (size_t i = 0; i < pad.size() && !key.empty(); ++i) pad[i] = key[i % key.size()];
  const Probe probe = MakeProbe(what, pad);
  std::string date(kDateWidth, ' '), heading(kHeadingWidth, ' ');
  auto unscramble = [&pad](std::string& field, const char* from) {
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<char>(from[i] ^ pad[i]);
  };
  ReadRecordBlocks(2, std::max(count, 0), [&](int32_t record, const char* bytes) {
    const char* headingBytes = bytes + kDateWidth;
    const char* textBytes = headingBytes + kHeadingWidth;
    // Blanks that pad a field belong to it and match like any other character.
    bool match = Holds(probe, headingBytes, kHeadingWidth) || Holds(probe, textBytes, kTextWidth);
    if (!match && record != count + 1) return;
    unscramble(date, bytes);
    unscramble(heading, headingBytes);
    if (!match) return;
    records.push_back(record);
    std::string line(1, ' ');
    line += std::to_string(records.size());
    line += "   ";
    line += date;
    line += "  ";
    line += heading;
    lines.push_back(std::move(line));
  });
  if (count > 0) {
    entry.loadedDate = date;
    entry.loadedHeading = heading;
  }
  return records;
}

Place SearchEntries() {
  OpenWindow(5, 7, 5, 49, 49, 2, 4, 3);
  LocateCursor(7, 9);
  SetColour(0, 3);
  std::string what = PromptedInput("Enter string to search for: ", false, false);
  std::vector<std::string> lines;
  std::vector<int32_t> records = FindMatches(what, lines);
  CloseWindow(1);

  if (records.empty()) {
    OpenWindow(5, 7, 5, 25, 49, 2, 4, 3);
    LocateCursor(7, 9);
    SetColour(0, 3);
    PrintText("No matches were found");
    NewLine();
    WaitSeconds(1);
    CloseWindow(1);
    return Place::MainMenu;
  }
  entries.entryList = std::move(lines);
  entries.matchRecords = std::move(records);
  entries.entryListLength = static_cast<int>(entries.matchRecords.size());
  entries.searchMark = true;
  entry.askOnSave = true;
  return ShowEntryList();
}
