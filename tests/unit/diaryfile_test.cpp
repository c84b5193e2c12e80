#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/fatal.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "host/programend.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"
#include "support/filebytes.h"
#include "support/harness.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

using support::kKey;

// Replaces the whole file with these bytes, untranslated. The stream is a temporary, so it is
// flushed and closed before the function returns and the file can be opened at once.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives a test an empty folder and a closed diary; the test opens path itself, or through
// MakeDiary, and may point path elsewhere first.
class DiaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.Path();
    path = dir + "/work.cat";
  }
  // Closes the diary while its folder still exists, since the members are destroyed only after
  // this.
  void TearDown() override { diary.Close(); }
  // Runs fn and returns the program end it raised, or nothing if it came back normally, so a fatal
  // error can be examined instead of ending the test run.
  template <typename Fn>
  std::optional<ProgramEnd> Run(Fn&& fn) {
    return CatchEnd(std::forward<Fn>(fn));
  }
  // Writes one record and hands the error back, for tests that expect a failure. It fills the
  // shared buf, so whatever a test had read into buf is gone afterwards.
  DiaryError TryPut(int32_t record, const std::string& date, const std::string& heading,
                    const std::string& text) {
    StoreField(buf, Field::Date, date);
    StoreField(buf, Field::Heading, heading);
    StoreField(buf, Field::Text, text);
    return diary.WriteRecord(record, buf);
  }
  void Put(int32_t record, const std::string& date, const std::string& heading, const std::string& text) {
    support::Ok(TryPut(record, date, heading, text));
  }
  // Returns the heading without its padding. It reads into buf too. A heading of blanks alone
  // gives "": find_last_not_of returns npos, and npos + 1 wraps to 0.
  std::string HeadingOf(int32_t record) {
    support::Ok(diary.ReadRecord(record, buf));
    std::string h = FieldText(buf, Field::Heading);
    return h.substr(0, h.find_last_not_of(' ') + 1);
  }
  // A diary of n records whose headings are "rec 1" .. "rec n".
  void MakeDiary(int n) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(support::Opened(diary, path));
    for (int r = 1; r <= n; ++r)
      Put(r, "12/21/93", "rec " + std::to_string(r), "text of " + std::to_string(r));
  }
  // Reads the headings in record order, which shows at a glance which records are left and how
  // they are numbered.
  std::vector<std::string> Headings() {
    std::vector<std::string> out;
    for (int32_t r = 1; r <= support::Records(diary); ++r) out.push_back(HeadingOf(r));
    return out;
  }
  // Lists every name in the folder, hidden ones included, so a journal, marker or scratch file
  // left behind shows up.
  std::set<std::string> DirEntries() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }

  // The order of these members matters. The folder is made first and removed last, and the codec
  // is built before the diary that is given it and destroyed after it.
  support::TempDir temp{"diary"};
  std::string dir, path;
  ScramblingCodec codec;
  Diary diary{codec};
  RecordBuffer buf;
};

TEST_F(DiaryFileTest, StoreFieldCutsAndPads) {
  struct {
    Field field;
    std::string text, stored;
  } cases[] = {
      {Field::Heading, "A heading of 25 letters!!", "A heading of 25 lett"},
      {Field::Heading, "short", "short" + std::string(15, ' ')},
      {Field::Heading, "", std::string(20, ' ')},
      {Field::Date, "12/21/1993", "12/21/19"},
      {Field::Date, "12/21/93", "12/21/93"},
      {Field::Text, std::string(3000, 'x'), std::string(2622, 'x')},
      {Field::Text, "line\r\nnext", "line\r\nnext" + std::string(2612, ' ')},
  };
  // The widths are 8, 20 and 2622 bytes. Longer text is cut at the right and shorter text filled
  // with blanks: "line\r\nnext" is 10 bytes, so 2612 blanks follow.
  for (const auto& c : cases) {
    StoreField(buf, c.field, c.text);
    EXPECT_EQ(FieldText(buf, c.field), c.stored) << c.text.substr(0, 30);
  }
  // Fields are separate: storing one leaves the others.
  StoreField(buf, Field::Date, "01/02/03");
  // The heading is filled to its last byte, so a store that ran over into the date or the text
  // would be seen.
  StoreField(buf, Field::Heading, std::string(20, 'h'));
  StoreField(buf, Field::Text, "t");
  EXPECT_EQ(FieldText(buf, Field::Date), "01/02/03");
  EXPECT_EQ(FieldText(buf, Field::Heading), std::string(20, 'h'));
}

