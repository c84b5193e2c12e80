#include "app/recovery.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/session.h"
#include "appfixture.h"
#include "sealedfixture.h"

namespace penwick::apptest {
namespace {

namespace fs = std::filesystem;

class RecoveryTest : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    const char* home = std::getenv("HOME");
    oldHome_ = home ? home : "";
    fs::create_directory("home");
    setenv("HOME", (fs::current_path() / "home").c_str(), 1);
    WriteDiary("work.cat", Diary("pw", 1));
    diaryBytes_ = FileBytes("work.cat");
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    AppTest::TearDown();
  }

  // The recovery files in dir, by name.
  static std::vector<std::string> Kept(const fs::path& dir = ".") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("penwick-unsaved-", 0) == 0) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The end report must name the one recovery file, which holds text in the export form, is
  // the owner's alone, and the diary is as it was.
  void ExpectKept(const RunResult& result, const std::string& report, const std::string& text) {
    std::vector<std::string> kept = Kept();
    ASSERT_EQ(kept.size(), 1u) << result.message;
    const std::string path = fs::canonical(kept[0]).string();
    EXPECT_EQ(result.message, report + (report.empty() ? "" : "\n") + "Unsaved entry kept in " + path);
    EXPECT_EQ(fs::path(path).filename().string().rfind("penwick-unsaved-19931221-10", 0), 0u) << path;
    EXPECT_EQ(FileBytes(path), text + "\r\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes("work.cat"), diaryBytes_);
  }

  std::string diaryBytes_;

 private:
  std::string oldHome_;
};

// A signal while the edit box is open: what the box holds is kept, its lines joined as Escape
// joins them.
TEST_F(RecoveryTest, ASignalInTheEditBoxKeepsWhatTheBoxHolds) {
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  Answer("heading");
  backend.Text("first words");
  backend.Key(key::kEnter);
  backend.Text("second   line");
  backend.endSignal = SIGTERM;
  RunResult result = Run();
  EXPECT_EQ(result.status, 128 + SIGTERM);
  ExpectKept(result, "", "first words second line");
}

