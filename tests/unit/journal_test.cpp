#include "diary/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "diary/append.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "support/diarycalls.h"
#include "support/diaryfolder.h"
#include "support/filebytes.h"
#include "support/leftbehind.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

using support::StatOf;

// A writer that dies in the middle of a record write: its journal is on disk, the diary holds
// only the first bytes of the record, and nothing removes the journal.
class JournalTest : public support::DiaryFolderTest {
 protected:
  JournalTest() : DiaryFolderTest("journal") {}
  // Leaves the journal of record r of name and writes `torn` of its bytes into the diary.
  void DieWriting(const std::string& name, int32_t r, const std::string& heading, size_t torn) {
    std::string stored(codec.RecordSize(), ' ');
    support::Ok(codec.Encode(r, Plain(heading), stored.data()));
    const off_t offset = static_cast<off_t>(r - 1) * static_cast<off_t>(codec.RecordSize());
    ASSERT_FALSE(support::LeaveJournal(name, offset, stored).empty());
    int fd = open(name.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, stored.data(), torn, offset), static_cast<ssize_t>(torn));
    close(fd);
  }
  // The heading of record r when the whole record is the one Plain makes of it, else "torn":
  // a cut write keeps the heading at the front and loses the end of the text.
  std::string Heading(Diary& d, int32_t r) {
    RecordBuffer plain;
    EXPECT_TRUE(support::ReadWhole(d, r, plain));
    std::string h = FieldText(plain, Field::Heading);
    h = h.substr(0, h.find_last_not_of(' ') + 1);
    return std::memcmp(plain.bytes, Plain(h).bytes, sizeof plain.bytes) == 0 ? h : "torn";
  }
  std::set<std::string> Journals() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name.rfind(kJournalPrefix, 0) == 0) out.insert(name);
    }
    return out;
  }
};

TEST_F(JournalTest, DeadWritersRecordIsWrittenAgainAtTheNextOpen) {
  struct {
    int32_t record;
    size_t torn;
    int32_t count;  // records after the replay
  } cases[] = {
      {4, 1000, 4},  // an append cut at a page: rounded away before the replay
      {4, 2000, 4},  // counted, with a cut text
      {2, 1500, 3},  // an overwrite half new, half old
      {2, 0, 3},     // killed before the first byte
  };
  for (const auto& c : cases) {
    fs::remove(path);
    MakeDiary(path, "rec", 3);
    DieWriting(path, c.record, "new", c.torn);
    ASSERT_EQ(Journals().size(), 1u);
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path));
    EXPECT_EQ(support::Records(d), c.count) << c.record << " " << c.torn;
    EXPECT_EQ(Heading(d, c.record), "new") << c.record << " " << c.torn;
    for (int32_t r = 1; r <= 3; ++r)
      if (r != c.record) {
        EXPECT_EQ(Heading(d, r), "rec " + std::to_string(r));
      }
    EXPECT_EQ(StatOf(path).st_size, c.count * static_cast<off_t>(codec.RecordSize()));
    EXPECT_TRUE(Journals().empty());
  }
}

TEST_F(JournalTest, TornJournalIsDiscardedAndTheDiaryLeftAlone) {
  // A journal cut short, one with a flipped byte, an empty one: none was complete, so its writer
  // never touched the diary.
  for (int spoil : {0, 1, 2}) {
    DieWriting(path, 2, "new", 0);
    const std::string before = support::FileBytes(path);
    const std::string journal = dir + "/" + *Journals().begin();
    std::string bytes = support::FileBytes(journal);
    if (spoil == 0) bytes.resize(bytes.size() / 2);
    if (spoil == 1) bytes[100] = static_cast<char>(bytes[100] ^ 1);
    if (spoil == 2) bytes.clear();
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    {
      Diary d(codec);
      ASSERT_TRUE(support::Opened(d, path));
      EXPECT_EQ(Heading(d, 2), "rec 2");
    }
    EXPECT_EQ(support::FileBytes(path), before) << spoil;
    EXPECT_TRUE(Journals().empty()) << spoil;
  }
}

