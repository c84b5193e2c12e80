// An entry in memory that was not saved, about to be replaced by Entry's new-entry form, Open,
// a search result or Import: kept first, as Exit keeps it, and told in a notice; nothing
// kept or told when nothing is replaced or the entry is as it was loaded or saved.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/session.h"
#include "appfixture.h"
#include "host/files.h"
#include "sealedfixture.h"

namespace penwick::apptest {
namespace {

namespace fs = std::filesystem;

// The key that ends a notice in these scripts; typed nowhere else.
constexpr char kNoticeKey = '~';

class ReplacedEntryTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    const char* home = std::getenv("HOME");
    oldHome_ = home ? home : "";
    fs::create_directory("home");
    setenv("HOME", (fs::current_path() / "home").c_str(), 1);
    std::ofstream("in.txt") << "imported line\n";
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    AppTest::TearDown();
  }

  static std::vector<std::string> Kept(const fs::path& dir = ".") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("penwick-unsaved-", 0) == 0)
        names.push_back(e.path().filename().string());
    return names;
  }

  // Counts the notices as the key that ends them is read, and takes their two lines and colours.
  void WatchNotices() {
    backend.onKeyRead = [this](int16_t key) {
      if (key != kNoticeKey) return;
      ++notices;
      line1 = At(10, 9, 46);
      line2 = At(11, 9, 46);
      colours = {AttrAt(0, 10, 9), AttrAt(0, 11, 9)};
    };
  }
  void Notice() { backend.Key(kNoticeKey); }

  int notices = 0;
  std::string line1, line2;
  std::vector<int> colours;

 private:
  std::string oldHome_;
};

