// Journals that this diary's owner did not write for the file as it is now: planted ones, ones
// of an older file that had the same inode, and the user's own folder for a save in a folder
// that takes no new file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "diary/diary.h"
#include "diary/journal.h"
#include "diary/scramble.h"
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

class JournalTrustTest : public support::DiaryFolderTest {
 protected:
  JournalTrustTest() : DiaryFolderTest("journal-trust") {}
  std::string Stored(int32_t r, const std::string& heading) {
    std::string stored(codec.RecordSize(), ' ');
    support::Ok(codec.Encode(r, Plain(heading), stored.data()));
    return stored;
  }
  // Leaves a journal of bytes at offset of name, as a writer killed before its first byte
  // reached the diary; as claims it, when given, says the diary's status (its length) was. An
  // undo journal's first record is one of 'f's. The journal's path.
  std::string LeaveJournal(const std::string& name, off_t offset, const std::string& bytes,
                           bool cutAfter = false, std::optional<off_t> oldLength = std::nullopt,
                           size_t recordSize = kPlainRecordSize) {
    const std::string first(recordSize, 'f');
    return support::LeaveJournal(name, offset, bytes, cutAfter, oldLength.value_or(-1), recordSize,
                                 cutAfter ? &first : nullptr);
  }
  std::set<std::string> Journals(const std::string& in) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(in, ec)) {
      std::string name = e.path().filename().string();
      if (name.rfind(kJournalPrefix, 0) == 0) out.insert(name);
    }
    return out;
  }
  std::string Heading(Diary& d, int32_t r) {
    RecordBuffer plain;
    EXPECT_TRUE(support::ReadWhole(d, r, plain));
    std::string h = FieldText(plain, Field::Heading);
    return h.substr(0, h.find_last_not_of(' ') + 1);
  }
  // Opens path once and gives the journals it left alone.
  std::vector<std::string> OpenAndIgnored() {
    Diary d(codec);
    EXPECT_TRUE(support::Opened(d, path));
    return d.IgnoredJournals();
  }
};

// A journal whose file anyone else could have made or changed is never acted on: the diary
// opens as it is, the journal stays, and the user is told once.
TEST_F(JournalTrustTest, JournalNotTheOwnersOwnIsLeftAlone) {
  const char* const notWritten = "not written by this diary's owner";
  struct Case {
    const char* what;
    void (*spoil)(const std::string& journal);
    bool needsRoot;
    const char* reason;
  } cases[] = {
      {"readable by the group", [](const std::string& j) { chmod(j.c_str(), 0640); }, false, notWritten},
      {"writable by others", [](const std::string& j) { chmod(j.c_str(), 0602); }, false, notWritten},
      {"a second link", [](const std::string& j) { link(j.c_str(), (DirectoryOf(j) + "/linked").c_str()); },
       false, notWritten},
      // Judged by its status alone, never opened.
      {"another user's", [](const std::string& j) { EXPECT_EQ(chown(j.c_str(), 54321, 54321), 0); }, true,
       "not the owner's"},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "skipped (needs root to give a file away): " << c.what << "\n";
      continue;
    }
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(kJournalPrefix, 0) == 0) fs::remove(e.path());
    const std::string journal = LeaveJournal(path, 2 * kPlainRecordSize, Stored(3, "planted"));
    c.spoil(journal);
    const std::string before = support::FileBytes(path);
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, path)) << c.what;
    EXPECT_EQ(support::FileBytes(path), before) << c.what;
    EXPECT_TRUE(fs::exists(journal)) << c.what;
    ASSERT_EQ(d.IgnoredJournals().size(), 1u) << c.what;
    EXPECT_EQ(d.IgnoredJournals()[0], "ignored " + journal + ": " + c.reason) << c.what;
    // Once per run: the same object opening again does not say it twice.
    d.Close();
    ASSERT_TRUE(support::Opened(d, path));
    EXPECT_EQ(d.IgnoredJournals().size(), 1u) << c.what;
  }
}

// The owner's own journal that holds what no write of this program leaves: never replayed,
// never removed.
TEST_F(JournalTrustTest, JournalThatIsNotOneRecordIsLeftAlone) {
  const off_t size = kPlainRecordSize, length = 3 * size;
  const std::string record = Stored(3, "bad");
  struct Case {
    const char* what;
    off_t offset;
    std::string bytes;
    bool cutAfter;
    off_t oldLength;
  } cases[] = {
      {"redo: less than a record", 2 * size, record.substr(0, 100), false, length},
      {"redo: more than a record", 2 * size, record + "x", false, length},
      {"redo: not at a record's place", 2 * size + 100, record, false, length},
      {"redo: far past the end (a 1 TB sparse file)", off_t{1} << 40, record, false, length},
      {"redo: zeros over the header", 100, std::string(16, '\0'), false, length},
      {"undo: cuts below the header", 0, std::string(100, 'x'), true, 100},
      {"undo: cuts to the header's middle", 0, "", true, size / 2},
      {"undo: a whole record", size, record, true, 2 * size},
      {"undo: not at the old length", 2 * size, std::string(100, 'x'), true, length},
  };
  for (const Case& c : cases) {
    const std::string journal = LeaveJournal(path, c.offset, c.bytes, c.cutAfter, c.oldLength);
    const std::string before = support::FileBytes(path);
    const std::vector<std::string> ignored = OpenAndIgnored();
    EXPECT_EQ(support::FileBytes(path), before) << c.what;
    EXPECT_TRUE(fs::exists(journal)) << c.what;
    ASSERT_EQ(ignored.size(), 1u) << c.what;
    EXPECT_EQ(ignored[0], "ignored " + journal + ": not one record of this diary") << c.what;
    fs::remove(journal);
  }
}

