#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>

#include "app/state.h"
#include "appfixture.h"
#include "diary/appendmarker.h"
#include "host/programend.h"
#include "kit/windows.h"
#include "support/leftbehind.h"

namespace penwick::apptest {
namespace {

using SelectDiaryTest = AppTest;

// The list window stands at row 15: title on 16, separator on 17, item i on row 17 + i, text
// from column 32.
std::string ListItem(int item) { return TextAt(0, 17 + item, 32, 46); }

TEST_F(SelectDiaryTest, ListsRegularCatFilesOfAnyCaseByNameAsTheDirectoryHoldsThem) {
  const std::string longName(50, 'x');
  for (const std::string& name : std::vector<std::string>{"work.cat", "Alpha.CAT", "mid.Cat", "notes.txt",
                                                          "cat", "verylongdiaryname.cat", longName + ".cat"})
    WriteDiary(name, Diary("pw", 0));
  std::filesystem::create_directory("box.cat");
  RunResult result = Run();  // the script ends in the list
  EXPECT_EQ(result.status, kExitScriptEnded);
  EXPECT_EQ(At(16, 32, 46), std::string(17, ' ') + "SELECT DIARY" + std::string(17, ' '));
  EXPECT_EQ(ListItem(1).substr(0, 14), "*Create Diary*");
  EXPECT_EQ(ListItem(2).substr(0, 12), "Alpha.CAT   ");
  EXPECT_EQ(ListItem(3).substr(0, 12), "mid.Cat     ");
  EXPECT_EQ(ListItem(4).substr(0, 21), "verylongdiaryname.cat");
  EXPECT_EQ(ListItem(5).substr(0, 12), "work.cat    ");
  EXPECT_EQ(ListItem(6), longName.substr(0, 43) + "...");
  EXPECT_EQ(session->program.diaryCount, 6);
}

TEST_F(SelectDiaryTest, AShortenedNameOpensTheRealFile) {
  const std::string name = std::string(50, 'y') + ".cat";
  WriteDiary(name, {{"03/04/93", "pw", "the long one"}});
  OpenDiary(1, "pw");
  Command('E', 'I');  // Diary Info shows the description of the file opened
  RunResult result = Run();
  EXPECT_EQ(result.status, kExitScriptEnded);
  EXPECT_EQ(At(11, 9, 25), "Description: the long one");
}

// The diary list is up once the opening animations' pauses have passed, however long each of
// their frames takes to draw (up to a pause's length): the drawing comes out of the pauses.
TEST_F(SelectDiaryTest, StartUpTakesTheAnimationsPausesAndNoMore) {
  WriteDiary("work.cat", Diary("pw", 0));
  Run();
  const int64_t pauses = backend.nowMs;
  EXPECT_GT(pauses, 20);
  for (int presentMs : {1, 0}) {
    NewScript();
    backend.SetClock(WallClock{1993, 12, 21, 2, 10, 30, 0});
    backend.presentMs = presentMs;
    EXPECT_EQ(Run().status, kExitScriptEnded);
    // The list's own frame, drawn after the last pause, is the one that adds its time.
    EXPECT_EQ(backend.nowMs, pauses + presentMs) << presentMs << " ms a frame";
  }
  EXPECT_TRUE(Seen("SELECT DIARY"));
}

TEST_F(SelectDiaryTest, AtMostNineteenDiariesAreListed) {
  for (int i = 0; i < 21; ++i) WriteDiary("d" + std::to_string(10 + i) + ".cat", Diary("", 0));
  Run();
  EXPECT_EQ(session->program.diaryCount, 20);
  EXPECT_EQ(ListItem(20).substr(0, 12), "d28.cat     ");
}

TEST_F(SelectDiaryTest, PasswordChecks) {
  struct Case {
    const char* stored;
    std::vector<std::string> typed;
    int status;  // 0 after Exit when the diary opened; 1 after three wrong answers
  };
  const Case cases[] = {
      {"secret", {"secret"}, 0},
      {"", {""}, 0},
      {"two words", {"twowords"}, 0},
      {"pw", {"a", "b", "pw"}, 0},
      {"two words", {"two words", "two", "words"}, 1},
      {"Secret", {"secret", "SECRET", "sEcret"}, 1},
      {"", {"x", "y", "z"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    NewScript();
    WriteDiary("work.cat", Diary(c.stored, 1));
    backend.Key(key::kDown);
    backend.Key(key::kEnter);
    for (const std::string& answer : c.typed) Answer(answer);
    if (c.status == 0) Exit();
    RunResult result = Run();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(ScreenCols(), c.status == 0 ? 40 : 80);  // the credits only after Exit
    EXPECT_FALSE(session->diary.IsOpen());
  }
}

TEST_F(SelectDiaryTest, PasswordPromptShowsTheListedNameAndHidesTheTyping) {
  WriteDiary("work.cat", Diary("pw", 0));
  backend.Key(key::kDown);
  backend.Key(key::kEnter);
  backend.Text("abc");
  Run();
  EXPECT_EQ(At(10, 9, 33), "Enter password for work.cat    : ");
  for (int col = 42; col < 45; ++col) EXPECT_EQ(AttrAt(0, 10, col), 0) << col;
  EXPECT_EQ(At(10, 42, 3), "abc");
}

TEST_F(SelectDiaryTest, EscapeOrUpOnCreateEndsAtOnce) {
  for (int k : {key::kEscape, key::kUp}) {
    NewScript();
    backend.Key(k);
    RunResult result = Run();
    EXPECT_EQ(result.status, 0) << k;
    EXPECT_EQ(ScreenCols(), 80) << k;
    EXPECT_FALSE(Seen("Thank You"));
  }
}

TEST_F(SelectDiaryTest, RightOpensTheHighlightedDiary) {
  WriteDiary("work.cat", Diary("pw", 0));
  backend.Key(key::kDown);
  backend.Key(key::kRight);
  backend.Text("pw");
  Run();
  EXPECT_TRUE(SeenAt(10, 9, "Enter password for work.cat"));
}

TEST_F(SelectDiaryTest, AFileShorterThanARecordIsRefusedAndLeftAsItWas) {
  std::ofstream("empty.cat").close();
  std::ofstream("short.cat") << std::string(100, 'z');
  for (int listed : {1, 2}) {
    NewScript();
    OpenDiary(listed, "");
    backend.Key(key::kEscape);
    RunResult result = Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Seen("Diary file is damaged or empty"));
    EXPECT_FALSE(Seen("Enter password for"));
  }
  EXPECT_EQ(FileBytes("empty.cat"), "");
  EXPECT_EQ(FileBytes("short.cat"), std::string(100, 'z'));
}

// A save killed in the middle of a new entry leaves a partial record and its marker: the
// diary is cut back to its whole records only once its password is given, and the next entry
// takes the record the killed one would have had. A marker anyone could have written is
// named after the run and changes nothing.
TEST_F(SelectDiaryTest, AKilledSaveIsCutBackOnlyOnceThePasswordIsGiven) {
  WriteDiary("work.cat", Diary("pw", 2));
  const std::string whole = FileBytes("work.cat");
  // The marker of an entry of 'k's, 1500 of whose bytes reached the diary.
  auto leaveMarker = [] {
    const std::string at = support::LeaveMarker("work.cat", std::string(2650, 'k'));
    return at.substr(at.rfind('/') + 1);
  };
  const std::string own = leaveMarker(), planted = leaveMarker();
  chmod(planted.c_str(), 0644);
  std::ofstream("work.cat", std::ios::binary | std::ios::app) << std::string(1500, 'k');
  const std::string killed = FileBytes("work.cat");

  OpenDiary(1, "a");
  Answer("b");
  Answer("c");
  EXPECT_EQ(Run().status, 1);
  EXPECT_TRUE(FileBytes("work.cat") == killed);
  EXPECT_TRUE(std::filesystem::exists(own));

  NewScript();
  OpenDiary(1, "pw");
  NewEntry("after", "the next entry");
  Command('F', 'S');
  Exit();
  RunResult result = Run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.message, "penwick: ignored " + planted + ": not written by this diary's owner");
  EXPECT_TRUE(FileBytes("work.cat").substr(0, whole.size()) == whole);
  std::vector<Rec> records = Diary("pw", 2);
  records.push_back({"12/21/93", "after", "the next entry"});
  EXPECT_EQ(ReadDiary("work.cat"), records);
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_TRUE(std::filesystem::exists(planted));
}

TEST_F(SelectDiaryTest, ADiaryHeldByAnotherProgramIsRefused) {
  WriteDiary("work.cat", Diary("pw", 1));
  int other = open("work.cat", O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  backend.Key(key::kDown);
  backend.Key(key::kEnter);
  backend.Key(key::kEscape);  // dismisses the notice
  backend.Key(key::kEscape);  // leaves the list
  RunResult result = Run();
  close(other);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(SeenAt(10, 9, "Diary is in use"));
  EXPECT_FALSE(Seen("Enter password for"));
  EXPECT_EQ(ReadDiary("work.cat"), Diary("pw", 1));
}

TEST_F(SelectDiaryTest, CtrlCAtThePasswordEndsWithBreakAndClosesTheDiary) {
  WriteDiary("work.cat", Diary("pw", 0));
  backend.Key(key::kDown);
  backend.Key(key::kEnter);
  backend.Key(key::kCtrlC);
  RunResult result = Run();
  EXPECT_EQ(result.status, kExitBreak);
  EXPECT_EQ(result.message, "*Break*");
  EXPECT_FALSE(session->diary.IsOpen());
}

TEST_F(SelectDiaryTest, ABadScramblingKeyEndsBeforeTheScreenIsTouched) {
  setenv("PENWICK_KEY", "abc", 1);
  RunResult result = Run();
  unsetenv("PENWICK_KEY");
  EXPECT_EQ(result.status, kExitBadSetting);
  EXPECT_NE(result.message.find("PENWICK_KEY"), std::string::npos);
  EXPECT_EQ(backend.presents, 0);
}

}  // namespace
}  // namespace penwick::apptest
