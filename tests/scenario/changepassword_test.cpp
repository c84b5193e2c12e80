// --change-password on scrambled and sealed diaries: the new password in place of the old with
// the entries, mode and owner kept, the refusals that change nothing, and failed file calls
// that leave a diary opening with exactly one of the two passwords.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/sealcommand.h"
#include "host/files.h"
#include "sealedfixture.h"
#include "support/diarycalls.h"

namespace penwick::apptest {
namespace {

// The three answers as --password-fd gives them.
class Answers {
 public:
  explicit Answers(const std::string& lines) {
    EXPECT_EQ(pipe(fds_), 0);
    EXPECT_EQ(write(fds_[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fds_[1]);
  }
  ~Answers() { close(fds_[0]); }
  PasswordSource Source() const { return PasswordSource{fds_[0]}; }
  // What the command left unread.
  std::string Rest() {
    std::string rest;
    char c;
    while (read(fds_[0], &c, 1) == 1) rest += c;
    return rest;
  }

 private:
  int fds_[2];
};

class ChangePasswordTest : public AppTest {
 protected:
  CommandResult Change(const std::string& old, const std::string& fresh, const std::string& again) {
    Answers answers(old + "\n" + fresh + "\n" + again + "\n");
    return ChangePasswordCommand("work.cat", answers.Source(), kKey, kSmallSealCost);
  }
};

std::vector<Rec> WithPassword(std::vector<Rec> records, const std::string& password) {
  records[0].heading = password;
  return records;
}

TEST_F(ChangePasswordTest, AScrambledDiaryGetsTheNewPasswordInItsHeader) {
  for (const std::string fresh : {"new", ""}) {  // none at all is a password too, as at Create Diary
    SCOPED_TRACE(fresh);
    WriteDiary("work.cat", Diary("pw", 3));
    ASSERT_EQ(chmod("work.cat", 0640), 0);
    CommandResult result = Change("pw", fresh, fresh);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "penwick: the password of work.cat is changed\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadDiary("work.cat"), WithPassword(Diary("pw", 3), fresh));
    struct stat info;
    ASSERT_EQ(stat("work.cat", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
  }
}

TEST_F(ChangePasswordTest, ASealedDiaryIsSealedAnewUnderTheNewPasswordWithItsId) {
  WriteSealedDiary("work.cat", "pw", Diary("pw", 3));
  ASSERT_EQ(chmod("work.cat", 0640), 0);
  ASSERT_EQ(chown("work.cat", 65534, 65534), 0);
  const std::string before = FileBytes("work.cat");
  CommandResult result = Change("pw", "new", "new");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string after = FileBytes("work.cat");
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(ReadSealedDiary("work.cat", "new"), WithPassword(Diary("pw", 3), "new"));
  SealedKey key;
  std::string plain(kPlainRecordSize, '\0');
  EXPECT_EQ(support::OpenedHeader(after.data(), after.size(), kSmallSealCost, "pw", key, plain.data()),
            SealStatus::WrongPassword);
  EXPECT_EQ(after.substr(40, 16), before.substr(40, 16));  // the diary id
  EXPECT_NE(after.substr(24, 16), before.substr(24, 16));  // the salt
  struct stat info;
  ASSERT_EQ(stat("work.cat", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
  // Unsealed, it is the scrambled diary that opens with the new password.
  Answers answer("new\n");
  ASSERT_EQ(SealDiaryCommand(SealMode::Unseal, "work.cat", answer.Source(), kKey, kSmallSealCost).status, 0);
  EXPECT_EQ(ReadDiary("work.cat"), WithPassword(Diary("pw", 3), "new"));
}

TEST_F(ChangePasswordTest, RefusalsChangeNothing) {
  auto scrambled = [] { WriteDiary("work.cat", Diary("pw", 2)); };
  auto sealedDiary = [] { WriteSealedDiary("work.cat", "pw", Diary("pw", 2)); };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string lines;
    int status;
    std::string message;
    std::string unread;
  };
  // clang-format off
  const Case cases[] = {
      {"a wrong old password", scrambled, "pW\nnew\nnew\n", 1, "penwick: wrong password for work.cat\n", "new\nnew\n"},
      {"a wrong old password, sealed", sealedDiary, "p\nnew\nnew\n", 1, "penwick: wrong password for work.cat\n",
       "new\nnew\n"},
      {"new passwords that differ", scrambled, "pw\nnew\nnwe\n", 2, "penwick: passwords do not match\n", ""},
      {"new passwords that differ, sealed", sealedDiary, "pw\nnew\nnew \n", 2, "penwick: passwords do not match\n", ""},
      // Refused before it is asked again: the second line stays unread.
      {"a blank in the new password", scrambled, "pw\nne w\nne w\n", 2,
       "penwick: a password may not hold blanks or more than 20 characters\n", "ne w\n"},
      {"21 characters", sealedDiary, "pw\n" + std::string(21, 'x') + "\n" + std::string(21, 'x') + "\n", 2,
       "penwick: a password may not hold blanks or more than 20 characters\n", std::string(21, 'x') + "\n"},
      {"no new password for a sealed diary", sealedDiary, "pw\n\n\n", 2, "penwick: a sealed diary needs a password\n", ""},
      {"the answers cut short: the end reads as an empty line", scrambled, "pw\nnew\n", 2,
       "penwick: passwords do not match\n", ""},
      {"no diary", [] {}, "pw\nnew\nnew\n", 1, "penwick: work.cat: No such file or directory\n", "pw\nnew\nnew\n"},
      {"a damaged entry",
       [] {
         WriteSealedDiary("work.cat", "pw", Diary("pw", 3));
         // A flipped bit: a byte put over it would leave one in 256 diaries whole.
         std::string bytes = FileBytes("work.cat");
         bytes[2 * kSealedRecordSize + 40] ^= 0x01;
         std::ofstream("work.cat", std::ios::binary | std::ios::trunc) << bytes;
       },
       "pw\nnew\nnew\n", 1, "penwick: work.cat has a damaged entry (number 2); delete it before changing the password\n", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("work.cat");
    c.make();
    const std::string before = FileBytes("work.cat");
    Answers answers(c.lines);
    CommandResult result = ChangePasswordCommand("work.cat", answers.Source(), kKey, kSmallSealCost);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(answers.Rest(), c.unread);
    EXPECT_TRUE(FileBytes("work.cat") == before);
    EXPECT_LE(Files().size(), 1u);  // no scratch file left
  }
}

TEST_F(ChangePasswordTest, ADiaryOpenElsewhereIsNotTouched) {
  WriteDiary("work.cat", Diary("pw", 1));
  const std::string before = FileBytes("work.cat");
  int held = open("work.cat", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // as the program holds an open diary
  CommandResult result = Change("pw", "new", "new");
  close(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "penwick: work.cat: Diary is in use\n");
  EXPECT_TRUE(FileBytes("work.cat") == before);
}

// Each file call failing in turn: the command ends with the failure's report, and the diary is
// as it was or wholly changed, opening with exactly one of the two passwords, its entries whole.
TEST_F(ChangePasswordTest, EveryFailedFileCallLeavesOneOfTheTwoPasswords) {
  const FileCall calls[] = {FileCall::Open,     FileCall::Lock,   FileCall::Stat,
                            FileCall::Read,     FileCall::Write,  FileCall::Sync,
                            FileCall::Truncate, FileCall::Rename, FileCall::Temp};
  for (bool sealed : {false, true}) {
    auto make = [sealed] {
      std::filesystem::remove("work.cat");
      FixedSealRandomForTest fixed;
      if (sealed)
        WriteSealedDiary("work.cat", "pw", Diary("pw", 420));  // more than one block of records
      else
        WriteDiary("work.cat", Diary("pw", 420));
    };
    make();
    const std::string before = FileBytes("work.cat");
    std::string after;
    {
      FixedSealRandomForTest fixed(100);  // the same sealed bytes on every run
      ASSERT_EQ(Change("pw", "new", "new").status, 0);
      after = FileBytes("work.cat");
    }
    int failures = 0;
    for (FileCall call : calls) {
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << (sealed ? "sealed" : "scrambled") << ", call "
                                        << static_cast<int>(call) << " #" << nth);
        make();
        CommandResult result;
        {
          FixedSealRandomForTest fixed(100);
          FileFaultForTest fault(call, nth, EIO);
          result = Change("pw", "new", "new");
        }
        if (result.status == 0) break;  // this call happens fewer than nth times
        ++failures;
        EXPECT_EQ(result.status, 1);
        const std::string now = FileBytes("work.cat");
        EXPECT_TRUE(now == before || now == after);
        // The fatal report; or, when only the folder's flush after the rename failed, the
        // diary is changed and says so.
        const bool reported =
            result.err.find("Device I/O error in module PENWICK1 at address ") != std::string::npos;
        const bool flushed =
            result.err ==
            "penwick: work.cat: changed, but the folder could not be flushed: Device I/O error\n";
        EXPECT_TRUE(reported || (flushed && now == after)) << result.err;
        ASSERT_LT(nth, 50);
      }
    }
    EXPECT_GT(failures, 5);
  }
}

}  // namespace
}  // namespace penwick::apptest
