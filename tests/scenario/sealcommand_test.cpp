// --seal and --unseal on diary files: the checks before anything is written, the conversion in
// place with the diary's mode, owner and group, the way back byte for byte, and failures that
// leave the diary as it was.
#include "cli/sealcommand.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.h"
#include "sealedfixture.h"

namespace penwick::apptest {
namespace {

// A descriptor from which the password line can be read, as --password-fd gives it.
class PasswordPipe {
 public:
  explicit PasswordPipe(const std::string& line) {
    EXPECT_EQ(pipe(fds_), 0);
    EXPECT_EQ(write(fds_[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fds_[1]);
  }
  ~PasswordPipe() { close(fds_[0]); }
  PasswordSource Source() const { return PasswordSource{fds_[0]}; }
  // Whether the line is still unread: the command refused before it asked.
  bool Unread() {
    char c;
    return read(fds_[0], &c, 1) == 1;
  }

 private:
  int fds_[2];
};

class SealCommandTest : public AppTest {
 protected:
  CommandResult Seal(const std::string& file, const std::string& password, SealMode mode = SealMode::Seal) {
    PasswordPipe pipe(password + "\n");
    return SealDiaryCommand(mode, file, pipe.Source(), kKey, kSmallSealCost);
  }
};

TEST_F(SealCommandTest, SealsInPlaceAndUnsealsToTheSameBytes) {
  const std::vector<Rec> records = Diary("pass word", 3);  // a blank in the stored password
  WriteDiary("work.cat", records);
  const std::string original = FileBytes("work.cat");
  ASSERT_EQ(chmod("work.cat", 0640), 0);
  ASSERT_EQ(chown("work.cat", 65534, 65534), 0);  // another user's diary, sealed by root

  CommandResult sealed = Seal("work.cat", "password");
  EXPECT_EQ(sealed.status, 0);
  EXPECT_EQ(sealed.out, "penwick: work.cat is sealed\n");
  EXPECT_EQ(sealed.err, "");
  EXPECT_EQ(ReadSealedDiary("work.cat", "password"), records);
  EXPECT_EQ(FileBytes("work.cat").find("heading"), std::string::npos);
  struct stat info;
  ASSERT_EQ(stat("work.cat", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);

  CommandResult unsealed = Seal("work.cat", "password", SealMode::Unseal);
  EXPECT_EQ(unsealed.status, 0);
  EXPECT_EQ(unsealed.out, "penwick: work.cat is unsealed\n");
  EXPECT_TRUE(FileBytes("work.cat") == original);
  ASSERT_EQ(stat("work.cat", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
}

// The same three entries as the stored known-answer file, sealed by the command with the
// same fixed salt and nonces: the command writes exactly the documented format.
TEST_F(SealCommandTest, SealingTheKnownAnswerDiaryGivesTheStoredBytes) {
  WriteDiary("kat.cat", {{"12/21/93", "sesame", "Known-answer diary"},
                         {"12/22/93", "Beans", "Two rows by the fence."},
                         {"12/23/93", "Gate", "Mend the gate; order seed potatoes."},
                         {"12/24/93", "Compost", "Ask the neighbours about sharing the bin."}});
  FixedSealRandomForTest fixed;
  ASSERT_EQ(Seal("kat.cat", "sesame").status, 0);
  EXPECT_TRUE(FileBytes("kat.cat") == FileBytes(std::string(PENWICK_TEST_DATA_DIR) + "/sealed-three.cat"));
}

TEST_F(SealCommandTest, RefusalsLeaveTheDiaryAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> make;
    SealMode mode;
    std::string password;
    std::string message;
    bool asked;  // the password was read
  };
  auto scrambled = [] { WriteDiary("work.cat", Diary("pw", 2)); };
  auto sealedDiary = [] { WriteSealedDiary("work.cat", "pw", Diary("pw", 2)); };
  const Case cases[] = {
      {"wrong password", scrambled, SealMode::Seal, "pW", "penwick: wrong password for work.cat\n", true},
      {"typed with the stored blank", [] { WriteDiary("work.cat", Diary("p w", 1)); }, SealMode::Seal, "p w",
       "penwick: wrong password for work.cat\n", true},
      {"no password", [] { WriteDiary("work.cat", Diary("", 1)); }, SealMode::Seal, "",
       "penwick: work.cat has no password; a sealed diary needs one\n", false},
      {"already sealed", sealedDiary, SealMode::Seal, "pw", "penwick: work.cat is already sealed\n", false},
      {"not sealed", scrambled, SealMode::Unseal, "pw", "penwick: work.cat is not sealed\n", false},
      {"wrong password to unseal", sealedDiary, SealMode::Unseal, "p",
       "penwick: wrong password for work.cat\n", true},
      {"missing", [] {}, SealMode::Seal, "pw", "penwick: work.cat: No such file or directory\n", false},
      {"shorter than a record", [] { std::ofstream("work.cat") << "short"; }, SealMode::Seal, "pw",
       "penwick: work.cat is damaged or empty\n", false},
      {"a damaged entry",
       [] {
         WriteSealedDiary("work.cat", "pw", Diary("pw", 3));
         // A flipped bit: a byte put over it would leave one in 256 diaries whole.
         std::string bytes = FileBytes("work.cat");
         bytes[2 * kSealedRecordSize + 40] ^= 0x01;
         std::ofstream("work.cat", std::ios::binary | std::ios::trunc) << bytes;
       },
       SealMode::Unseal, "pw",
       "penwick: work.cat has a damaged entry (number 2); delete it before unsealing\n", true},
      {"a partial record",
       [] {
         WriteSealedDiary("work.cat", "pw", Diary("pw", 1));
         std::ofstream("work.cat", std::ios::app | std::ios::binary) << "tail";
       },
       SealMode::Unseal, "pw",
       "penwick: work.cat has a damaged entry (number 2); delete it before unsealing\n", true},
      {"another version",
       [] {
         WriteSealedDiary("work.cat", "pw", Diary("pw", 1));
         std::fstream f("work.cat", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(8);
         f.put('\x02');
       },
       SealMode::Unseal, "pw", "penwick: work.cat is sealed in a format this version cannot read\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("work.cat");
    c.make();
    const std::string before = FileBytes("work.cat");
    PasswordPipe pipe(c.password + "\n");
    CommandResult result = SealDiaryCommand(c.mode, "work.cat", pipe.Source(), kKey, kSmallSealCost);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(pipe.Unread(), !c.asked);
    EXPECT_TRUE(FileBytes("work.cat") == before);
    EXPECT_LE(Files().size(), 1u);  // no scratch file left
  }
}

TEST_F(SealCommandTest, ADiaryOpenElsewhereIsNotTouched) {
  WriteDiary("work.cat", Diary("pw", 1));
  const std::string before = FileBytes("work.cat");
  int held = open("work.cat", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // as the program holds an open diary
  CommandResult result = Seal("work.cat", "pw");
  close(held);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "penwick: work.cat: Diary is in use\n");
  EXPECT_TRUE(FileBytes("work.cat") == before);
}

TEST_F(SealCommandTest, ThroughALinkTheTargetIsSealedAndTheLinkStays) {
  std::filesystem::create_directory("real");
  WriteDiary("real/work.cat", Diary("pw", 2));
  std::filesystem::create_symlink("real/work.cat", "work.cat");
  ASSERT_EQ(Seal("work.cat", "pw").status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink("work.cat"));
  EXPECT_EQ(ReadSealedDiary("real/work.cat", "pw"), Diary("pw", 2));
  EXPECT_EQ(std::filesystem::directory_iterator("real")->path().filename(), "work.cat");
}

// Each file call of sealing and of unsealing failing in turn: the command ends with the
// failure's report, and the diary holds exactly what it held before, or (when only the sync of
// its directory failed after the rename) the whole new diary.
TEST_F(SealCommandTest, EveryFailedFileCallLeavesTheDiaryWhole) {
  const FileCall calls[] = {FileCall::Open,     FileCall::Lock,   FileCall::Stat,
                            FileCall::Read,     FileCall::Write,  FileCall::Sync,
                            FileCall::Truncate, FileCall::Rename, FileCall::Temp};
  for (SealMode mode : {SealMode::Seal, SealMode::Unseal}) {
    auto make = [mode] {
      std::filesystem::remove("work.cat");
      FixedSealRandomForTest fixed;
      if (mode == SealMode::Seal)
        WriteDiary("work.cat", Diary("pw", 420));  // more than one block of records
      else
        WriteSealedDiary("work.cat", "pw", Diary("pw", 420));
    };
    make();
    const std::string before = FileBytes("work.cat");
    std::string after;
    {
      FixedSealRandomForTest fixed(100);  // the same sealed bytes on every run
      ASSERT_EQ(Seal("work.cat", "pw", mode).status, 0);
      after = FileBytes("work.cat");
    }
    int failures = 0, flushOnly = 0;
    for (FileCall call : calls) {
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << (mode == SealMode::Seal ? "seal" : "unseal") << ", call "
                                        << static_cast<int>(call) << " #" << nth);
        make();
        CommandResult result;
        {
          FixedSealRandomForTest fixed(100);
          FileFaultForTest fault(call, nth, EIO);
          result = Seal("work.cat", "pw", mode);
        }
        if (result.status == 0) break;  // this call happens fewer than nth times
        ++failures;
        EXPECT_EQ(result.status, 1);
        const std::string now = FileBytes("work.cat");
        // Only the folder's flush after the rename failed: converted, and told so.
        if (result.err ==
            "penwick: work.cat: converted, but the folder could not be flushed: Device I/O error\n") {
          EXPECT_EQ(now, after);
          ++flushOnly;
        } else {
          EXPECT_EQ(result.err.rfind("Device I/O error in module PENWICK1 at address ", 0), 0u) << result.err;
        }
        EXPECT_TRUE(now == before || now == after);
        EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
        ASSERT_LT(nth, 50);
      }
    }
    EXPECT_GT(failures, 8);
    EXPECT_EQ(flushOnly, 2);  // the folder's open for the flush, and the flush
  }
}

}  // namespace
}  // namespace penwick::apptest