// A journal left by a save killed in another file that had this inode (A.cat removed, B.cat
// copied in), or in this file before it changed: this user's own is removed unreplayed.
TEST_F(JournalTrustTest, JournalOfAnOlderFileIsRemovedUnreplayed) {
  const off_t size = kPlainRecordSize;
  const std::string other = dir + "/other.cat";
  MakeDiary(other, "oth", 4);
  struct Case {
    const char* what;
    std::string content;  // the diary's bytes now, written in place (the inode stays)
  } cases[] = {
      {"another diary's header", support::FileBytes(other).substr(0, static_cast<size_t>(3 * size))},
      {"longer than the write's end",
       support::FileBytes(path) + support::FileBytes(path).substr(0, static_cast<size_t>(2 * size))},
      {"shorter than before the write", support::FileBytes(path).substr(0, static_cast<size_t>(2 * size))},
  };
  const std::string original = support::FileBytes(path);
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    // An append of record 4 and an overwrite of record 2, both killed before their first byte.
    for (off_t offset : {3 * size, size}) {
      const std::string journal = LeaveJournal(path, offset, Stored(2, "stale"));
      std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
      const std::vector<std::string> ignored = OpenAndIgnored();
      EXPECT_EQ(support::FileBytes(path), c.content) << c.what << " " << offset;
      EXPECT_FALSE(fs::exists(journal)) << c.what << " " << offset;
      EXPECT_TRUE(ignored.empty()) << c.what;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
    }
  }
}

// The checks pass what the program's own kills leave: a sealed diary's longer records, an
// append cut anywhere in its record, and an undo journal at any length from the old one.
TEST_F(JournalTrustTest, OwnJournalOfTheFileAsItIsIsReplayed) {
  // A sealed diary by its magic: three records of the longer kind.
  const size_t sealedSize = kSealedRecordSize;
  const std::string sealed = dir + "/sealed.cat";
  std::string bytes =
      std::string(kSealedMagic, kSealedMagicSize) + std::string(3 * sealedSize - kSealedMagicSize, 's');
  std::ofstream(sealed, std::ios::binary) << bytes;
  const std::string record(sealedSize, 'n');
  for (size_t torn : {size_t{0}, size_t{1000}, sealedSize}) {
    std::ofstream(sealed, std::ios::binary | std::ios::trunc) << bytes;
    const std::string journal =
        LeaveJournal(sealed, static_cast<off_t>(3 * sealedSize), record, false, std::nullopt, sealedSize);
    std::ofstream(sealed, std::ios::binary | std::ios::app) << record.substr(0, torn);
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, sealed));
    EXPECT_EQ(support::FileBytes(sealed), bytes + record) << torn;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(d.IgnoredJournals().empty());
  }
  // A record of the plain kind is not one of a sealed diary.
  std::ofstream(sealed, std::ios::binary | std::ios::trunc) << bytes;
  const std::string plainJournal =
      LeaveJournal(sealed, static_cast<off_t>(2 * kPlainRecordSize), Stored(3, "plain"));
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, sealed));
  EXPECT_EQ(support::FileBytes(sealed), bytes);
  EXPECT_TRUE(fs::exists(plainJournal));
  EXPECT_EQ(d.IgnoredJournals().size(), 1u);
}