TEST_F(DiaryFileTest, ScrambleRestartsKeyEachFieldAndTwiceGivesFieldBack) {
  std::string text(2622, ' ');
  // 7 and 256 have no common factor, so i * 7 runs through all 256 byte values, including null,
  // CR, LF and 0x1A.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  StoreField(buf, Field::Date, "12/21/93");
  StoreField(buf, Field::Heading, "");  // an empty password: 20 blanks scrambled with key bytes 0-19
  StoreField(buf, Field::Text, text);
  // 8 + 20 + 2622 bytes: the stored record has no header and no separators, so the heading starts
  // at 8 and the text at 28.
  ASSERT_EQ(codec.RecordSize(), 2650u);
  std::string stored(2650, '\0');
  support::Ok(codec.Encode(2, buf, stored.data()));
  EXPECT_EQ(stored[0], static_cast<char>('1' ^ kKey[0]));
  EXPECT_EQ(stored[7], static_cast<char>('3' ^ kKey[7]));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(stored[8 + i], static_cast<char>(' ' ^ kKey[i])) << i;
  // The key has 22 bytes, so index 21 uses its last byte, 22 and 44 its first, and 2621 uses byte
  // 3, as 22 * 119 is 2618. Counting starts again at the text's first byte, not at the record's.
  const int textIndex[] = {0, 21, 22, 23, 44, 2621};  // the 23rd byte (index 22) uses key byte 0
  for (int i : textIndex) EXPECT_EQ(stored[28 + i], static_cast<char>(text[i] ^ kKey[i % 22])) << i;

  RecordBuffer back;
  // Scrambling is an exclusive or with the key, so applying it a second time restores the plain
  // bytes.
  ASSERT_TRUE(codec.Decode(2, stored.data(), back));
  EXPECT_EQ(FieldText(back, Field::Date), "12/21/93");
  EXPECT_EQ(FieldText(back, Field::Heading), std::string(20, ' '));
  EXPECT_EQ(FieldText(back, Field::Text), text);
  std::string date, heading;
  ASSERT_TRUE(codec.DecodeHead(2, stored.data(), date, heading));
  EXPECT_EQ(date + heading, "12/21/93" + std::string(20, ' '));

  std::string field = "12/21/93";
  ScrambleField(field.data(), 8, "");  // an empty key changes nothing
  EXPECT_EQ(field, "12/21/93");
}

TEST_F(DiaryFileTest, WrittenRecordsMatchIndependentFixture) {
  ASSERT_TRUE(support::Opened(diary, path));
  std::string text = "Dear diary,\r\n\x1a\n\x0d";  // bytes text mode would mangle
  text += std::string(100, 'z');
  Put(1, "12/21/93", "", "My first diary");
  Put(2, "12/22/93", "Heading of 25 letters!!!!", text);
  // The file must be the two stored records end to end and nothing else. The expected bytes come
  // from the test support, not from the codec, so a mistake made alike in encoding and decoding
  // would still be found.
  EXPECT_EQ(support::FileBytes(path),
            support::StoredRecord("12/21/93", "", "My first diary") +
                support::StoredRecord("12/22/93", "Heading of 25 letters!!!!", text));
  // Read back: every field whole, trailing blanks included.
  support::Ok(diary.ReadRecord(2, buf));
  EXPECT_EQ(FieldText(buf, Field::Heading), "Heading of 25 letter");
  EXPECT_EQ(FieldText(buf, Field::Text), text + std::string(2622 - text.size(), ' '));
  // Overwriting a record writes it in place.
  Put(1, "01/01/94", "secret", "changed");
  EXPECT_EQ(support::FileBytes(path).substr(0, 2650), support::StoredRecord("01/01/94", "secret", "changed"));
  // Writing record 1 again must not add a record.
  EXPECT_EQ(support::Records(diary), 2);
}

