// The one way to open a diary: what its header says before any password, and the password
// checked or used to unlock it, on files as the program finds them.
#include "diary/opening.h"

#include <fstream>
#include <functional>

#include "sealedfixture.h"
#include "support/diarycalls.h"

namespace penwick::apptest {
namespace {

class OpeningTest : public SealedTest {
 protected:
  ScramblingCodec scrambling;
  SealingCodec sealing{kSmallSealCost};
  penwick::Diary file{scrambling};
};

void Truncate(const std::string& name, size_t size) {
  std::string bytes = FileBytes(name);
  bytes.resize(size);
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

void FlipByte(const std::string& name, size_t at) {
  std::string bytes = FileBytes(name);
  bytes[at] ^= 0x02;
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(OpeningTest, TheHeaderTellsTheKindAndTheCodecBeforeAnyPassword) {
  struct Case {
    const char* what;
    std::function<void()> make;
    DiaryHeader kind;
    bool sealed;
  };
  const Case cases[] = {
      {"scrambled", [] { WriteDiary("work.cat", Diary("pw", 2)); }, DiaryHeader::Scrambled, false},
      {"empty", [] { std::ofstream("work.cat"); }, DiaryHeader::Missing, false},
      {"shorter than a header", [] { std::ofstream("work.cat") << "short"; }, DiaryHeader::Missing, false},
      {"sealed", [] { WriteSealedDiary("work.cat", "pw", Diary("pw", 2)); }, DiaryHeader::Sealed, true},
      {"sealed in another version",
       [] {
         WriteSealedDiary("work.cat", "pw", Diary("pw", 0));
         FlipByte("work.cat", 8);
       },
       DiaryHeader::SealedUnknownVersion, true},
      // Cut short, a sealed header is damaged, never no header: nothing may write a scrambled
      // header over what may be the start of a sealed diary.
      {"sealed, cut short",
       [] {
         WriteSealedDiary("work.cat", "pw", Diary("pw", 0));
         Truncate("work.cat", 100);
       },
       DiaryHeader::SealedDamaged, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ASSERT_TRUE(support::Opened(file, "work.cat"));
    std::string header;
    DiaryHeader kind;
    ASSERT_TRUE(support::Ok(ExamineDiary(file, scrambling, sealing, header, kind)));
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(file.IsSealed(), c.sealed);
    // Record 1 as stored, read as long as a sealed header, blanks past the end of the file.
    std::string stored = FileBytes("work.cat");
    stored.resize(kSealedRecordSize, ' ');
    EXPECT_TRUE(header == stored);
    file.Close();
  }
}

TEST_F(OpeningTest, APasswordIsCheckedOnAScrambledDiaryAndUnlocksASealedOne) {
  struct Case {
    const char* what;
    bool sealed;
    const char* stored;
    const char* typed;
    SealStatus status;
  };
  const Case cases[] = {
      {"scrambled, right", false, "pw", "pw", SealStatus::Ok},
      {"scrambled, wrong case", false, "pw", "PW", SealStatus::WrongPassword},
      // The stored field's blanks are not part of the password.
      {"scrambled, stored with a blank", false, "p w", "pw", SealStatus::Ok},
      {"scrambled, typed with the blank", false, "p w", "p w", SealStatus::WrongPassword},
      {"sealed, right", true, "pw", "pw", SealStatus::Ok},
      {"sealed, wrong", true, "pw", "p", SealStatus::WrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sealed)
      WriteSealedDiary("work.cat", c.stored, Diary(c.stored, 1));
    else
      WriteDiary("work.cat", Diary(c.stored, 1));
    ASSERT_TRUE(support::Opened(file, "work.cat"));
    std::string header;
    DiaryHeader kind;
    ASSERT_TRUE(support::Ok(ExamineDiary(file, scrambling, sealing, header, kind)));
    RecordBuffer fields;
    SealStatus status;
    ASSERT_TRUE(support::Ok(UnlockDiary(file, sealing, header, c.typed, fields, status)));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(sealing.Unlocked(), c.sealed && c.status == SealStatus::Ok);
    if (c.status == SealStatus::Ok) {
      EXPECT_EQ(Trimmed(FieldText(fields, Field::Text)), "test diary");
    }
    sealing.Lock();
    file.Close();
  }
}

}  // namespace
}  // namespace penwick::apptest
