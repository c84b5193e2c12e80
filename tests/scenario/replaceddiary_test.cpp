// A diary replaced while it is open (what git, file-sync tools and restores do): the next
// command, or a write already under way, writes nothing into the other file, says so, and
// opens the diary again by name (the password asked again when the header changed), the entry
// in memory kept as after Active Diary; a diary that is gone leads back to the diary list.
#include <cstdio>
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
