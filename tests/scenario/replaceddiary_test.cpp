// A diary replaced while it is open (what git, file-sync tools and restores do): the next
// command, or a write already under way, writes nothing into the other file, says so, and
// opens the diary again by name (the password asked again when the header changed), the entry
// in memory kept as after Active Diary; a diary that is gone leads back to the diary list.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "sealedfixture.h"

namespace penwick::apptest {
namespace {

class ReplacedDiaryTest : public AppTest {
 protected:
  // Runs what when the program reads the last key scripted so far, before it acts on it.
  void WhenReached(std::function<void()> what) {
    const size_t at = backend.KeysLeft();
    backend.onKeyRead = [this, at, what, read = size_t{0}](int16_t) mutable {
      if (++read == at) what();
    };
  }
  // Another diary, as a restore from a backup would bring it: another description, so another
  // header, and three entries of its own.
  static std::vector<Rec> Restored() {
    std::vector<Rec> records = {{"01/02/93", "pw", "the restored diary"}};
    for (int k = 1; k <= 3; ++k)
      records.push_back({"11/0" + std::to_string(k) + "/93", "restored " + std::to_string(k),
                         "old text " + std::to_string(k)});
    return records;
  }
  void TypeEntry() {
    WriteDiary("work.cat", Diary("pw", 1));
    OpenDiary(1, "pw");
    NewEntry("kept", "typed before the restore");
  }
  const std::string notice = "The diary file was replaced by another program";
};

// mv over the open diary: Save writes nothing into it, the diary opens again (another header:
// the password again), and the Save then goes on and appends the entry, asking date and
// heading but not whether to overwrite.
TEST_F(ReplacedDiaryTest, MovedOverTheNextSaveReopensThenAppends) {
  TypeEntry();
  WhenReached([] {
    WriteDiary("restore.cat", Restored());
    ASSERT_EQ(std::rename("restore.cat", "work.cat"), 0);
  });
  Command('F', 'S');
  backend.Key(key::kEnter);  // the notice
  Answer("pw");              // the password window again
  // The Save goes on in the diary now there.
  backend.Keys({key::kEnter, key::kEnter});  // date and heading; no overwrite question
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(Seen(notice));
  EXPECT_FALSE(Seen("Overwrite current entry"));
  std::vector<Rec> expected = Restored();
  expected.push_back({"12/21/93", "kept", "typed before the restore"});
  EXPECT_EQ(ReadDiary("work.cat"), expected);
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
}

// cp over the open diary keeps its inode; its size tells. The header is the same, so no password
// is asked, and Delete then goes on with the entries now in the file.
TEST_F(ReplacedDiaryTest, CopiedOverTheSameHeaderReopensWithoutThePassword) {
  WriteDiary("work.cat", Diary("pw", 1));
  OpenDiary(1, "pw");
  std::vector<Rec> copied = Diary("pw", 4);
  WhenReached([&] { WriteDiary("work.cat", copied); });  // in place: the same inode
  Command('E', 'D');
  backend.Key(key::kEnter);  // the notice; Delete goes on with the copy's list
  backend.Key(key::kEnter);  // the newest entry of the copy
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(Seen(notice));
  const int shown = FrameShowing(0, 10, 9, notice);
  ASSERT_GE(shown, 0);
  EXPECT_EQ(FrameShowing(shown, 10, 9, "Enter password"), -1);
  copied.pop_back();
  EXPECT_EQ(ReadDiary("work.cat"), copied);
}

// Replaced while the save form was open: the write does not happen; the form's answers are
// asked again by the next Save.
TEST_F(ReplacedDiaryTest, ReplacedDuringTheSaveFormNothingIsWritten) {
  WriteDiary("work.cat", Diary("pw", 2));
  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Key(key::kEnter);
  backend.Text("More ");
  backend.Key(key::kEscape);
  Command('F', 'S');
  backend.Keys({key::kEnter, key::kEnter});
  backend.Text("Y");
  WhenReached([] {
    WriteDiary("new.cat", Restored());
    ASSERT_EQ(std::rename("new.cat", "work.cat"), 0);
  });
  backend.Key(key::kEnter);  // overwrite: yes
  backend.Key(key::kEnter);  // the notice
  Answer("pw");
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(Seen(notice));
  EXPECT_EQ(ReadDiary("work.cat"), Restored());
}

// A diary that is gone: the notice, then the diary list, the entry carried to another diary.
TEST_F(ReplacedDiaryTest, AGoneDiaryLeadsToTheListWithTheEntry) {
  WriteDiary("zother.cat", Diary("op", 0));
  TypeEntry();
  WhenReached([] { ASSERT_EQ(std::remove("work.cat"), 0); });
  Command('F', 'S');
  backend.Key(key::kEnter);  // the notice
  OpenDiary(1, "op");        // zother.cat, now the only diary
  Command('F', 'S');
  backend.Keys({key::kEnter, key::kEnter});
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(Seen(notice));
  EXPECT_EQ(ReadDiary("zother.cat"),
            (std::vector<Rec>{Diary("op", 0)[0], {"12/21/93", "kept", "typed before the restore"}}));
  EXPECT_EQ(Files(), std::vector<std::string>{"zother.cat"});
}

// Writes records over the file in place (cp over it keeps the inode) and gives it back the times
// it had (touch -r, rsync --inplace -t, a restore that keeps times, a 2-second file system).
void CopyOverKeepingTimes(const std::string& name, const std::vector<Rec>& records) {
  struct stat before;
  ASSERT_EQ(stat(name.c_str(), &before), 0);
  WriteDiary(name, records);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

// What another program may do to the file without making it another diary: change only its
// times (a touch), or put a new file with the same bytes in its place (a sync tool rewriting
// it). Nothing is told, the command chosen runs, and a Save lands in the file now there.
TEST_F(ReplacedDiaryTest, ATouchOrTheSameBytesIsTheSameDiary) {
  struct Case {
    const char* what;
    void (*change)();
  } cases[] = {
      {
          "a touch",
          [] {
            const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, "work.cat", later, 0), 0);
          },
      },
      {"a new file with the same bytes",
       [] {
         std::filesystem::copy_file("work.cat", "new.cat");
         ASSERT_EQ(std::rename("new.cat", "work.cat"), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewScript();
    WriteDiary("work.cat", Diary("pw", 2));
    OpenDiary(1, "pw");
    Command('F', 'O');
    WhenReached(c.change);
    backend.Key(key::kEnter);  // the newest entry, from the list that comes
    backend.Text("more ");
    backend.Key(key::kEscape);
    Command('F', 'S');
    backend.Keys({key::kEnter, key::kEnter});
    Answer("Y");
    Exit();
    ASSERT_EQ(Run().status, 0);
    EXPECT_FALSE(Seen(notice));
    EXPECT_TRUE(Seen("Select Entry"));
    std::vector<Rec> expected = Diary("pw", 2);
    expected[2].text = "more " + expected[2].text;
    EXPECT_EQ(ReadDiary("work.cat"), expected);
  }
}

// After a real replacement's notice (and the password, asked again for another header), the
// command chosen goes on in the diary now there: File > Open's list, the lock screen.
TEST_F(ReplacedDiaryTest, TheChosenCommandGoesOnInTheDiaryNowThere) {
  struct Case {
    const char* what;
    char title, item;  // the command; Blank has no item
    void (*then)(ReplacedDiaryTest& t);
    const char* seen;
  } cases[] = {
      {"File > Open", 'F', 'O',
       [](ReplacedDiaryTest& t) {
         t.backend.Key(key::kEnter);  // the newest entry of the restored diary
         t.backend.Key(key::kEscape);
       },
       "old text 3"},
      {"the lock screen", 'H', 0,
       [](ReplacedDiaryTest& t) {
         t.Answer("wrong");
         t.Answer("pw");
       },
       "Incorrect password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewScript();
    WriteDiary("work.cat", Diary("pw", 1));
    OpenDiary(1, "pw");
    if (c.item != 0) {
      Command(c.title, c.item);
    } else {
      backend.Text(std::string(1, c.title));
      backend.Key(key::kEnter);
    }
    WhenReached([] {
      WriteDiary("restore.cat", Restored());
      ASSERT_EQ(std::rename("restore.cat", "work.cat"), 0);
    });
    backend.Key(key::kEnter);  // the notice
    Answer("pw");              // the password again: another header
    c.then(*this);
    Exit();
    ASSERT_EQ(Run().status, 0);
    EXPECT_TRUE(Seen(notice));
    EXPECT_TRUE(Seen(c.seen));
    EXPECT_EQ(ReadDiary("work.cat"), Restored());
  }
}

// A copy over the file with its length, header and times (another entry where entry 3 was)
// while entry 3 is open: Save with Y writes nothing over the other entry, tells of a replaced
// diary, and the next Save appends.
TEST_F(ReplacedDiaryTest, ACopyWithTheSameSizeAndTimesIsToldBeforeTheOverwrite) {
  WriteDiary("work.cat", Diary("pw", 4));
  std::vector<Rec> copied = Diary("pw", 4);
  copied[3] = {"12/31/93", "heading 3 elsewhere", "the other machine's entry"};
  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Keys({key::kDown, key::kEnter});  // entry 3, record 4
  backend.Text("edited ");
  backend.Key(key::kEscape);
  Command('F', 'S');
  backend.Keys({key::kEnter, key::kEnter});
  backend.Text("Y");
  WhenReached([&] { CopyOverKeepingTimes("work.cat", copied); });
  backend.Key(key::kEnter);
  backend.Key(key::kEnter);  // the notice; no password: the same header
  Command('F', 'S');
  backend.Keys({key::kEnter, key::kEnter});  // date and heading; no overwrite question
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(Seen(notice));
  std::vector<Rec> expected = copied;
  expected.push_back({Diary("pw", 4)[3].date, "heading 3", "edited text of entry 3"});
  EXPECT_EQ(ReadDiary("work.cat"), expected);
}

// An entry saved, then a copy made before that save moved over the diary: the entry is in
// neither file, so it counts as unsaved and an end keeps it, whether or not a command told of
// the replacement first; a diary now there that holds its record (a sync tool's merge) keeps it
// saved.
TEST_F(ReplacedDiaryTest, AnEntrySavedIntoTheOldFileCountsAsUnsaved) {
  const Rec saved{"12/21/93", "saved", "saved before the restore"};
  struct Case {
    const char* what;
    bool holdsIt;  // the file put in place holds the saved record
    bool command;  // File > Open, which tells of the replacement, comes before Exit
  } cases[] = {
      {"a command first", false, true},
      {"Exit at once", false, false},
      {"the file now there holds the entry", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewScript();
    for (const std::string& name : Files()) std::filesystem::remove(name);
    std::vector<Rec> before = Diary("pw", 1);
    WriteDiary("work.cat", before);
    if (c.holdsIt) before.push_back(saved);
    before.push_back({"12/22/93", "elsewhere", "written on another machine"});
    WriteDiary("copy.cat", before);
    OpenDiary(2, "pw");
    NewEntry("saved", saved.text);
    Command('F', 'S');
    if (c.command) {
      Command('F', 'O');
      WhenReached([] { ASSERT_EQ(std::rename("copy.cat", "work.cat"), 0); });
      backend.Key(key::kEnter);   // the notice
      backend.Key(key::kEscape);  // the list of the diary now there
    } else {
      Command('F', 'E');
      WhenReached([] { ASSERT_EQ(std::rename("copy.cat", "work.cat"), 0); });
    }
    if (c.command) Exit();
    RunResult result = Run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadDiary("work.cat"), before);
    if (c.holdsIt) {
      EXPECT_EQ(result.message, "");
    } else {
      ASSERT_EQ(result.message.rfind("Unsaved entry kept in ", 0), 0u) << result.message;
      EXPECT_NE(FileBytes(result.message.substr(22)).find(saved.text), std::string::npos);
    }
  }
}

// Three wrong passwords for the diary now there end the program; the entry is kept as at any end.
TEST_F(ReplacedDiaryTest, ThreeWrongPasswordsAfterTheReplacementKeepTheEntry) {
  TypeEntry();
  WhenReached([] {
    WriteDiary("restore.cat", Restored());
    ASSERT_EQ(std::rename("restore.cat", "work.cat"), 0);
  });
  Command('E', 'S');
  backend.Key(key::kEnter);
  Answer("a");
  Answer("b");
  Answer("c");
  RunResult result = Run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.message.rfind("Unsaved entry kept in ", 0), 0u) << result.message;
  EXPECT_EQ(ReadDiary("work.cat"), Restored());
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

class ReplacedSealedDiaryTest : public ReplacedDiaryTest {
 protected:
  ReplacedSealedDiaryTest() { smallSealLimits = true; }
};

// A sealed diary copied over with the same header (a sync tool bringing one more entry): the key
// serves again without the password, and the entry in memory is saved, sealed, into the file now
// there.
TEST_F(ReplacedSealedDiaryTest, TheSameSealedHeaderKeepsTheKey) {
  WriteSealedDiary("work.cat", "pw", Diary("pw", 1));
  OpenDiary(1, "pw");
  NewEntry("kept", "typed before the sync");
  WhenReached([] {
    std::string bytes = FileBytes("work.cat");
    bytes += bytes.substr(kSealedRecordSize, kSealedRecordSize);  // entry 1 again, as entry 2
    std::ofstream("work.cat", std::ios::binary | std::ios::trunc) << bytes;
  });
  Command('F', 'S');
  backend.Key(key::kEnter);  // the notice; the Save goes on
  backend.Keys({key::kEnter, key::kEnter});
  Exit();
  ASSERT_EQ(Run().status, 0);
  const int shown = FrameShowing(0, 10, 9, notice);
  ASSERT_GE(shown, 0);
  EXPECT_EQ(FrameShowing(shown, 10, 9, "Enter password"), -1);
  std::vector<Rec> expected = Diary("pw", 1);
  expected.push_back(expected[1]);
  expected.push_back({"12/21/93", "kept", "typed before the sync"});
  EXPECT_EQ(ReadSealedDiary("work.cat", "pw"), expected);
}

}  // namespace
}  // namespace penwick::apptest
