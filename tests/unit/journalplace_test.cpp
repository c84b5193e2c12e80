// What a journal or marker left by a kill may act on: only the bytes it wrote or was about to
// write, never another file that has the same inode, header and length (cp over the diary, or
// a new file given the freed inode); and, by its name, only the file it names: one of a file no
// longer in the folder is removed by its owner's next open there, and is passed over by
// everyone else.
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

#include "diary/append.h"
#include "diary/besidefiles.h"
#include "diary/diary.h"
#include "diary/journal.h"
#include "host/settings.h"
#include "support/diarycalls.h"
#include "support/diaryfolder.h"
#include "support/filebytes.h"
#include "support/leftbehind.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

constexpr off_t kSize = kPlainRecordSize;

class JournalPlaceTest : public support::DiaryFolderTest {
 protected:
  JournalPlaceTest() : DiaryFolderTest("journal-place") {}
  std::string Stored(int32_t r, const std::string& heading) {
    std::string stored(codec.RecordSize(), ' ');
    support::Ok(codec.Encode(r, Plain(heading), stored.data()));
    return stored;
  }
  // Writes bytes over the file at offset, in place: the inode (and its birth time) stays.
  static void WriteAt(const std::string& name, off_t offset, const std::string& bytes) {
    std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f << bytes;
  }
  static void Append(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::app) << bytes;
  }
  std::set<std::string> Beside(const std::string& in) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(in, ec))
      if (e.path().filename().string().rfind(".penwick-", 0) == 0) out.insert(e.path().filename().string());
    return out;
  }
  void ClearBeside(const std::string& in) {
    for (const std::string& name : Beside(in)) fs::remove(in + "/" + name);
  }
};

// A redo journal replays only onto a record whose every byte is the old record's or the new
// one's at that place; an undo journal cuts only where the record at the old length is the
// first the import wrote, whole or cut short. Each case kills a save of record 3 (or an import
// after three records) and then leaves the file as the case says, written in place.
TEST_F(JournalPlaceTest, AJournalActsOnlyWhereThePlaceHoldsItsBytes) {
  const std::string original = support::FileBytes(path);  // 3 records
  const std::string edited = Stored(3, "edited"), other = Stored(3, "another entry");
  const std::string first = Stored(4, "imported 1"), second = Stored(5, "imported 2");
  enum Outcome { Replayed, Untouched };
  struct Case {
    const char* what;
    bool undo;
    std::function<void()> after;  // what the kill and what came after left
    Outcome outcome;
  } cases[] = {
      {"redo: killed before its first byte", false, [] {}, Replayed},
      {"redo: killed 1000 bytes in", false, [&] { WriteAt(path, 2 * kSize, edited.substr(0, 1000)); },
       Replayed},
      {"redo: the record whole, the flush not done", false, [&] { WriteAt(path, 2 * kSize, edited); },
       Replayed},
      {"redo: new past a sector, old before it (a power loss)", false,
       [&] { WriteAt(path, 5632, edited.substr(static_cast<size_t>(5632 - 2 * kSize))); }, Replayed},
      {"redo: another entry there now (cp over: same inode, header, length)", false,
       [&] { WriteAt(path, 2 * kSize, other); }, Untouched},
      {"redo: one byte of the place neither old nor new", false,
       [&] { WriteAt(path, 2 * kSize + 2000, "\xff"); }, Untouched},
      {"undo: killed in the first record", true, [&] { Append(path, first.substr(0, 1000)); }, Replayed},
      {"undo: killed after its third record", true,
       [&] { Append(path, first + second + Stored(6, "imported 3")); }, Replayed},
      {"undo: another machine's copy with more entries (cp over: same inode and header)", true,
       [&] { Append(path, other + second + second); }, Untouched},
      {"undo: the file ends inside another entry's record", true,
       [&] { Append(path, other.substr(0, 1000)); }, Untouched},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    const std::string journal = c.undo ? support::LeaveJournal(path, 3 * kSize, "", true, -1, kSize, &first)
                                       : support::LeaveJournal(path, 2 * kSize, edited);
    c.after();
    const std::string before = support::FileBytes(path);
    std::string expected = before;
    if (c.outcome == Replayed) {
      expected = original;
      if (!c.undo) expected.replace(static_cast<size_t>(2 * kSize), edited.size(), edited);
    }
    // A reader is told of it exactly when an open with write access would act on it.
    {
      Diary reader(codec);
      bool pending = false;
      ASSERT_TRUE(support::OpenedReadOnly(reader, path, pending)) << c.what;
      EXPECT_EQ(pending, c.outcome == Replayed) << c.what;
    }
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path)) << c.what;
    EXPECT_TRUE(support::FileBytes(path) == expected) << c.what;
    // This user's own, replayed or stale: gone either way, and nothing to tell.
    EXPECT_FALSE(fs::exists(journal)) << c.what;
    EXPECT_TRUE(d.IgnoredJournals().empty()) << c.what;
  }
}

