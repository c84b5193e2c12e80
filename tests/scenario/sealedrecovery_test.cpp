// The unsaved entry of a run that opened a sealed diary, kept on an abnormal end: sealed, as a
// new entry of the open sealed diary or as a one-entry sealed diary of its own, and never as a
// plain file.
#include "app/sealedrecovery.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "app/commands.h"
#include "app/recovery.h"
#include "diary/opening.h"
#include "host/files.h"
#include "sealedfixture.h"
#include "support/diarycalls.h"

namespace penwick::apptest {
namespace {

class SealedRecoveryTest : public AppTest {
 protected:
  void OpenSealed(Session& s) {
    WriteSealedDiary("work.cat", "pw", Diary("pw", 2));
    s.diary.UseCodec(s.sealing);
    ASSERT_TRUE(support::Opened(s.diary, "work.cat"));
    std::string header;
    ASSERT_TRUE(support::Ok(StoredHeader(s.diary, s.sealing, header)));
    ASSERT_EQ(support::Unlocked(s.sealing, header.data(), header.size(), "pw", s.recordBuffer),
              SealStatus::Ok);
    // As the password window keeps it.
    support::Ok(s.sealedOrigin.key.CopyFrom(s.sealing.Key()));
    support::Ok(s.sealedOrigin.header.Assign(header));
    s.program.diaryFileName = "work.cat";
  }
  // The one file penwick-unsaved-*.cat in dir: its path, or "".
  static std::string KeptDiary(const std::string& dir = ".") {
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename();
      if (name.rfind("penwick-unsaved-", 0) == 0) {
        EXPECT_TRUE(found.empty()) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".cat") << name;
        found = std::filesystem::absolute(e.path()).lexically_normal().string();
      }
    }
    return found;
  }
  // A kept one-entry diary: opens with the diary's password, holds the diary's header and the
  // text alone, mode 0600, nothing in the clear.
  static void ExpectKeptDiary(const std::string& path, const std::string& text) {
    ASSERT_FALSE(path.empty());
    const std::vector<Rec> kept = ReadSealedDiary(path, "pw");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], Diary("pw", 0)[0]);
    EXPECT_EQ(kept[1].heading, "(recovered)");
    EXPECT_EQ(kept[1].text, text);
    EXPECT_EQ(FileBytes(path).find(text), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  SealedRecoveryTest() { smallSealLimits = true; }
};

TEST_F(SealedRecoveryTest, TheTextBecomesASealedEntryOfTheOpenDiary) {
  Session s(backend, RunSettings());
  OpenSealed(s);
  s.entry.entryDate = "12/24/93";
  EXPECT_EQ(KeepInSealedDiary(s, "words never saved"),
            "Unsaved entry kept in work.cat as entry 3, headed (recovered)");
  s.CloseDiary();
  std::vector<Rec> expected = Diary("pw", 2);
  expected.push_back({"12/24/93", "(recovered)", "words never saved"});
  EXPECT_EQ(ReadSealedDiary("work.cat", "pw"), expected);
  EXPECT_EQ(FileBytes("work.cat").find("never saved"), std::string::npos);
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
}

// The end of a run on a sealed diary: the recovery goes into the diary, and no plain file is made.
TEST_F(SealedRecoveryTest, AnAbnormalEndKeepsTheEntryInTheSealedDiary) {
  Session s(backend, RunSettings());
  OpenSealed(s);
  s.entry.entryText = "typed and never saved";
  EXPECT_EQ(KeepUnsavedEntry(s), "Unsaved entry kept in work.cat as entry 3, headed (recovered)");
  s.CloseDiary();
  const std::vector<Rec> now = ReadSealedDiary("work.cat", "pw");
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[3].heading, "(recovered)");
  EXPECT_EQ(now[3].text, "typed and never saved");
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
}

TEST_F(SealedRecoveryTest, WithoutASealedDiarysTextNothingIsSealed) {
  Session s(backend, RunSettings());  // no sealed diary in this run: the plain recovery file's case
  EXPECT_EQ(KeepInSealedDiary(s, "text"), std::nullopt);
}