TEST_F(ReplacedEntryTest, EveryCommandThatReplacesTheEntryKeepsItFirst) {
  struct Case {
    const char* what;
    std::function<void(ReplacedEntryTest&)> replace;
    std::vector<Rec> added;  // the entries the case saves after the replacement
  };
  const Case cases[] = {
      {"Entry's new-entry form",
       [](ReplacedEntryTest& t) {
         t.Command('F', 'C');
         t.Notice();
         t.backend.Key(key::kEnter);
         t.Answer("next");
         t.backend.Text("the next entry");
         t.backend.Key(key::kEscape);
         t.Command('F', 'S');
       },
       {{"12/21/93", "next", "the next entry"}}},
      {"Open",
       [](ReplacedEntryTest& t) {
         t.Command('F', 'O');
         t.backend.Key(key::kEnter);  // the newest entry
         t.Notice();
         t.backend.Key(key::kEscape);
       },
       {}},
      {"a search result",
       [](ReplacedEntryTest& t) {
         t.Command('E', 'S');
         t.Answer("entry 1");
         t.backend.Key(key::kEnter);
         t.Notice();
         t.backend.Key(key::kEscape);
       },
       {}},
      {"Import",
       [](ReplacedEntryTest& t) {
         t.Command('A', 'I');
         t.Answer("in.txt");
         t.Notice();
         t.backend.Key(key::kEnter);
         t.Answer("imp");
         t.backend.Key(key::kEscape);
         t.Command('F', 'S');
       },
       {{"12/21/93", "imp", "imported line"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Kept()) fs::remove(name);
    WriteDiary("work.cat", Diary("pw", 2));
    NewScript();
    notices = 0;
    WatchNotices();
    OpenDiary(1, "pw");
    NewEntry("h", "typed and not saved");
    c.replace(*this);
    Run();
    const std::vector<std::string> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(FileBytes(kept[0]), "typed and not saved\r\n");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(line1, "Unsaved entry kept in" + std::string(25, ' '));
    EXPECT_EQ(Trimmed(line2), kept[0]);
    EXPECT_EQ(colours, (std::vector<int>{48, 48}));
    std::vector<Rec> expected = Diary("pw", 2);
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(ReadDiary("work.cat"), expected);
  }
}

TEST_F(ReplacedEntryTest, NothingIsKeptWhenNothingUnsavedIsReplaced) {
  struct Case {
    const char* what;
    std::function<void(ReplacedEntryTest&)> script;
  };
  const Case cases[] = {
      {"the list left without a choice",
       [](ReplacedEntryTest& t) {
         t.NewEntry("h", "typed");
         t.Command('F', 'O');
         t.backend.Key(key::kEscape);
       }},
      {"an import file not found",
       [](ReplacedEntryTest& t) {
         t.NewEntry("h", "typed");
         t.Command('A', 'I');
         t.Answer("missing.txt");
         t.Answer("exit");
       }},
      {"an entry as it was opened",
       [](ReplacedEntryTest& t) {
         t.Command('F', 'O');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
         t.Command('F', 'O');
         t.backend.Key(key::kDown);
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
       }},
      {"an entry as it was saved",
       [](ReplacedEntryTest& t) {
         t.NewEntry("h", "typed and saved");
         t.Command('F', 'S');
         t.NewEntry("h2", "");
       }},
      {"an entry of blanks only",
       [](ReplacedEntryTest& t) {
         t.NewEntry("h", "   ");
         t.NewEntry("h2", "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDiary("work.cat", Diary("pw", 2));
    NewScript();
    notices = 0;
    OpenDiary(1, "pw");
    c.script(*this);
    Run();
    EXPECT_FALSE(Seen("Unsaved entry"));
    EXPECT_TRUE(Kept().empty());
    EXPECT_TRUE(Kept("home").empty());
  }
}

// Where the entry cannot be kept, the command does not go on: the text stays in memory.
TEST_F(ReplacedEntryTest, AnEntryThatCannotBeKeptIsNotReplaced) {
  WriteDiary("work.cat", Diary("pw", 2));
  setenv("HOME", "/proc", 1);  // refuses new files, even to root
  std::optional<FileFaultForTest> fault;
  WatchNotices();
  const auto notice = backend.onKeyRead;
  backend.onKeyRead = [&](int16_t key) {
    // From the Open command on, the recovery file's write in the diary's folder fails.
    if (key == 'O' && !fault) fault.emplace(FileCall::Write, 1, ENOSPC);
    notice(key);
  };
  OpenDiary(1, "pw");
  NewEntry("h", "typed and not saved");
  Command('F', 'O');
  backend.Key(key::kEnter);
  Notice();
  Run();
  fault.reset();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(line1, "Unsaved entry could not be kept" + std::string(15, ' '));
  EXPECT_NE(Trimmed(line2), "");
  EXPECT_EQ(session->entry.entryText, "typed and not saved");
  EXPECT_EQ(session->entry.openedRecord, 0);
  EXPECT_TRUE(Kept().empty());
}

// A sealed diary's entry is kept sealed, in the diary itself, and never in the clear.
TEST_F(ReplacedEntryTest, ASealedDiarysEntryIsKeptSealed) {
  smallSealLimits = true;
  WriteSealedDiary("work.cat", "pw", Diary("pw", 2));
  WatchNotices();
  OpenDiary(1, "pw");
  NewEntry("h", "sealed words not saved");
  Command('F', 'O');
  backend.Key(key::kDown);  // the older entry
  backend.Key(key::kEnter);
  Notice();
  backend.Key(key::kEscape);
  Run();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(Trimmed(line1), "Unsaved entry kept in");
  EXPECT_EQ(Trimmed(line2), "work.cat");
  EXPECT_EQ(Trimmed(session->entry.entryText), "text of entry 1");
  std::vector<Rec> expected = Diary("pw", 2);
  expected.push_back({"12/21/93", "(recovered)", "sealed words not saved"});
  EXPECT_EQ(ReadSealedDiary("work.cat", "pw"), expected);
  EXPECT_EQ(FileBytes("work.cat").find("sealed words"), std::string::npos);
  EXPECT_TRUE(Kept().empty());
  EXPECT_TRUE(Kept("home").empty());
}

}  // namespace
}  // namespace penwick::apptest
