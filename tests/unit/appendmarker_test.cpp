// A new record appended with one data flush and a marker instead of a journal, and what the
// next open may do with a marker that a killed append left: cut the partial record back, and
// only then.
#include "diary/appendmarker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/journal.h"
#include "diary/sealedformat.h"
#include "host/settings.h"
#include "support/diarycalls.h"
#include "support/diaryfolder.h"
#include "support/filebytes.h"
#include "support/leftbehind.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

using support::StatOf;

class AppendMarkerTest : public support::DiaryFolderTest {
 protected:
  AppendMarkerTest() : DiaryFolderTest("append-marker") {}
  // The record an append to name writes in these tests, of the size of the diary's kind: bytes
  // that differ from block to block.
  static std::string Record(const std::string& name) {
    const bool sealed =
        support::FileBytes(name).compare(0, kSealedMagicSize, kSealedMagic, kSealedMagicSize) == 0;
    std::string record(sealed ? kSealedRecordSize : kPlainRecordSize, ' ');
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>('a' + (i * 7 + i / 64) % 26);
    return record;
  }
  // Leaves the marker of an append to name as a writer killed at once after making it would:
  // the file's status as it is now, or with its length taken as oldLength.
  std::string LeaveMarker(const std::string& name, off_t oldLength = -1) {
    return support::LeaveMarker(name, Record(name), oldLength);
  }
  std::set<std::string> Beside(const std::string& in) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(in, ec)) {
      std::string name = e.path().filename().string();
      if (name[0] == '.') out.insert(name);
    }
    return out;
  }
  static void Append(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::app) << bytes;
  }
};

constexpr off_t kSize = kPlainRecordSize;