// The diary was left (Active Diary): its kept key and header make a one-entry diary of the text.
TEST_F(SealedRecoveryTest, AfterTheDiaryClosedTheTextBecomesADiaryOfItsOwn) {
  Session s(backend, RunSettings());
  OpenSealed(s);
  s.CloseDiary();
  const std::string before = FileBytes("work.cat");
  std::optional<std::string> told = KeepInSealedDiary(s, "text never saved");
  const std::string path = KeptDiary();
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told, "Unsaved entry kept in " + path + ", a sealed diary that opens with the diary's password");
  EXPECT_EQ(path[0], '/');
  ExpectKeptDiary(path, "text never saved");
  EXPECT_TRUE(FileBytes("work.cat") == before);
}

TEST_F(SealedRecoveryTest, AFailedWriteIntoTheDiaryKeepsTheTextInADiaryOfItsOwn) {
  Session s(backend, RunSettings());
  OpenSealed(s);
  const std::string before = FileBytes("work.cat");
  std::optional<std::string> told;
  {
    FileFaultForTest fault(FileCall::Write, 1, ENOSPC);
    told = KeepInSealedDiary(s, "text");
  }
  EXPECT_TRUE(FileBytes("work.cat") == before);
  const std::string path = KeptDiary();
  EXPECT_EQ(told, "Unsaved entry kept in " + path + ", a sealed diary that opens with the diary's password");
  ExpectKeptDiary(path, "text");
}

// Another program put another file in the diary's place: nothing goes into that file.
TEST_F(SealedRecoveryTest, AReplacedDiaryIsNotWrittenInto) {
  Session s(backend, RunSettings());
  OpenSealed(s);
  WriteSealedDiary("other.cat", "pw", Diary("pw", 1));
  ASSERT_EQ(rename("other.cat", "work.cat"), 0);
  const std::string replacement = FileBytes("work.cat");
  std::optional<std::string> told = KeepInSealedDiary(s, "text");
  EXPECT_TRUE(FileBytes("work.cat") == replacement);
  ExpectKeptDiary(KeptDiary(), "text");
  EXPECT_NE(told->find(", a sealed diary that opens with the diary's password"), std::string::npos);
}

TEST_F(SealedRecoveryTest, WhereTheDiarysFolderFailsHomeTakesIt) {
  Session s(backend, RunSettings());
  OpenSealed(s);
  s.CloseDiary();
  std::filesystem::create_directory("home");
  s.settings.home = (std::filesystem::current_path() / "home").string();
  std::optional<std::string> told;
  {
    // The kept file's opening beside the diary fails; the one in $HOME does not.
    FileFaultForTest fault(FileCall::Open, 1, EACCES);
    told = KeepInSealedDiary(s, "text");
  }
  EXPECT_EQ(KeptDiary(), "");
  const std::string path = KeptDiary("home");
  EXPECT_EQ(told, "Unsaved entry kept in " + path + ", a sealed diary that opens with the diary's password");
  ExpectKeptDiary(path, "text");
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// Exit and Escape keep an entry of a sealed diary as an abnormal end does: Exit while the diary
// is open, as its entry headed (recovered); Escape in the diary list after Active Diary, as a
// one-entry sealed diary. Nothing in the clear.
TEST_F(SealedRecoveryTest, ExitAndEscapeKeepASealedDiarysEntrySealed) {
  WriteSealedDiary("work.cat", "pw", Diary("pw", 2));
  OpenDiary(1, "pw");
  NewEntry("h", "typed and never saved");
  Exit();
  RunResult result = Run();
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.message, "Unsaved entry kept in work.cat as entry 3, headed (recovered)");
  const std::vector<Rec> now = ReadSealedDiary("work.cat", "pw");
  ASSERT_EQ(now.size(), 4u);
  EXPECT_EQ(now[3].heading, "(recovered)");
  EXPECT_EQ(now[3].text, "typed and never saved");
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});

  NewScript();
  backend.SetClock(WallClock{1993, 12, 21, 2, 10, 30, 0});
  WriteSealedDiary("work.cat", "pw", Diary("pw", 2));
  OpenDiary(1, "pw");
  NewEntry("h", "carried and never saved");
  Command('E', 'A');
  backend.Key(key::kEscape);
  result = Run();
  EXPECT_EQ(result.status, kExitOk);
  const std::string path = KeptDiary();
  EXPECT_EQ(result.message,
            "Unsaved entry kept in " + path + ", a sealed diary that opens with the diary's password");
  ExpectKeptDiary(path, "carried and never saved");
}

}  // namespace
}  // namespace penwick::apptest