// The name of a journal or marker tells which file it is for. In the diary's folder an open
// with write access removes this user's own that name a file no longer there (removed, or its
// inode since given to another file) and this user's junk; a read-only open removes nothing; in
// the user's own folder only the open of the file one names removes it. Others' of other files
// are passed over by their names, and of this one told in one line with their number.
TEST_F(JournalPlaceTest, ANameTellsWhichFileAJournalOrMarkerIsFor) {
  support::TempDir state("journal-place-state");
  Settings settings;
  settings.stateHome = state.Path();
  SettingsScope scope(settings);
  const std::string own = state / "penwick";
  fs::create_directory(own);
  fs::permissions(own, fs::perms::owner_all);
  const std::string other = dir + "/other.cat", gone = dir + "/gone.cat";
  MakeDiary(other, "oth", 2);
  // What each name stands for, left in folder: the journals and markers of other.cat and of a
  // gone.cat since removed, junk, and one named for this diary's inode with another birth time.
  struct Left {
    std::string otherJournal, goneJournal, goneMarker, junk, reborn;
  };
  auto leave = [&](const std::string& folder) {
    Left left;
    auto moved = [&](const std::string& made) {
      const std::string to = folder + "/" + BaseNameOf(made);
      if (to != made) fs::rename(made, to);
      return to;
    };
    left.otherJournal = moved(support::LeaveJournal(other, kSize, Stored(2, "other")));
    MakeDiary(gone, "gone", 2);
    left.goneJournal = moved(support::LeaveJournal(gone, kSize, Stored(2, "gone")));
    left.goneMarker = moved(support::LeaveMarker(gone, Stored(3, "gone")));
    fs::remove(gone);
    left.junk = folder + "/.penwick-journal-junk";
    std::ofstream(left.junk) << "torn";
    fs::permissions(left.junk, fs::perms::owner_read | fs::perms::owner_write);
    UniqueFd fd(open(path.c_str(), O_RDONLY));
    struct stat st {};
    EXPECT_EQ(fstat(fd.Get(), &st), 0);
    FileIdentity identity;
    EXPECT_EQ(IdentityOf(fd.Get(), st, identity), 0);
    identity.birth = BirthTime{true, identity.birth.sec + 1, identity.birth.nsec};
    left.reborn = folder + "/" + BesideNameStart(kJournalPrefix, identity) + "Reborn";
    fs::copy_file(left.otherJournal, left.reborn);
    return left;
  };
  struct Case {
    const char* what;
    std::string folder;
    bool readOnly;
    bool goneRemoved;  // gone.cat's, the junk and the reborn one
  } cases[] = {
      {"an open beside the diary", dir, false, true},
      {"a read-only open beside the diary", dir, true, false},
      {"an open, the files in the user's own folder", own, false, false},
  };
  const std::string before = support::FileBytes(path);
  for (const Case& c : cases) {
    ClearBeside(dir);
    ClearBeside(own);
    const Left left = leave(c.folder);
    Diary d(codec);
    bool pending = false;
    ASSERT_TRUE(c.readOnly ? support::OpenedReadOnly(d, path, pending) : support::Opened(d, path)) << c.what;
    EXPECT_FALSE(pending) << c.what;
    EXPECT_TRUE(support::FileBytes(path) == before) << c.what;
    EXPECT_TRUE(fs::exists(left.otherJournal)) << c.what;
    for (const std::string& name : {left.goneJournal, left.goneMarker, left.reborn})
      EXPECT_EQ(fs::exists(name), !c.goneRemoved) << c.what << ": " << name;
    // Junk of this user's own goes with any open that may change the folder.
    EXPECT_EQ(fs::exists(left.junk), c.readOnly) << c.what;
    EXPECT_TRUE(d.IgnoredJournals().empty()) << c.what;
    d.Close();
    // other.cat's own open replays its journal.
    ASSERT_TRUE(support::Opened(d, other));
    EXPECT_FALSE(fs::exists(left.otherJournal)) << c.what;
  }

  if (geteuid() != 0) {
    std::cout << "skipped (needs root to give files away): another user's files\n";
    return;
  }
  ClearBeside(dir);
  ClearBeside(own);
  // Another user's: of a file gone, left alone unseen; of this diary, and junk, one line.
  MakeDiary(gone, "gone", 2);
  const std::string theirsGone = support::LeaveJournal(gone, kSize, Stored(2, "gone"));
  fs::remove(gone);
  std::vector<std::string> theirs{theirsGone};
  for (int i = 0; i < 4; ++i) theirs.push_back(support::LeaveJournal(path, kSize, Stored(2, "planted")));
  theirs.push_back(dir + "/.penwick-append-junk");
  std::ofstream(theirs.back()) << "junk";
  for (const std::string& name : theirs) ASSERT_EQ(chown(name.c_str(), 54321, 54321), 0);
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  EXPECT_TRUE(support::FileBytes(path) == before);
  for (const std::string& name : theirs) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_EQ(d.IgnoredJournals(),
            std::vector<std::string>{"ignored 5 files beside " + path + ": not the owner's"});
}

}  // namespace