// Every way a marker may stand beside a diary that ends in a partial record: the open never
// changes the file (the password is not given yet); the cut that follows the password happens
// only for this owner's marker of this file, within one record past its old length, and a
// read-only open is told of exactly those.
TEST_F(AppendMarkerTest, TheFileIsCutBackOnlyWhereItsOwnMarkerSaysSo) {
  const std::string whole = support::FileBytes(path);  // 3 records
  const std::string other = dir + "/other.cat";
  MakeDiary(other, "oth", 2);
  const std::string sealed = dir + "/sealed.cat";
  const std::string sealedWhole = std::string(kSealedMagic, kSealedMagicSize) +
                                  std::string(3 * kSealedRecordSize - kSealedMagicSize, 's');
  enum Outcome { Cut, Unchanged };
  enum Left { Removed, Kept };
  struct Case {
    const char* what;
    std::function<std::string()> leave;  // makes the state; the marker's path
    std::string file;                    // the diary the case is about
    Outcome outcome;
    Left marker;
    const char* reason;  // of the ignored line, or none
    bool needsRoot = false;
  };
  const std::string torn(1000, 't');
  // The record's first bytes reached the diary; the old length 3 records, whose end is 14 bytes
  // past a multiple of 64, so that the record's first block is 50 bytes long.
  auto killed = [&](const std::string& name, size_t bytes) {
    return [this, name, bytes]() {
      std::string m = LeaveMarker(name);
      Append(name, Record(name).substr(0, bytes));
      return m;
    };
  };
  const Case cases[] = {
      {"scrambled, the record's first block", killed(path, 50), path, Cut, Removed, nullptr},
      {"scrambled, 1000 bytes", killed(path, 1000), path, Cut, Removed, nullptr},
      {"scrambled, up to a page", killed(path, 8192 - 3 * kSize), path, Cut, Removed, nullptr},
      {"scrambled, all but 1 byte", killed(path, kSize - 1), path, Cut, Removed, nullptr},
      {"sealed, 2000 bytes of a 2778-byte record", killed(sealed, 2000), sealed, Cut, Removed, nullptr},
      {"sealed, all but 1 byte", killed(sealed, kSealedRecordSize - 1), sealed, Cut, Removed, nullptr},
      {"scrambled, 1 byte: less than a block, nothing to tell it by", killed(path, 1), path, Unchanged,
       Removed, nullptr},
      {"2,000 bytes that the program never wrote (a copy in place, the same inode)",
       [&]() {
         std::string m = LeaveMarker(path);
         Append(path, std::string(2000, 'z'));
         return m;
       },
       path, Unchanged, Removed, nullptr},
      {"the record's first block, then other bytes",
       [&]() {
         std::string m = LeaveMarker(path);
         Append(path, Record(path).substr(0, 50) + std::string(500, 'z'));
         return m;
       },
       path, Unchanged, Removed, nullptr},
      {"no marker",
       [&]() {
         Append(path, torn);
         return std::string();
       },
       path, Unchanged, Removed, nullptr},
      {"readable by the group",
       [&]() {
         std::string m = killed(path, 1000)();
         chmod(m.c_str(), 0640);
         return m;
       },
       path, Unchanged, Kept, "not written by this diary's owner"},
      {"a second link",
       [&]() {
         std::string m = killed(path, 1000)();
         link(m.c_str(), (dir + "/linked").c_str());
         return m;
       },
       path, Unchanged, Kept, "not written by this diary's owner"},
      {"another user's",
       [&]() {
         std::string m = killed(path, 1000)();
         EXPECT_EQ(chown(m.c_str(), 54321, 54321), 0);
         return m;
       },
       path, Unchanged, Kept, "not the owner's", true},
      {"names another diary",
       [&]() {
         std::string m = LeaveMarker(other);
         Append(path, torn);
         return m;
       },
       path, Unchanged, Kept, nullptr},
      {"names this diary's inode, but in what it holds only",
       [&]() {
         // Another diary's marker renamed as this one's: what it holds names the other.
         std::string m = LeaveMarker(other);
         const std::string beside = LeaveMarker(path);
         fs::rename(m, beside);
         Append(path, Record(path).substr(0, 1000));
         return beside;
       },
       path, Unchanged, Kept, "not one record of this diary"},
      {"a whole record past the old length and more",
       [&]() {
         std::string m = LeaveMarker(path);
         Append(path, std::string(kSize + 100, 'p'));
         return m;
       },
       path, Unchanged, Removed, nullptr},
      {"exactly the whole record",
       [&]() {
         std::string m = LeaveMarker(path);
         Append(path, std::string(kSize, 'p'));
         return m;
       },
       path, Unchanged, Removed, nullptr},
      {"exactly the old length", [&]() { return LeaveMarker(path); }, path, Unchanged, Removed, nullptr},
      {"shorter than the old length",
       [&]() {
         std::string m = LeaveMarker(path);
         fs::resize_file(path, 2 * kSize + 1000);
         return m;
       },
       path, Unchanged, Removed, nullptr},
      {"another header since",
       [&]() {
         std::string m = killed(path, 1000)();
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         f << "x";
         return m;
       },
       path, Unchanged, Removed, nullptr},
      {"an old length of no whole records", [&]() { return LeaveMarker(path, 2 * kSize + 5); }, path,
       Unchanged, Kept, "not one record of this diary"},
      {"an old length short of the header",
       [&]() {
         std::string m = LeaveMarker(path, 0);
         return m;
       },
       path, Unchanged, Kept, "not one record of this diary"},
      {"a sealed diary, the old length in records of the plain kind",
       [&]() {
         std::string m = LeaveMarker(sealed, 3 * kSize);
         Append(sealed, torn);
         return m;
       },
       sealed, Unchanged, Kept, "not one record of this diary"},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "skipped (needs root to give a file away): " << c.what << "\n";
      continue;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole;
    std::ofstream(sealed, std::ios::binary | std::ios::trunc) << sealedWhole;
    for (const std::string& name : Beside(dir)) fs::remove(dir + "/" + name);
    const std::string marker = c.leave();
    const std::string before = support::FileBytes(c.file);
    {
      // A read-only open cannot cut: it is told whether an open with write access would.
      Diary reader(codec);
      bool opened = false, pending = false;
      support::Ok(reader.OpenReadOnly(c.file, opened, pending));
      ASSERT_TRUE(opened) << c.what;
      EXPECT_EQ(pending, c.outcome == Cut) << c.what;
    }
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, c.file)) << c.what;
    // Opened, no password given: nothing is cut.
    EXPECT_TRUE(support::FileBytes(c.file) == before) << c.what;
    std::vector<std::string> named;
    support::Ok(d.CutInterruptedAppend(named));
    EXPECT_TRUE(named.empty()) << c.what;
    const std::string& wholeFile = c.file == sealed ? sealedWhole : whole;
    const std::string& expected = c.outcome == Cut ? wholeFile : before;
    EXPECT_EQ(fs::file_size(c.file), expected.size()) << c.what;
    EXPECT_TRUE(support::FileBytes(c.file) == expected) << c.what;
    if (!marker.empty()) {
      EXPECT_EQ(fs::exists(marker), c.marker == Kept) << c.what;
    }
    // What was left alone is told by the open, before the password.
    const std::vector<std::string>& ignored = d.IgnoredJournals();
    if (c.reason != nullptr) {
      ASSERT_EQ(ignored.size(), 1u) << c.what;
      EXPECT_EQ(ignored[0], "ignored " + marker + ": " + c.reason) << c.what;
    } else {
      EXPECT_TRUE(ignored.empty()) << c.what;
    }
    d.Close();
    fs::remove(dir + "/linked");
  }
}