// A save in a folder that takes no new file: the journal goes to the user's own folder (made
// 0700 with the parents it needs), and the next open replays it from there.
TEST_F(JournalTrustTest, JournalGoesToTheUsersFolderWhenTheDiarysTakesNone) {
  EXPECT_EQ(UserJournalDirectoryFrom("/state", "/home/u"), "/state/penwick");
  EXPECT_EQ(UserJournalDirectoryFrom(nullptr, "/home/u"), "/home/u/.local/state/penwick");
  EXPECT_EQ(UserJournalDirectoryFrom("state", "/home/u"), "/home/u/.local/state/penwick");
  EXPECT_EQ(UserJournalDirectoryFrom("", nullptr), "");

  support::TempDir state("journal-state");
  Settings settings;
  settings.stateHome = state / "a/b";
  SettingsScope scope(settings);
  const std::string own = state / "a/b/penwick";
  std::string journal;
  {
    // The diary's folder refuses the journal's file, as a folder without write access does.
    FileFaultForTest refuse(FileCall::Temp, 1, EACCES);
    journal = LeaveJournal(path, 3 * kPlainRecordSize, Stored(4, "kept aside"));
  }
  EXPECT_EQ(DirectoryOf(journal), own);
  for (const std::string& made : {state / "a", state / "a/b", own})
    EXPECT_EQ(StatOf(made).st_mode & 07777, 0700u) << made;
  EXPECT_TRUE(Journals(dir).empty());
  Diary d(codec);
  ASSERT_TRUE(support::Opened(d, path));
  EXPECT_EQ(support::Records(d), 4);
  EXPECT_EQ(Heading(d, 4), "kept aside");
  EXPECT_TRUE(Journals(own).empty());
  d.Close();

  // Where the user's folder cannot be made either, the save goes on without a journal.
  std::ofstream(state / "file") << "x";
  settings.stateHome = state / "file";
  ASSERT_TRUE(support::Opened(d, path));
  {
    FileFaultForTest refuse(FileCall::Temp, 1, EROFS);
    support::Ok(d.WriteRecord(4, Plain("no journal")));
  }
  EXPECT_EQ(support::Records(d), 4);
  EXPECT_EQ(Heading(d, 4), "no journal");
  EXPECT_TRUE(Journals(dir).empty());
}

// The user's own folder is used only while it and the folder holding it are this user's and
// writable by no one else; otherwise nothing is made or read there, and it is said once.
TEST_F(JournalTrustTest, TheUsersFolderIsUsedOnlyWhileItIsTheirsAlone) {
  struct Case {
    const char* what;
    mode_t parentMode, folderMode;  // 0: missing
    bool make, theirs, usable;
    const char* notYours;  // "parent" or "folder": the one named, or none
  } cases[] = {
      {"the user's, made", 0700, 0, true, false, true, nullptr},
      {"the user's, there", 0755, 0700, false, false, true, nullptr},
      {"not there, nothing to read", 0700, 0, false, false, false, nullptr},
      {"a parent anyone may write in", 0777, 0, true, false, false, "parent"},
      {"a folder others may write in", 0700, 0770, false, false, false, "folder"},
      {"a parent of another user's", 0755, 0, true, true, false, "parent"},
  };
  for (const Case& c : cases) {
    if (c.theirs && geteuid() != 0) {
      std::cout << "skipped (needs root to give a folder away): " << c.what << "\n";
      continue;
    }
    support::TempDir state("journal-folder");
    const std::string parent = state / "state", folder = parent + "/penwick";
    fs::create_directory(parent);
    chmod(parent.c_str(), c.parentMode);
    if (c.folderMode != 0) {
      fs::create_directory(folder);
      chmod(folder.c_str(), c.folderMode);
    }
    if (c.theirs) {
      ASSERT_EQ(chown(parent.c_str(), 54321, 54321), 0);
    }
    std::vector<std::string> lines;
    EXPECT_EQ(UsableUserFolder(folder, c.make, lines), c.usable) << c.what;
    EXPECT_EQ(UsableUserFolder(folder, c.make, lines), c.usable) << c.what;
    if (c.notYours != nullptr) {
      const std::string named = std::string(c.notYours) == "parent" ? parent : folder;
      EXPECT_EQ(lines, std::vector<std::string>{"ignored " + named + ": not yours"}) << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
    // A folder is made only where it is then the user's alone.
    EXPECT_EQ(fs::exists(folder), c.folderMode != 0 || c.usable) << c.what;
  }
}

}  // namespace

namespace {

// A diary opened for reading only replays nothing and says whether a save of it is pending.
TEST_F(JournalTrustTest, ReadOnlyOpenTellsOfAPendingSaveAndChangesNothing) {
  bool pending = true;
  {
    Diary d(codec);
    ASSERT_TRUE(support::OpenedReadOnly(d, path, pending));
    EXPECT_FALSE(pending);
    EXPECT_EQ(support::Records(d), 3);
  }
  const std::string journal = LeaveJournal(path, 3 * kPlainRecordSize, Stored(4, "pending"));
  const std::string planted = LeaveJournal(path, 3 * kPlainRecordSize, Stored(4, "planted"));
  chmod(planted.c_str(), 0644);  // not one that counts
  const std::string before = support::FileBytes(path);
  {
    Diary d(codec);
    ASSERT_TRUE(support::OpenedReadOnly(d, path, pending));
    EXPECT_TRUE(pending);
    // The lock is held as by any open.
    Diary second(codec);
    EXPECT_FALSE(support::Opened(second, path));
  }
  EXPECT_EQ(support::FileBytes(path), before);
  EXPECT_TRUE(fs::exists(journal));
  fs::remove(journal);
  Diary d(codec);
  ASSERT_TRUE(support::OpenedReadOnly(d, path, pending));
  EXPECT_FALSE(pending);
}

}  // namespace
