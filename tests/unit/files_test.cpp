/*
 * Checks the file calls that the rest of the program builds on: atomic replacement, complete
 * writes, bounded reads, directory listing, and opening a file only when it is the user's own.
 * Tests run on real files in a temporary directory. For failures that are hard to bring about, a
 * FileFaultForTest makes a chosen kind of call fail with a chosen errno while it is in scope. The
 * tests then look at the disk as well as at the answer, since a failed call must also leave the
 * right files behind.
 */
#include "host/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/filebytes.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

// A set makes the comparison independent of the order in which the directory is listed, and an
// extra name, such as a temporary file left behind, shows up.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  // Passing a UniqueFd asks for the new file's descriptor to be kept open; the same pointer sets
  // the matching option, so the two can't disagree.
  int Replace(const std::string& bytes, UniqueFd* kept = nullptr, mode_t mode = 0640) {
    return ReplaceAtomically(
        path, ReplaceOptions{".new-", mode, kept != nullptr}, [&](int fd) { return WriteAll(fd, bytes); },
        kept);
  }
  support::TempDir temp{"files"};
  std::string path = temp / "target";
};

TEST_F(FilesTest, ReplaceAtomicallyPutsTheNewFileInPlaceWithItsMode) {
  std::ofstream(path) << "old content";
  ASSERT_EQ(Replace("new content"), 0);
  EXPECT_EQ(support::FileBytes(path), "new content");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"target"});

  // Kept: the descriptor is the new file's, and it holds the lock from its creation.
  UniqueFd kept;
  ASSERT_EQ(Replace("kept", &kept), 0);
  ASSERT_TRUE(kept.Valid());
  struct stat held, named;
  ASSERT_EQ(fstat(kept.Get(), &held), 0);
  ASSERT_EQ(stat(path.c_str(), &named), 0);
  // Equal inode numbers show that the descriptor belongs to the file now under the name, not to
  // the one it replaced.
  EXPECT_EQ(held.st_ino, named.st_ino);
  UniqueFd other(open(path.c_str(), O_RDONLY));
  // This is a second open in the same process. The lock must refuse it all the same, which a lock
  // held per process would not do.
  EXPECT_NE(LockFile(other.Get()), 0);
}

