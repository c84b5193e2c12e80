// The one way to the file system: owned descriptors, the calls that can fail, whole writes and
// bounded reads, atomic replacement and directory listing. Every call below answers 0 or the
// errno of the failure (the raw calls -1 with errno, as libc does); what a failure means is the
// caller's to say. A test seam in front of every call lets a test fail the nth one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace penwick {

// An owned descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  // Closes the descriptor held (ignoring the result) and holds fd instead.
  void Reset(int fd = -1);
  // Closes now: 0, or the errno of close.
  int Close();

 private:
  int fd_ = -1;
};

// The calls that touch files, each behind the test seam; they answer as libc does.
int OpenFile(const std::string& path, int flags, mode_t mode = 0);
int LockFile(int fd);  // exclusive, without waiting: EWOULDBLOCK when another holds it
int StatFile(int fd, struct stat& info);
int TruncateFile(int fd, off_t length);
int SyncFile(int fd);
// fdatasync: the data and the length, not the times.
int SyncFileData(int fd);
// Starts writing a range of the file to disk without waiting for it: a hint that leaves less
// for a later flush to wait for. It promises nothing; only the flush does.
void StartWriteBack(int fd, off_t offset, off_t length);
int RenameFile(const std::string& from, const std::string& to);
// mkstemp: pattern ends in "XXXXXX" and is replaced by the name made; mode 0600.
int CreateTempFile(std::string& pattern);
// The calls on a path name, behind the same seam.
int StatPath(const std::string& path, struct stat& info);   // stat
int LstatPath(const std::string& path, struct stat& info);  // lstat: a link itself
int AccessPath(const std::string& path, int mode);          // access
int RemoveFile(const std::string& path);                    // unlink
int MakeDirectory(const std::string& path, mode_t mode);    // mkdir
int ChangeMode(int fd, mode_t mode);                        // fchmod

// When a file was made, where the file system keeps it (statx); known is false where it does not.
// Device and inode alone cannot tell a file from a later one that got the freed inode.
struct BirthTime {
  bool known = false;
  int64_t sec = 0;
  uint32_t nsec = 0;
  bool operator==(const BirthTime&) const = default;
};
int BirthTimeOf(int fd, BirthTime& birth);                   // of the open file
int BirthTimeAt(const std::string& path, BirthTime& birth);  // of the name itself, a link not followed

// Every byte, or the errno of the failure: EINTR is retried, EAGAIN waited out in poll, and a
// write that takes nothing counts as ENOSPC.
int WriteAll(int fd, std::string_view bytes);
int WriteAllAt(int fd, std::string_view bytes, off_t offset);
// The same for a device that may stop taking bytes: ETIMEDOUT once none went for stallMs.
int WriteAllWithin(int fd, std::string_view bytes, int stallMs);
// Up to size bytes, fewer only at the end of the file; got says how many.
int ReadUpTo(int fd, char* data, size_t size, size_t& got);
int ReadUpToAt(int fd, char* data, size_t size, off_t offset, size_t& got);
// Reads the bytes from offset on into the pieces, one after another, as one read does (a
// scatter list, left changed): 0 with got the bytes read, fewer than the pieces hold only at the
// file's end, or the errno.
int ReadScatteredAt(int fd, std::vector<struct iovec>& pieces, off_t offset, size_t& got);
// Copies size bytes from one file to another, in the kernel where the file system can (no
// copy through the process), else through a buffer; every byte or the errno of the failure. A
// source that ends early counts as EIO.
int CopyAt(int from, off_t fromOffset, int to, off_t toOffset, size_t size);
// At most limit bytes of the named file.
int ReadFileUpTo(const std::string& path, size_t limit, std::string& data);

// The file path names with every link followed, or path itself when that cannot be told.
std::string ResolvedPath(const std::string& path);
// Where path leads through links in its last component, each followed only when the running
// user owns it (at most 8 in a row; a link's target is read through the link opened, so the
// link judged is the link followed): 0 with yours and file, the path of what is no link (path
// itself when it is none). yours is false, file empty, at a link of another's, a chain too
// long, or a link that leads to nothing. Otherwise the errno of a failure (ENOENT: path names
// nothing).
int FollowOwnLinks(const std::string& path, std::string& file, bool& yours);
// Opens path (flags without O_CREAT) only as a regular file with one link that the running user
// owns, judged by fstat on the descriptor, through links as FollowOwnLinks follows them: 0 with
// fd and yours, or with yours false and no fd; or the errno of a failure (ENOENT: path names
// nothing).
int OpenOwnFile(const std::string& path, int flags, UniqueFd& fd, bool& yours);
// "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
// fsync of the directory itself, so that a rename in it lasts.
int SyncDirectory(const std::string& dir);
// The permissions a file created with mode gets under the process's umask.
mode_t CreationMode(mode_t mode);

struct ReplaceOptions {
  std::string tempPrefix;  // the new file's name in the target's directory, before "XXXXXX"
  mode_t mode = 0600;      // the new file's permissions, exactly
  bool lockTemp = false;   // flock the new file from its creation on
  // The new file's owner and group, when set; a change this process may not make is a
  // failure only where it would leave them different.
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
};
// Replaces (or creates) path in one step: fill writes the new content into a new file beside
// it, which is flushed, renamed over path and made lasting by a sync of the directory. Before
// the rename a failure removes the new file and leaves path as it was. With kept, the new file's
// descriptor is handed over once the rename is done, even when the directory sync then fails.
int ReplaceAtomically(const std::string& path, const ReplaceOptions& options,
                      const std::function<int(int fd)>& fill, UniqueFd* kept = nullptr);

// The names in dir, "." and ".." left out, in no particular order.
int ListDirectory(const std::string& dir, std::vector<std::string>& names);
// Removes the regular files in dir whose names start with prefix and that no process holds
// locked: the scratch files of a replacement whose program was killed.
void RemoveUnheldFiles(const std::string& dir, const std::string& prefix);

// Test seam: while a guard lives, the nth call (from 1, counted from its construction) of one
// kind fails with err. A Write fault first lets `written` bytes through, as a disk filling up
// mid-write does, and fails on the retry.
// Stat is fstat; PathStat is stat, lstat and access on a name.
enum class FileCall {
  Open,
  Lock,
  Stat,
  Read,
  Write,
  Truncate,
  Sync,
  Rename,
  Temp,
  PathStat,
  Unlink,
  MakeDir,
  Mode,
  DataSync,  // fdatasync
  Birth      // statx for the birth time
};
class FileFaultForTest {
 public:
  FileFaultForTest(FileCall call, int nth, int err, int written = 0);
  ~FileFaultForTest();
  FileFaultForTest(const FileFaultForTest&) = delete;
  FileFaultForTest& operator=(const FileFaultForTest&) = delete;
};

}  // namespace penwick
