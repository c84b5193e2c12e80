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

// An exact, case-sensitive run anywhere in the field; the empty text is in every field.
// Sixteen window positions at a time are tested for the first, a middle and the last byte
// of what together, which few positions of ordinary text pass; only those are compared in full.
bool Holds(const std::string& field, const std::string& what) {
  const size_t n = field.size(), m = what.size();
  if (m == 0) return true;
  if (m > n) return false;
  const unsigned char* f = reinterpret_cast<const unsigned char*>(field.data());
  const unsigned char* w = reinterpret_cast<const unsigned char*>(what.data());
  if (m == 1) return memchr(f, w[0], n) != nullptr;
  const size_t mid = m / 2;
  const Bytes16 none = {};
  const Bytes16 firsts = none + w[0], mids = none + w[mid], lasts = none + w[m - 1];
  size_t i = 0;
  for (; i + m - 1 + 16 <= n; i += 16) {
    Bytes16 a, b, c;
    memcpy(&a, f + i, 16);
    memcpy(&b, f + i + mid, 16);
    memcpy(&c, f + i + m - 1, 16);
    Bytes16 hit = (a == firsts) & (b == mids) & (c == lasts);
    uint64_t halves[2];
    memcpy(halves, &hit, 16);
    if ((halves[0] | halves[1]) == 0) continue;
    for (size_t j = 0; j < 16; ++j)
      if (hit[j] && memcmp(f + i + j, w, m) == 0) return true;
  }
  for (; i + m <= n; ++i)
    if (f[i] == w[0] && memcmp(f + i + 1, w + 1, m - 1) == 0) return true;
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
  std::string pad(kTextWidth, ' ');
  for (size_t i = 0; i < pad.size() && !key.empty(); ++i) pad[i] = key[i % key.size()];
  std::string date(kDateWidth, ' '), heading(kHeadingWidth, ' '), text(kTextWidth, ' ');
  auto unscramble = [&pad](std::string& field, const char* from) {
    unsigned char* at = reinterpret_cast<unsigned char*>(field.data());
    const unsigned char* in = reinterpret_cast<const unsigned char*>(from);
    const unsigned char* with = reinterpret_cast<const unsigned char*>(pad.data());
    const size_t n = field.size();
    for (size_t i = 0; i < n; ++i) at[i] = in[i] ^ with[i];
  };
  ReadRecordBlocks(2, std::max(count, 0), [&](int32_t record, const char* bytes) {
    unscramble(date, bytes);
    unscramble(heading, bytes + kDateWidth);
    unscramble(text, bytes + kDateWidth + kHeadingWidth);
    // Blanks that pad a field belong to it and match like any other character.
    if (!Holds(heading, what) && !Holds(text, what)) return;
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