TEST_F(JournalTest, AnotherDiarysJournalWaitsForThatDiary) {
  const std::string other = dir + "/other.cat";
  MakeDiary(other, "oth", 2);
  DieWriting(other, 1, "fixed", 700);
  const std::string before = support::FileBytes(path);
  {
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path));
  }
  EXPECT_EQ(support::FileBytes(path), before);
  EXPECT_EQ(Journals().size(), 1u);
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, other));
  EXPECT_EQ(Heading(d, 1), "fixed");
  EXPECT_TRUE(Journals().empty());
}

TEST_F(JournalTest, JournalHeldByARunningWriterIsLeftAlone) {
  DieWriting(path, 4, "new", 1000);
  const std::string journal = dir + "/" + *Journals().begin();
  // A second open file description stands for the other process.
  int held = open(journal.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string before = support::FileBytes(path);
  {
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path));
  }
  EXPECT_EQ(support::FileBytes(path), before);
  EXPECT_TRUE(fs::exists(journal));
  close(held);
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  EXPECT_EQ(Heading(d, 4), "new");
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(JournalTest, ThroughALinkTheJournalIsBesideTheFileItself) {
  support::TempDir elsewhere("journal-link");
  const std::string link = elsewhere / "work.cat";
  fs::create_symlink(path, link);
  EXPECT_EQ(fs::canonical(JournalDirectory(link)), fs::canonical(dir));
  DieWriting(link, 3, "new", 1200);
  EXPECT_EQ(Journals().size(), 1u);
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, link));
  EXPECT_EQ(Heading(d, 3), "new");
  EXPECT_TRUE(Journals().empty());
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(JournalTest, JournalIsPrivateAndGoneAfterEveryWrite) {
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  support::Ok(d.WriteRecord(4, Plain("appended")));
  support::Ok(d.WriteRecord(1, Plain("overwritten")));
  EXPECT_TRUE(Journals().empty());
  // What a journal holds is the stored record, as private as the diary.
  RecordJournal journal;
  std::string stored(codec.RecordSize(), ' ');
  UniqueFd fd(open(path.c_str(), O_RDONLY));
  std::vector<std::string> lines;
  ASSERT_EQ(journal.Write(dir, fd.Get(), StatOf(path), codec.RecordSize(), 0, stored, "", false, lines), 0);
  ASSERT_EQ(Journals().size(), 1u);
  EXPECT_EQ(StatOf(dir + "/" + *Journals().begin()).st_mode & 07777, 0600u);
  EXPECT_EQ(journal.Remove(), 0);
  EXPECT_TRUE(Journals().empty());
}

}  // namespace

// An import that dies after some of its records (a child killed, so no destructor runs): the
// next open takes the whole append back, a partial last record it had covered included, and
// one that counts as an entry (the first record then starts past it, after a hole).
TEST_F(JournalTest, AppendOfADeadImportIsTakenBackAtTheNextOpen) {
  for (size_t tail : {size_t{0}, size_t{1000}, size_t{2000}}) {
    fs::remove(path);
    MakeDiary(path, "rec", 3);
    if (tail > 0) {
      std::ofstream(path, std::ios::binary | std::ios::app) << std::string(tail, 'x');
    }
    const std::string before = support::FileBytes(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Diary d(codec);
      if (!support::Opened(d, path)) _exit(2);
      DiaryAppend append(d);
      for (int i = 0; i < 5; ++i)
        if (append.Add(Plain("imported")) != 0) _exit(3);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(Journals().size(), 1u);
    ASSERT_GT(support::FileBytes(path).size(), before.size());
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path));
    EXPECT_EQ(support::FileBytes(path), before) << tail;
    EXPECT_TRUE(Journals().empty());
  }
}

TEST_F(JournalTest, CommittedAppendLeavesNoJournal) {
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  DiaryAppend append(d);
  ASSERT_EQ(append.Add(Plain("imported")), 0);
  EXPECT_EQ(Journals().size(), 1u);
  ASSERT_EQ(append.Commit(), 0);
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(support::Records(d), 4);
}