TEST_F(DiaryFileTest, RecordCountRoundsHalfToEven) {
  const std::pair<off_t, int32_t> cases[] = {
      {0, 0},    {1, 0},    {1324, 0}, {1325, 0}, {1326, 1}, {2650, 1},         {3974, 1},
      {3975, 2}, {5300, 2}, {6625, 2}, {6626, 3}, {9275, 4}, {26500000, 10000},
  };
  // A remainder of exactly half a record, 1325 bytes, goes to the even count: 3975 bytes are 1.5
  // records and give 2, while 6625 are 2.5 and also give 2. One byte more, 6626, gives 3.
  for (auto [length, count] : cases) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(fd, length), 0);
    close(fd);
    ASSERT_TRUE(support::Opened(diary, path));
    EXPECT_EQ(support::Records(diary), count) << length;
    diary.Close();
  }
}

TEST_F(DiaryFileTest, AppendNumbersRecordsInOrder) {
  MakeDiary(3);
  EXPECT_EQ(support::Records(diary), 3);
  EXPECT_EQ(fs::file_size(path), 3u * 2650);
  // Appending is simply writing to the number after the last one.
  Put(support::Records(diary) + 1, "12/24/93", "rec 4", "");
  EXPECT_EQ(Headings(), (std::vector<std::string>{"rec 1", "rec 2", "rec 3", "rec 4"}));
  // Reopening finds the same records: nothing is cached.
  diary.Close();
  EXPECT_FALSE(diary.IsOpen());
  ASSERT_TRUE(support::Opened(diary, path + "    "));  // a padded list item names the same file
  EXPECT_EQ(support::Records(diary), 4);
}

TEST_F(DiaryFileTest, ShortFileReadsBlanksWhereBytesAreMissing) {
  // 100 bytes are far less than half a record, so the count is 0, yet record 1 can still be read.
  WriteFile(path, std::string(100, 'q'));
  ASSERT_TRUE(support::Opened(diary, path));
  EXPECT_EQ(support::Records(diary), 0);
  support::Ok(diary.ReadRecord(1, buf));
  // The stored bytes are what the file holds, then blanks; unscrambling those is scrambling.
  const std::string stored = std::string(100, 'q') + std::string(2550, ' ');
  std::string plain =
      FieldText(buf, Field::Date) + FieldText(buf, Field::Heading) + FieldText(buf, Field::Text);
  // The blanks that fill the gap are stored bytes, so they are unscrambled like the rest and do
  // not come out as blanks. StoredRecord can produce the expected plain text because the
  // scrambling is its own inverse.
  EXPECT_EQ(plain, support::StoredRecord(stored.substr(0, 8), stored.substr(8, 20), stored.substr(28)));
  StoreField(buf, Field::Text, "leftover");
  support::Ok(diary.ReadRecord(7, buf));  // each read replaces the whole buffer
  EXPECT_EQ(FieldText(buf, Field::Text), support::StoredRecord("", "", "").substr(28));
  // Reading past the end must not lengthen the file.
  EXPECT_EQ(fs::file_size(path), 100u);
}