// An append leaves nothing beside the diary, makes one data flush and no full one, and writes
// no journal; a failed flush takes the record back.
TEST_F(AppendMarkerTest, AnAppendFlushesOnceAndLeavesNothing) {
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  {
    // Neither a file flush (a journal's or its folder's) nor a second data flush is made.
    FileFaultForTest noSync(FileCall::Sync, 1, EIO);
    support::Ok(d.WriteRecord(4, Plain("one flush")));
  }
  {
    FileFaultForTest noSecond(FileCall::DataSync, 2, EIO);
    support::Ok(d.WriteRecord(5, Plain("again")));
  }
  EXPECT_EQ(support::Records(d), 5);
  EXPECT_TRUE(Beside(dir).empty());
  const std::string before = support::FileBytes(path);
  {
    FileFaultForTest failed(FileCall::DataSync, 1, EIO);
    EXPECT_EQ(d.WriteRecord(6, Plain("not flushed")).err, EIO);
  }
  EXPECT_EQ(support::FileBytes(path), before);
  EXPECT_TRUE(Beside(dir).empty());
  // The header of a new diary, and a record written over another, still go through the journal
  // and its flushes.
  d.Close();
  fs::remove(path);
  ASSERT_TRUE(support::Opened(d, path));
  {
    FileFaultForTest journal(FileCall::Sync, 1, EIO);
    EXPECT_EQ(d.WriteRecord(1, Plain("header")).err, EIO);
  }
  EXPECT_FALSE(fs::exists(path));  // a new diary without its header is not left behind
  d.Close();
  ASSERT_TRUE(support::Opened(d, path));
  support::Ok(d.WriteRecord(1, Plain("header")));
  support::Ok(d.WriteRecord(2, Plain("entry")));
  {
    FileFaultForTest journal(FileCall::Sync, 1, EIO);
    EXPECT_EQ(d.WriteRecord(2, Plain("overwritten")).err, EIO);
  }
  EXPECT_EQ(support::Records(d), 2);
  EXPECT_TRUE(Beside(dir).empty());
}

// An append whose marker the diary's folder does not take puts it in the user's own folder,
// where the cut after the next password looks too; a marker that cannot be removed is emptied,
// and the next open removes it.
TEST_F(AppendMarkerTest, MarkerInTheUsersFolderAndOneThatCannotBeRemoved) {
  support::TempDir state("append-state");
  Settings settings;
  settings.stateHome = state.Path();
  SettingsScope scope(settings);
  const std::string own = state / "penwick";
  std::string marker;
  {
    FileFaultForTest refuse(FileCall::Temp, 1, EACCES);
    marker = LeaveMarker(path);
  }
  EXPECT_EQ(DirectoryOf(marker), own);
  EXPECT_EQ(StatOf(own).st_mode & 07777, 0700u);
  const std::string whole = support::FileBytes(path);
  Append(path, Record(path).substr(0, 1500));
  {
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path));
    std::vector<std::string> named;
    support::Ok(d.CutInterruptedAppend(named));
    EXPECT_TRUE(named.empty());
  }
  EXPECT_EQ(support::FileBytes(path), whole);
  EXPECT_FALSE(fs::exists(marker));

  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  {
    FileFaultForTest stays(FileCall::Unlink, 1, EACCES);
    support::Ok(d.WriteRecord(4, Plain("saved")));
  }
  EXPECT_EQ(support::Records(d), 4);
  const std::set<std::string> left = Beside(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(fs::file_size(dir + "/" + *left.begin()), 0u);
  d.Close();
  ASSERT_TRUE(support::Opened(d, path));
  EXPECT_TRUE(Beside(dir).empty());
  EXPECT_EQ(support::Records(d), 4);
}

}  // namespace