// A failure at any step before the rename leaves the old file as it was and no new file; the
// caller gets the errno.
TEST_F(FilesTest, ReplaceAtomicallyFailingLeavesTheOldFile) {
  struct Case {
    FileCall call;
    // written is how many bytes still reach the file before the error: in the write case "new"
    // lands and then the disk is full, so a partly written file has to be removed.
    int nth, err, written;
  };
  const Case cases[] = {
      {FileCall::Temp, 1, ENOSPC, 0}, {FileCall::Lock, 1, EIO, 0},      {FileCall::Write, 1, ENOSPC, 3},
      {FileCall::Sync, 1, EIO, 0},    {FileCall::Rename, 1, EACCES, 0}, {FileCall::Mode, 1, EPERM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    std::ofstream(path, std::ios::trunc) << "old content";
    UniqueFd kept;
    int err;
    {
      // The inner block disarms the fault before the checks below touch the files.
      FileFaultForTest fault(c.call, c.nth, c.err, c.written);
      err = Replace("new content", &kept);
    }
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(kept.Valid());
    EXPECT_EQ(support::FileBytes(path), "old content");
    EXPECT_EQ(Names(temp.Path()), std::set<std::string>{"target"});
  }
  // What fill answers is the answer.
  int err = ReplaceAtomically(path, ReplaceOptions{".new-", 0600, false}, [](int) { return EDQUOT; });
  EXPECT_EQ(err, EDQUOT);
  EXPECT_EQ(support::FileBytes(path), "old content");
}

// The calls on a name go through the seam too: each fails with the errno asked for, and does
// nothing to the file.
TEST_F(FilesTest, PathCallsFailWhenTheirKindIsArmed) {
  std::ofstream(path) << "kept";
  struct stat info;
  struct Case {
    const char* what;
    FileCall call;
    std::function<int()> run;
  };
  const std::string dir = temp / "made";
  const Case cases[] = {
      {"stat", FileCall::PathStat, [&] { return StatPath(path, info); }},
      {"lstat", FileCall::PathStat, [&] { return LstatPath(path, info); }},
      {"access", FileCall::PathStat, [&] { return AccessPath(path, R_OK); }},
      {"unlink", FileCall::Unlink, [&] { return RemoveFile(path); }},
      {"mkdir", FileCall::MakeDir, [&] { return MakeDirectory(dir, 0700); }},
      {"fchmod", FileCall::Mode,
       [&] {
         // Opening isn't the armed kind, so only the mode change fails. This case must stay last:
         // unarmed, it takes away every permission on the file, and a later case couldn't read it
         // unless run as root.
         UniqueFd fd(OpenFile(path, O_RDONLY));
         return ChangeMode(fd.Get(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      FileFaultForTest fault(c.call, 1, EROFS);
      // Cleared so that the EROFS seen below must come from this call and not from the case
      // before.
      errno = 0;
      EXPECT_EQ(c.run(), -1);
      EXPECT_EQ(errno, EROFS);
    }
    EXPECT_EQ(support::FileBytes(path), "kept");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(c.run(), 0);  // unarmed, the call is made
    // The real calls change the disk, and the next cases expect the file to be there with its text
    // and the directory to be absent.
    if (c.call == FileCall::Unlink) std::ofstream(path) << "kept";
    if (c.call == FileCall::MakeDir) fs::remove(dir);
  }
}

TEST_F(FilesTest, WriteAllFinishesShortWritesAndWaitsOutAFullPipe) {
  int fds[2];
  // Both ends are non-blocking, so a full pipe answers EAGAIN and WriteAll has to wait and go on
  // rather than give up.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  UniqueFd reader(fds[0]), writer(fds[1]);
  const std::string bytes(1 << 20, 'x');  // far more than a pipe holds
  std::string got;
  std::thread drain([&] {
    char buffer[65536];
    while (got.size() < bytes.size()) {
      ssize_t n = read(reader.Get(), buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      // An empty pipe gives -1 here, not an end of file; the reader sleeps a millisecond and tries
      // again.
      if (n < 0) usleep(1000);
    }
  });
  EXPECT_EQ(WriteAll(writer.Get(), bytes), 0);
  // The thread appends to got, so it must have ended before got is read here.
  drain.join();
  // Compared inside EXPECT_TRUE so that a failure doesn't print a megabyte of text.
  EXPECT_TRUE(got == bytes);

  // A disk filling up: part of the bytes land, then the retry fails.
  UniqueFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  {
    FileFaultForTest fault(FileCall::Write, 1, ENOSPC, 4);
    EXPECT_EQ(WriteAll(file.Get(), "abcdefgh"), ENOSPC);
  }
  EXPECT_EQ(support::FileBytes(path), "abcd");
  // Writing at offset 1 changes only the two bytes there; the "d" after them shows that the file
  // is neither cut nor appended to.
  EXPECT_EQ(WriteAllAt(file.Get(), "XY", 1), 0);
  EXPECT_EQ(support::FileBytes(path), "aXYd");
}

TEST_F(FilesTest, ReadsStopAtTheLimitOrTheEnd) {
  std::string bytes;
  // The letters repeat every 26 bytes, which doesn't divide 65536, so a block of that size read
  // twice or left out would show.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  std::ofstream(path, std::ios::binary) << bytes;
  std::string data;
  // The limits cover nothing, one byte, both sides of 65536, the exact size and more than the file
  // holds; the last must give the whole file without an error.
  const size_t limits[] = {0, 1, 65536, 65537, 150000, 200000, 1 << 20};
  for (size_t limit : limits) {
    ASSERT_EQ(ReadFileUpTo(path, limit, data), 0) << limit;
    EXPECT_TRUE(data == bytes.substr(0, limit)) << limit << ": " << data.size() << " bytes";
  }
  UniqueFd fd(open(path.c_str(), O_RDONLY));
  char part[10];
  size_t got = 0;
  // Ten bytes are asked for where five remain. Reaching the end is no error; got tells how many
  // came.
  EXPECT_EQ(ReadUpToAt(fd.Get(), part, sizeof part, 199995, got), 0);
  EXPECT_EQ(std::string(part, got), bytes.substr(199995));
  {
    FileFaultForTest fault(FileCall::Read, 1, EIO);
    EXPECT_EQ(ReadUpTo(fd.Get(), part, sizeof part, got), EIO);
  }
  EXPECT_EQ(ReadFileUpTo(temp / "missing", 10, data), ENOENT);
  // A failed read also empties the string, which still held the earlier contents.
  EXPECT_TRUE(data.empty());
}

TEST_F(FilesTest, ListingNamesEveryEntryOrTheError) {
  for (const char* name : {"a.cat", ".hidden", "b"}) std::ofstream(temp / name) << "x";
  fs::create_directory(temp / "dir");
  std::vector<std::string> names;
  ASSERT_EQ(ListDirectory(temp.Path(), names), 0);
  // Directory order isn't defined, so the names are sorted first. The entries "." and ".." are not
  // among them.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.cat", "b", "dir"}));
  EXPECT_EQ(ListDirectory(temp / "missing", names), ENOENT);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ListDirectory(temp / "b", names), ENOTDIR);
}

// Only the running user's own file, reached through links of the user's own: what each kind of
// name leads to, and whether it may be written into. Another owner is tried where the test may
// give files away (as root).
TEST_F(FilesTest, OwnFilesAreReachedOnlyThroughOwnLinks) {
  const bool root = geteuid() == 0;
  std::ofstream(temp / "mine") << "x";
  std::ofstream(temp / "twice") << "x";
  // A hard link gives the file a link count of 2, under either name.
  ASSERT_EQ(link((temp / "twice").c_str(), (temp / "twice2").c_str()), 0);
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_directory(temp / "sub");
  fs::create_symlink("mine", temp / "link");
  // A relative target is taken from the link's own directory. The path found keeps its "sub/.."
  // and isn't tidied, so "sub" has to exist.
  fs::create_symlink("sub/../link", temp / "chain");
  fs::create_symlink("nothing", temp / "dangling");
  fs::create_symlink("loop2", temp / "loop1");
  fs::create_symlink("loop1", temp / "loop2");
  if (root) {
    std::ofstream(temp / "theirs") << "x";
    ASSERT_EQ(chown((temp / "theirs").c_str(), 47123, 47123), 0);
    fs::create_symlink("mine", temp / "their-link");
    // lchown changes the owner of the link itself. The file it leads to is still the user's, so
    // this case fails on the link alone.
    ASSERT_EQ(lchown((temp / "their-link").c_str(), 47123, 47123), 0);
    fs::create_symlink("theirs", temp / "link-to-theirs");
  }
  struct Case {
    const char* name;
    int err;
    bool linksYours;   // FollowOwnLinks
    const char* file;  // where it led
    bool fileYours;    // OpenOwnFile
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"mine", 0, true, "mine", true},
      {"link", 0, true, "mine", true},
      {"chain", 0, true, "sub/../mine", true},
      {"twice", 0, true, "twice", false},  // a second name another may read it by
      {"fifo", 0, true, "fifo", false},
      {"dangling", 0, false, "", false},
      {"loop1", 0, false, "", false},
      {"missing", ENOENT, false, "", false},
      {"theirs", 0, true, "theirs", false, true},
      {"their-link", 0, false, "", false, true},
      {"link-to-theirs", 0, true, "theirs", false, true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    const std::string path = temp / c.name;
    // Both results start with values that differ from a refusal, so a refused name must actually
    // set the path to empty and yours to false.
    std::string file = "unset";
    bool yours = true;
    EXPECT_EQ(FollowOwnLinks(path, file, yours), c.err) << c.name;
    if (c.err == 0) {
      EXPECT_EQ(yours, c.linksYours) << c.name;
      EXPECT_EQ(file, *c.file == '\0' ? "" : temp / c.file) << c.name;
    }
    UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));  // let go of whatever the answer
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // test.
    yours = !c.fileYours;
    EXPECT_EQ(OpenOwnFile(path, O_RDWR | O_CLOEXEC, fd, yours), c.err) << c.name;
    EXPECT_EQ(yours, c.err == 0 && c.fileYours) << c.name;
    // The descriptor is valid exactly when the file is the user's own. On refusal or error, the
    // /dev/null it held before must be gone as well.
    EXPECT_EQ(fd.Valid(), yours) << c.name;
    if (fd.Valid()) {
      struct stat held {
      }, named{};
      fstat(fd.Get(), &held);
      stat((temp / "mine").c_str(), &named);
      // Each row that opens a file leads to "mine", so one inode number serves them all.
      EXPECT_EQ(held.st_ino, named.st_ino) << c.name;
      // The caller didn't ask for O_NONBLOCK, so the descriptor handed over must not have it set.
      EXPECT_EQ(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0) << c.name;
    }
  }
}

TEST(FilePaths, DirectoryAndBaseName) {
  struct Case {
    // A name without a slash is in ".", a file directly under the root keeps "/" as its directory,
    // and a path ending in a slash has an empty base name.
    const char *path, *dir, *base;
  };
  const Case cases[] = {{"work.cat", ".", "work.cat"},
                        {"/work.cat", "/", "work.cat"},
                        {"a/b/work.cat", "a/b", "work.cat"},
                        {"/a/", "/a", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.dir) << c.path;
    EXPECT_EQ(BaseNameOf(c.path), c.base) << c.path;
  }
}

}  // namespace