TEST_F(DiaryFileTest, DeleteRecordRenumbersTheRest) {
  struct {
    int records, deleted;
    std::vector<std::string> left;
  } cases[] = {
      {5, 3, {"rec 1", "rec 2", "rec 4", "rec 5"}},
      {4, 4, {"rec 1", "rec 2", "rec 3"}},
      {4, 2, {"rec 1", "rec 3", "rec 4"}},
      {2, 2, {"rec 1"}},
  };
  // The records are copied in the kernel, or through a buffer where it refuses (another file
  // system): the same bytes either way.
  for (const auto& c : cases)
    for (bool refused : {false, true}) {
      SCOPED_TRACE(refused ? "copied through a buffer" : "copied in the kernel");
      // Each round starts without a file. Otherwise MakeDiary would write over the old one and
      // keep any records beyond its own count.
      fs::remove(path);
      MakeDiary(c.records);
      std::string before = support::FileBytes(path);
      {
        // The fault makes the first write call fail with EXDEV, which forces the copy through a
        // buffer. The block ends it before the checks below do any writing of their own.
        std::optional<FileFaultForTest> refuse;
        if (refused) refuse.emplace(FileCall::Write, 1, EXDEV);
        support::Ok(diary.DeleteRecord(c.deleted));
      }
      EXPECT_TRUE(diary.IsOpen());
      EXPECT_EQ(Headings(), c.left) << c.records << " " << c.deleted;
      // Deleting record 3 of 5 keeps bytes 0 to 5299 and everything from 7950 on.
      std::string expected = before.substr(0, (c.deleted - 1) * 2650) + before.substr(c.deleted * 2650);
      EXPECT_EQ(support::FileBytes(path), expected);  // copied as stored, still scrambled
      EXPECT_EQ(DirEntries(), std::set<std::string>{"work.cat"});
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
      // The diary open after the deletion is the renamed file, and it is locked.
      Put(support::Records(diary) + 1, "12/25/93", "after", "");
      EXPECT_EQ(HeadingOf(static_cast<int32_t>(c.left.size()) + 1), "after");
      // A second open of the same name cannot get the lock, so the lock is held on the file now at
      // path, not just on the one it replaced.
      int other = open(path.c_str(), O_RDWR);
      EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
      close(other);
      diary.Close();
    }
}

// The newest entry of a file of whole records is cut off in place (the same file, no scratch
// file made); any other deletion, and one from a file with a partial record at its end, writes
// a new file. The bytes are those of the copy either way.
TEST_F(DiaryFileTest, DeletingTheLastWholeRecordCutsTheFileInPlace) {
  struct {
    int records, tail, deleted;
    bool inPlace;
  } cases[] = {
      {4, 0, 4, true},     {2, 0, 2, true},
      {4, 0, 3, false},    {4, 1400, 5, false},  // the partial record, counted as the fifth
      {4, 1000, 4, false},                       // the last counted record, with a partial one behind it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.tail) + " more bytes, delete " +
                 std::to_string(c.deleted));
    fs::remove(path);
    MakeDiary(c.records);
    if (c.tail > 0) {
      diary.Close();
      std::ofstream(path, std::ios::binary | std::ios::app) << std::string(static_cast<size_t>(c.tail), 'x');
      ASSERT_TRUE(support::Opened(diary, path));
    }
    const std::string before = support::FileBytes(path);
    std::string expected = before.substr(0, static_cast<size_t>(c.deleted - 1) * 2650);
    for (int32_t r = c.deleted + 1; r <= support::Records(diary); ++r) {
      std::string record = before.substr(static_cast<size_t>(r - 1) * 2650, 2650);
      expected += record + std::string(2650 - record.size(), ' ');  // a partial record comes padded
    }
    struct stat old, now;
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    {
      // The cut makes no file: a scratch file that cannot be made fails only the copy.
      FileFaultForTest noScratch(FileCall::Temp, 1, ENOSPC);
      auto end = Run([&] { EndIfFailed(diary.DeleteRecord(c.deleted)); });
      EXPECT_EQ(end.has_value(), !c.inPlace);
    }
    if (!c.inPlace) support::Ok(diary.DeleteRecord(c.deleted));
    EXPECT_EQ(support::FileBytes(path), expected);
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino == old.st_ino, c.inPlace);
    EXPECT_EQ(DirEntries(), std::set<std::string>{"work.cat"});
    // Still the diary's own file, open and locked: no other program has replaced it.
    EXPECT_FALSE(diary.Replaced());
    Put(support::Records(diary) + 1, "12/25/93", "after", "");
    EXPECT_EQ(HeadingOf(support::Records(diary)), "after");
    diary.Close();
  }
}

