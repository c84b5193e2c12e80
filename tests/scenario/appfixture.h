// Runs the whole program in a fresh temporary directory with scripted keys, a fixed date, and
// a record of every screen shown. Diary files are written and read back here by a small
// format codec of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/penwick.h"
#include "app/session.h"
#include "host/programend.h"
#include "memory/memorybackend.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "support/diarybytes.h"
#include "support/filebytes.h"
#include "support/harness.h"
#include "support/tempdir.h"

namespace penwick::apptest {

struct Rec {
  std::string date, heading, text;
  bool operator==(const Rec&) const = default;
};

inline void PrintTo(const Rec& r, std::ostream* os) {
  *os << "{" << r.date << " | " << r.heading << " | " << r.text << "}";
}

using support::kKey;
using support::Scrambled;

inline std::string RecordBytes(const Rec& r) { return support::StoredRecord(r.date, r.heading, r.text); }

inline std::string Trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Record 1 is the header {created date, password, description}; then the entries, oldest first.
inline void WriteDiary(const std::string& name, const std::vector<Rec>& records) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (const Rec& r : records) out << RecordBytes(r);
}

using support::FileBytes;

// Every record unscrambled, trailing blanks dropped; the file must be whole records.
inline std::vector<Rec> ReadDiary(const std::string& name) {
  std::string bytes = FileBytes(name);
  EXPECT_EQ(bytes.size() % 2650, 0u) << name;
  std::vector<Rec> records;
  for (size_t at = 0; at + 2650 <= bytes.size(); at += 2650) {
    support::PlainFields f = support::Unscrambled(std::string_view(bytes).substr(at, 2650));
    records.push_back({Trimmed(f.date), Trimmed(f.heading), Trimmed(f.text)});
  }
  return records;
}

inline std::vector<Rec> Diary(const std::string& password, int entries) {
  std::vector<Rec> records = {{"01/02/93", password, "test diary"}};
  for (int k = 1; k <= entries; ++k)
    records.push_back({"12/" + std::to_string(10 + k % 10) + "/93", "heading " + std::to_string(k),
                       "text of entry " + std::to_string(k)});
  return records;
}

// The screen fixture with the keys paced as a person types them, and a whole run of the program
// on a session of its own.
class AppTest : public ScreenTest {
 public:
  static constexpr int kTypingPaceMs = 500;
  AppTest() : ScreenTest(kTypingPaceMs) {}
  void SetUp() override {
    ScreenTest::SetUp();
    unsetenv("PENWICK_KEY");
    backend.SetClock(WallClock{1993, 12, 21, 2, 10, 30, 0});
  }
  // The settings a run's session is built with: the environment's, and the seal limits below.
  Settings RunSettings() const {
    Settings settings = ReadSettings();
    settings.smallSealLimits = smallSealLimits;
    return settings;
  }
  // A run on a session of its own, kept for the test to look at afterwards.
  RunResult Run() {
    session.reset();
    session = std::make_unique<Session>(backend, RunSettings());
    session->textCharset = textCharset;
    return RunPenwick(*session);
  }

  // Key script pieces. The diary list holds "*Create Diary*" first, then the diaries by name.
  void OpenDiary(int listed, const std::string& password) {
    for (int i = 0; i < listed; ++i) backend.Key(key::kDown);
    backend.Key(key::kEnter);
    Answer(password);
  }
  void Answer(const std::string& text) {
    backend.Text(text);
    backend.Key(key::kEnter);
  }
  // A title's hotkey on the bar, Enter, the item's hotkey in the list, Enter.
  void Command(char title, char item) {
    backend.Text(std::string(1, title));
    backend.Key(key::kEnter);
    backend.Text(std::string(1, item));
    backend.Key(key::kEnter);
  }
  // File, Entry: today's date kept, the heading, the text typed into the box, Escape.
  void NewEntry(const std::string& heading, const std::string& text) {
    Command('F', 'C');
    backend.Key(key::kEnter);
    Answer(heading);
    backend.Text(text);
    backend.Key(key::kEscape);
  }
  void Exit() { Command('F', 'E'); }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The current directory while the test runs; it outlives the session's open diary.
  support::TempWorkDir workDir{"app"};
  std::unique_ptr<Session> session;
  TextCharset textCharset = TextCharset::FromLocale;  // for the next run
  bool smallSealLimits = false;  // for the next session: seal and accept only the smallest limits
};

}  // namespace penwick::apptest