// Ctrl+C at a question ends the program with *Break*: the entry is kept when it is not what was
// last loaded or saved.
TEST_F(RecoveryTest, BreakKeepsAnEntryThatWasNotSaved) {
  std::ofstream("in.txt") << "imported line\r\n";
  struct Case {
    const char* what;
    std::function<void()> before;  // brings the entry in memory to the state under test
    const char* kept;              // nullptr: nothing to keep
  } cases[] = {
      {"typed", [&] { NewEntry("h", "typed words"); }, "typed words"},
      {"imported",
       [&] {
         Command('A', 'I');
         Answer("in.txt");
         backend.Key(key::kEnter);
         Answer("h");
         backend.Key(key::kEscape);
       },
       "imported line"},
      {"typed and saved",
       [&] {
         NewEntry("h", "saved words");
         Command('F', 'S');
       },
       nullptr},
      {"opened, left as it was",
       [&] {
         Command('F', 'O');
         backend.Key(key::kEnter);
         backend.Key(key::kEscape);
       },
       nullptr},
      {"opened and changed",
       [&] {
         Command('F', 'O');
         backend.Key(key::kEnter);
         backend.Text("more ");
         backend.Key(key::kEscape);
       },
       "more text of entry 1"},
      {"nothing written", [] {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& f : Kept()) fs::remove(f);
    WriteDiary("work.cat", Diary("pw", 1));
    diaryBytes_ = FileBytes("work.cat");
    NewScript();
    backend.SetClock(WallClock{1993, 12, 21, 2, 10, 30, 0});
    OpenDiary(1, "pw");
    c.before();
    diaryBytes_ = c.kept ? diaryBytes_ : "";
    Command('A', 'E');
    backend.Key(3);  // Ctrl+C
    RunResult result = Run();
    EXPECT_EQ(result.status, kExitBreak);
    if (c.kept) {
      ExpectKept(result, "*Break*", c.kept);
    } else {
      EXPECT_EQ(result.message, "*Break*");
      EXPECT_TRUE(Kept().empty());
    }
  }
}

// Every end keeps the unsaved entry as an abnormal end does: Exit from the File menu, Escape or
// Up on the first line of the diary list after Active Diary carried the entry there, and three
// wrong passwords; Exit and Escape still end with status 0 after the credits or at once.
TEST_F(RecoveryTest, ExitEscapeAndThreeWrongPasswordsKeepTheEntry) {
  struct Case {
    const char* what;
    std::function<void(RecoveryTest&)> end;
    int status;
  };
  const Case cases[] = {
      {"Exit", [](RecoveryTest& t) { t.Exit(); }, kExitOk},
      {"Escape in the diary list",
       [](RecoveryTest& t) {
         t.Command('E', 'A');
         t.backend.Key(key::kEscape);
       },
       kExitOk},
      {"Up on its first line",
       [](RecoveryTest& t) {
         t.Command('E', 'A');
         t.backend.Key(key::kUp);
       },
       kExitOk},
      {"three wrong passwords",
       [](RecoveryTest& t) {
         t.Command('E', 'A');
         t.OpenDiary(1, "one");
         t.Answer("two");
         t.Answer("three");
       },
       kExitFatal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& kept : Kept()) fs::remove(kept);
    NewScript();
    backend.SetClock(WallClock{1993, 12, 21, 2, 10, 30, 0});
    OpenDiary(1, "pw");
    NewEntry("h", "carried along");
    c.end(*this);
    RunResult result = Run();
    EXPECT_EQ(result.status, c.status);
    ExpectKept(result, "", "carried along");
  }
  // A saved entry, or one as it was opened, is not kept.
  for (const std::string& kept : Kept()) fs::remove(kept);
  NewScript();
  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Key(key::kEnter);
  backend.Key(key::kEscape);
  Exit();
  RunResult result = Run();
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(Kept().empty());
}

// The diary's directory first, then $HOME; with neither, the report says so. Two ends in the
// same second do not share a file.
TEST_F(RecoveryTest, WhereTheEntryGoesWhenTheDiarysDirectoryRefusesIt) {
  session = std::make_unique<Session>(backend);
  session->entry.entryText = "words";
  session->program.diaryFileName = "/proc/work.cat";  // refuses new files, even to root
  std::string first = KeepUnsavedEntry(*session);
  std::string second = KeepUnsavedEntry(*session);
  const std::string home = fs::canonical("home").string() + "/penwick-unsaved-19931221-103000";
  EXPECT_EQ(first, "Unsaved entry kept in " + home + ".txt");
  EXPECT_EQ(second, "Unsaved entry kept in " + home + "-2.txt");
  EXPECT_EQ(Kept("home").size(), 2u);
  EXPECT_EQ(FileBytes(home + "-2.txt"), "words\r\n");

  session->settings.home = "/proc";
  std::string none = KeepUnsavedEntry(*session);
  EXPECT_EQ(none.rfind("Unsaved entry could not be kept: ", 0), 0u) << none;
  EXPECT_GT(none.size(), std::string("Unsaved entry could not be kept: ").size());
}

// A sealed diary's entry never reaches the disk in the clear.
TEST_F(RecoveryTest, ASealedDiarysEntryIsNotWrittenInTheClear) {
  session = std::make_unique<Session>(backend);
  session->entry.entryText = "secret words";
  session->diary.UseCodec(session->sealing);
  EXPECT_EQ(KeepUnsavedEntry(*session), "Unsaved entry could not be kept: the diary is sealed");
  EXPECT_TRUE(Kept().empty());
  EXPECT_TRUE(Kept("home").empty());
}

// The whole way on a sealed diary: *Break* with an unsaved entry appends it, sealed, headed
// "(recovered)"; no plain file is written.
TEST_F(RecoveryTest, ASealedDiarysUnsavedEntryGoesIntoItSealed) {
  smallSealLimits = true;
  WriteSealedDiary("work.cat", "pw", Diary("pw", 1));
  OpenDiary(1, "pw");
  NewEntry("h", "sealed words");
  Command('A', 'E');
  backend.Key(3);  // Ctrl+C
  RunResult result = Run();
  EXPECT_EQ(result.status, kExitBreak);
  EXPECT_EQ(result.message, "*Break*\nUnsaved entry kept in work.cat as entry 2, headed (recovered)");
  std::vector<Rec> records = ReadSealedDiary("work.cat", "pw");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].heading, "(recovered)");
  EXPECT_EQ(records[2].text, "sealed words");
  EXPECT_EQ(FileBytes("work.cat").find("sealed words"), std::string::npos);
  EXPECT_TRUE(Kept().empty());
  EXPECT_TRUE(Kept("home").empty());
}

}  // namespace
}  // namespace penwick::apptest