// A cut that fails leaves the file whole: as it was, or cut when only the flush failed.
TEST_F(DiaryFileTest, FailedCutLeavesWholeRecords) {
  struct {
    FileCall call;
    int err;
    bool cut;
  } cases[] = {
      {FileCall::Truncate, EIO, false}, {FileCall::Truncate, EACCES, false}, {FileCall::DataSync, EIO, true}};
  for (const auto& c : cases) {
    fs::remove(path);
    MakeDiary(4);
    const std::string before = support::FileBytes(path);
    std::optional<ProgramEnd> end;
    {
      FileFaultForTest fault(c.call, 1, c.err);
      end = Run([&] { EndIfFailed(diary.DeleteRecord(4)); });
    }
    ASSERT_TRUE(end.has_value()) << static_cast<int>(c.call);
    EXPECT_EQ(end->status, kExitFatal);
    EXPECT_EQ(end->message.substr(end->message.find(" at address "), 25), " at address DeleteRecord:");
    EXPECT_EQ(support::FileBytes(path), c.cut ? before.substr(0, 3 * 2650) : before);
    EXPECT_EQ(DirEntries(), std::set<std::string>{"work.cat"});
    diary.Close();
  }
}

// Deleting through a link replaces the file it points to: the link stays a link, and the
// diary keeps its mode, owner and group.
TEST_F(DiaryFileTest, DeleteThroughALinkKeepsTheLinkAndTheFilesModeAndOwner) {
  fs::create_directory(dir + "/store");
  const std::string real = dir + "/store/real.cat";
  path = real;
  MakeDiary(3);
  diary.Close();
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(real.c_str(), 1234, 5678), 0);  // another user's diary
  }
  struct stat before, after;
  ASSERT_EQ(stat(real.c_str(), &before), 0);
  path = dir + "/work.cat";
  fs::create_symlink("store/real.cat", path);

  ASSERT_TRUE(support::Opened(diary, path));
  support::Ok(diary.DeleteRecord(2));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(Headings(), (std::vector<std::string>{"rec 1", "rec 3"}));
  EXPECT_EQ(fs::file_size(real), 2u * 2650);
  ASSERT_EQ(stat(real.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(DirEntries(), (std::set<std::string>{"store", "work.cat"}));
  EXPECT_EQ(fs::directory_iterator(dir + "/store")->path().filename(), "real.cat");
  // What is written next goes to the same file.
  Put(3, "12/25/93", "after", "");
  EXPECT_EQ(fs::file_size(real), 3u * 2650);
  // The newest entry is cut off the file itself.
  ASSERT_EQ(stat(real.c_str(), &before), 0);
  support::Ok(diary.DeleteRecord(3));
  EXPECT_TRUE(fs::is_symlink(path));
  ASSERT_EQ(stat(real.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Headings(), (std::vector<std::string>{"rec 1", "rec 3"}));
  EXPECT_EQ(fs::file_size(real), 2u * 2650);
  diary.Close();
}

TEST_F(DiaryFileTest, DeleteLeavesTmpFilesAloneAndMakesCutFileWhole) {
  path = dir + "/tmp.cat";
  // Differs from the diary's name only in case, so the test needs a file system that tells the two
  // apart.
  WriteFile(dir + "/TMP.CAT", "someone else's");
  MakeDiary(3);
  int fd = open(path.c_str(), O_RDWR);
  // 6700 bytes are about 2.53 records, which rounds to 3, so the torn record counts as one and is
  // moved down by the deletion.
  ASSERT_EQ(ftruncate(fd, 2 * 2650 + 1400), 0);  // a cut-short third record: N rounds to 3
  close(fd);
  EXPECT_EQ(support::Records(diary), 3);
  support::Ok(diary.DeleteRecord(2));
  EXPECT_EQ(support::FileBytes(dir + "/TMP.CAT"), "someone else's");
  EXPECT_EQ(DirEntries(), (std::set<std::string>{"tmp.cat", "TMP.CAT"}));
  EXPECT_EQ(fs::file_size(path), 2u * 2650);
  std::string second = support::FileBytes(path).substr(2650);
  EXPECT_EQ(second.substr(0, 1400), support::StoredRecord("12/21/93", "rec 3", "text of 3").substr(0, 1400));
  // The 1250 bytes the torn record lacked are written as plain blanks, not scrambled ones. The
  // file then ends on a whole record.
  EXPECT_EQ(second.substr(1400), std::string(1250, ' '));
}

TEST_F(DiaryFileTest, FailedWriteLeavesFileWholeWithOldContent) {
  // A record written over another makes its journal first (mkstemp, lock, stat, write, sync of
  // it and of its directory), then writes and syncs the diary, then removes the journal. A new
  // record after the last (record 4 here) makes its marker instead (the header read, mkstemp,
  // lock, stat, write, never synced), then writes the record, flushes its data and removes the
  // marker.
  struct {
    // The nth call of this kind fails with err, after letting `written` bytes through if it is a
    // write. Records 2 and 3 are overwrites and record 4 is an append, so the same number can mean
    // different steps: write 2 is the diary's own write in both, after the journal in one and the
    // marker in the other.
    FileCall call;
    int nth, err, written, record;
    const char* message;
  } cases[] = {
      {FileCall::Write, 2, ENOSPC, 1000, 4, "Disk full"},  // append cut short mid-record
      {FileCall::Write, 2, ENOSPC, 0, 4, "Disk full"},
      {FileCall::Write, 2, EIO, 1500, 2, "Device I/O error"},  // overwrite torn mid-record
      {FileCall::DataSync, 1, EIO, 0, 4, "Device I/O error"},
      {FileCall::Sync, 3, EIO, 0, 3, "Device I/O error"},
      {FileCall::Stat, 1, EIO, 0, 2, "Device I/O error"},
      {FileCall::Stat, 1, EIO, 0, 4, "Device I/O error"},
      // The journal's own calls: the diary is not touched yet.
      {FileCall::Temp, 1, ENOSPC, 0, 3, "Disk full"},
      {FileCall::Lock, 1, EIO, 0, 3, "Device I/O error"},
      {FileCall::Stat, 2, EIO, 0, 2, "Device I/O error"},
      {FileCall::Write, 1, ENOSPC, 100, 2, "Disk full"},
      {FileCall::Sync, 1, EIO, 0, 3, "Device I/O error"},
      {FileCall::Sync, 2, EIO, 0, 2, "Device I/O error"},
      {FileCall::Open, 1, EACCES, 0, 3, "Permission denied"},
      // The marker's own calls, and the read of the header it names.
      {FileCall::Read, 1, EIO, 0, 4, "Device I/O error"},
      {FileCall::Temp, 1, ENOSPC, 0, 4, "Disk full"},
      {FileCall::Lock, 1, EIO, 0, 4, "Device I/O error"},
      {FileCall::Stat, 2, EIO, 0, 4, "Device I/O error"},
      {FileCall::Write, 1, ENOSPC, 10, 4, "Disk full"},
  };
  for (const auto& c : cases) {
    fs::remove(path);
    MakeDiary(3);
    std::string before = support::FileBytes(path);
    std::optional<ProgramEnd> end;
    {
      // Armed only after MakeDiary, so nth counts the calls of this one write. It ends with the
      // block, before the file is examined and the next diary is made.
      FileFaultForTest fault(c.call, c.nth, c.err, c.written);
      end = Run([&] { EndIfFailed(TryPut(c.record, "01/01/99", "new", std::string(2622, 'n'))); });
    }
    const std::string which = std::to_string(static_cast<int>(c.call)) + "/" + std::to_string(c.nth);
    ASSERT_TRUE(end.has_value()) << which;
    EXPECT_EQ(end->status, kExitFatal);
    // The part from " at address" on differs with the routine that failed, so only the cause and
    // the module are compared.
    EXPECT_EQ(end->message.substr(0, end->message.find(" at address")),
              std::string(c.message) + " in module PENWICK1")
        << which;
    // Even after 1500 bytes of new content have landed in record 2, the old bytes must be back,
    // and a partly written append must be cut off again.
    EXPECT_EQ(support::FileBytes(path), before) << which << " record " << c.record;
    EXPECT_EQ(DirEntries(), std::set<std::string>{"work.cat"}) << which;
    diary.Close();
  }
}

TEST_F(DiaryFileTest, FailedDeleteLeavesDiaryAndNoScratchFile) {
  struct {
    FileCall call;
    // Record 3 of 5 has records on both sides, so there is something to copy before it and after
    // it, and either write can be made to fail.
    int nth, err;
  } cases[] = {
      {FileCall::Temp, 1, ENOSPC},   {FileCall::Stat, 1, EIO}, {FileCall::Write, 1, ENOSPC},
      {FileCall::Write, 2, ENOSPC},  {FileCall::Sync, 1, EIO}, {FileCall::Lock, 1, EIO},
      {FileCall::Rename, 1, EACCES},
  };
  for (const auto& c : cases) {
    fs::remove(path);
    MakeDiary(5);
    std::string before = support::FileBytes(path);
    std::optional<ProgramEnd> end;
    {
      FileFaultForTest fault(c.call, c.nth, c.err);
      end = Run([&] { EndIfFailed(diary.DeleteRecord(3)); });
    }
    ASSERT_TRUE(end.has_value()) << static_cast<int>(c.call);
    EXPECT_EQ(end->status, kExitFatal);
    // The diary stays whole at every step because the shorter copy takes its name only with the
    // rename, the last fault in the table.
    EXPECT_EQ(support::FileBytes(path), before) << static_cast<int>(c.call);
    EXPECT_EQ(DirEntries(), std::set<std::string>{"work.cat"}) << static_cast<int>(c.call);
    diary.Close();
  }
}

TEST_F(DiaryFileTest, LockRefusesSecondHolder) {
  // flock locks belong to an open file description: a second open() stands for another process.
  int other = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  // A diary in use elsewhere is an ordinary answer, false with nothing left open, not a fatal
  // error.
  EXPECT_FALSE(support::Opened(diary, path));
  EXPECT_FALSE(diary.IsOpen());
  close(other);
  ASSERT_TRUE(support::Opened(diary, path));
  int third = open(path.c_str(), O_RDWR);
  EXPECT_NE(flock(third, LOCK_EX | LOCK_NB), 0);
  close(third);

  // And across processes.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    diary.Close();  // the inherited description would share the parent's lock; drop it
    // The child reports through its exit status, 0 when the lock refused it. _exit skips
    // destructors and exit handlers, so the child does not remove the folder the parent still
    // uses.
    _exit(support::Opened(diary, path) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DiaryFileTest, NewDiaryIsPrivateWhateverTheUmask) {
  // With an empty mask the mode asked for reaches the file unchanged, so 0600 must come from the
  // diary itself. The old mask is restored before the first ASSERT, which could leave the test
  // early.
  mode_t old = umask(0);
  bool opened = support::Opened(diary, path);
  umask(old);
  ASSERT_TRUE(opened);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Opening creates the file but writes nothing to it.
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(DiaryFileTest, FailedOpenNamesItsCauseAndTheRoutine) {
  fs::create_directory(dir + "/folder.cat");
  std::ofstream(dir + "/plain") << "not a folder";
  struct {
    std::string name;
    FileCall call;
    // The rows with 0 have a real cause on disk, such as a missing folder or a name of more than
    // 255 bytes.
    int err;  // the call made to fail with it, or 0 for none
    const char* message;
  } cases[] = {
      {dir + "/missing/work.cat", FileCall::Open, 0, "Path not found"},
      {dir + "/plain/work.cat", FileCall::Open, 0, "Path not found"},
      {"", FileCall::Open, 0, "Bad file name"},
      {"   ", FileCall::Open, 0, "Bad file name"},
      {dir + "/" + std::string(300, 'n') + ".cat", FileCall::Open, 0, "Bad file name"},
      {dir + "/folder.cat", FileCall::Open, 0, "Path/File access error"},
      {path, FileCall::Open, EACCES, "Permission denied"},
      {path, FileCall::Lock, EIO, "Device I/O error"},
      {path, FileCall::Stat, EACCES, "Permission denied"},
  };
  for (const auto& c : cases) {
    // Without this a file made in an earlier round would look like one left behind by this open.
    fs::remove(path);
    std::optional<ProgramEnd> end;
    {
      std::optional<FileFaultForTest> fault;
      if (c.err != 0) fault.emplace(c.call, 1, c.err);
      end = Run([&] {
        bool opened = false;
        EndIfFailed(diary.Open(c.name, opened));
      });
    }
    ASSERT_TRUE(end.has_value()) << c.message;
    EXPECT_EQ(end->status, kExitFatal);
    const std::string report = end->message;
    EXPECT_EQ(report.substr(0, report.find(" in module")), c.message) << report;
    // 17 is the length of " at address Open:", so the routine's name is compared together with its
    // colon.
    EXPECT_EQ(report.substr(report.find(" at address "), 17), " at address Open:") << report;
    EXPECT_FALSE(diary.IsOpen());
    EXPECT_FALSE(fs::exists(path)) << "a failed open left a diary behind: " << report;
  }
}

TEST_F(DiaryFileTest, UseOutsideTheFileIsFatal) {
  auto end = Run([&] { EndIfFailed(diary.ReadRecord(1, buf)); });  // nothing open
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, kExitFatal);
  EXPECT_EQ(end->message.substr(0, 23), "Bad file name or number");
  MakeDiary(3);
  // Records are numbered from 1. Reading 0, writing -1 and deleting 4 of 3 are each refused with
  // the same message.
  for (auto call : std::vector<std::function<void()>>{[&] { EndIfFailed(diary.ReadRecord(0, buf)); },
                                                      [&] { EndIfFailed(diary.WriteRecord(-1, buf)); },
                                                      [&] { EndIfFailed(diary.DeleteRecord(4)); }}) {
    end = Run(call);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->message.substr(0, end->message.find(" in module")), "Bad record number");
  }
  // None of the refused calls changed the number of records.
  EXPECT_EQ(support::Records(diary), 3);
}

TEST_F(DiaryFileTest, ReadRecordHeadsMatchesReadRecord) {
  MakeDiary(450);  // more than one block
  std::vector<std::pair<std::string, std::string>> heads;
  std::vector<int32_t> numbers;
  StoreField(buf, Field::Text, "kept");
  support::Ok(diary.ReadRecordHeads(
      2, 449, [&](int32_t r, const std::string& date, const std::string& heading, bool damaged) {
        EXPECT_FALSE(damaged);
        numbers.push_back(r);
        heads.emplace_back(date, heading);
      }));
  EXPECT_EQ(FieldText(buf, Field::Text).substr(0, 4), "kept");
  ASSERT_EQ(heads.size(), 449u);
  for (size_t i = 0; i < heads.size(); i += 97) {
    int32_t r = static_cast<int32_t>(i) + 2;
    EXPECT_EQ(numbers[i], r);
    std::string heading = "rec " + std::to_string(r);
    heading.resize(20, ' ');
    EXPECT_EQ(heads[i], (std::pair<std::string, std::string>{"12/21/93", heading}));
  }
  EXPECT_EQ(numbers.back(), 450);
}

TEST(ScramblingKey, SettingAcceptsOnlyTwentyTwoPunctuationCharacters) {
  std::string error, key = "unset";
  // Not set: the default, whatever an earlier call chose.
  ASSERT_TRUE(ScramblingKeyFrom("~}|{`_^]\\[@?>=<;:/.-,+", key, error));
  ASSERT_TRUE(ScramblingKeyFrom(nullptr, key, error));
  EXPECT_EQ(key, kKey);
  // clang-format off
  const char* bad[] = {
      "",
      "!#$%&()*+,-./:;<=>?@[",     // 21
      "!#$%&()*+,-./:;<=>?@[]^",   // 23
      "!#$%&()*+,-./:;<=>?@[a",    // a letter
      "!#$%&()*+,-./:;<=>?@[7",    // a digit
      "!#$%&()*+,-./:;<=>?@[ ",    // a blank
      "!#$%&()*+,-./:;<=>?@[\x7f",  // a control character
      "!#$%&()*+,-./:;<=>?@[\xa7",  // not ASCII
  };
  // clang-format on
  for (const char* value : bad) {
    error.clear();
    EXPECT_FALSE(ScramblingKeyFrom(value, key, error)) << value;
    EXPECT_NE(error.find("PENWICK_KEY"), std::string::npos);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    if (*value) {
      EXPECT_EQ(error.find(std::string(value).substr(0, 5)), std::string::npos);
    }
    EXPECT_EQ(key, kKey);
  }
  const std::string other = "~}|{`_^]\\[@?>=<;:/.-,+";
  ASSERT_TRUE(ScramblingKeyFrom(other.c_str(), key, error));
  EXPECT_EQ(key, other);
  ASSERT_TRUE(ScramblingKeyFrom(kKey.c_str(), key, error));
  EXPECT_EQ(key, kKey);
}

}  // namespace
