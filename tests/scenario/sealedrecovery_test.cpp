// The unsaved entry of a run that opened a sealed diary, kept on an abnormal end: sealed, as a
// new entry of the open sealed diary, and never as a plain file.
#include "app/sealedrecovery.h"

#include <cerrno>

#include "app/commands.h"
#include "app/recovery.h"
#include "platform/files.h"
#include "sealedfixture.h"

namespace penwick::apptest {
namespace {

class SealedRecoveryTest : public AppTest {
 protected:
  void OpenSealed(Session& s) {
    WriteSealedDiary("work.cat", "pw", Diary("pw", 2));
    s.diary.UseCodec(s.sealing);
    ASSERT_TRUE(s.diary.Open("work.cat"));
    const std::string header = StoredHeader(s);
    ASSERT_EQ(s.sealing.Unlock(header.data(), header.size(), "pw", s.recordBuffer), SealStatus::Ok);
    s.program.sealedDiaryOpened = true;
  }
  SealLimitsForTest limits{kSmallSealLimits};
};

TEST_F(SealedRecoveryTest, TheTextBecomesASealedEntryOfTheOpenDiary) {
  Session s(backend);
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
  Session s(backend);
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

TEST_F(SealedRecoveryTest, WithoutAnOpenSealedDiaryNothingIsWritten) {
  {
    Session s(backend);  // no sealed diary in this run: the plain recovery file's case
    EXPECT_EQ(KeepInSealedDiary(s, "text"), std::nullopt);
  }
  Session s(backend);
  OpenSealed(s);
  s.CloseDiary();  // opened, then left: the text may still be that diary's
  const std::string before = FileBytes("work.cat");
  EXPECT_EQ(
      KeepInSealedDiary(s, "text"),
      "Unsaved entry could not be kept: it may hold a sealed diary's text, and no sealed diary is open");
  EXPECT_TRUE(FileBytes("work.cat") == before);
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
}

TEST_F(SealedRecoveryTest, AFailedWriteSaysSoAndLeavesTheDiaryWhole) {
  Session s(backend);
  OpenSealed(s);
  const std::string before = FileBytes("work.cat");
  std::optional<std::string> told;
  {
    FileFaultForTest fault(FileCall::Write, 1, ENOSPC);
    told = KeepInSealedDiary(s, "text");
  }
  EXPECT_EQ(told, "Unsaved entry could not be kept: Disk full");
  EXPECT_TRUE(FileBytes("work.cat") == before);
}

}  // namespace
}  // namespace penwick::apptest
