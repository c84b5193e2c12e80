/*
 * Wraps file system calls so that a test can make a chosen one fail, and builds whole operations
 * on them: complete reads and writes, copies, opening a file through the user's own links, and
 * replacing a file in one step. The small wrappers answer as the system does, -1 with errno set;
 * the larger operations return 0 or the errno. A replacement is filled under a temporary name,
 * flushed and renamed into place, and RemoveUnheldFiles clears leftovers that nobody holds locked.
 */
#include "host/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace penwick {

namespace {

struct Fault {
  FileCall call = FileCall::Open;
  int nth = 0;  // 0: no fault armed
  int err = 0;
  int written = 0;
};
// Only a test's guard arms it; the program itself never does.
Fault fault;

// True when this call is the one the test asked to fail; errno is then set.
bool Faulted(FileCall call) {
  // The kind first: a thread making calls of another kind meanwhile reads nothing else.
  if (fault.call != call || fault.nth == 0) return false;
  // Counts down to the call that fails, and reaching 0 also disarms: with nth = 3 two calls pass,
  // the third fails and later ones pass.
  if (--fault.nth > 0) return false;
  errno = fault.err;
  return true;
}

// The bytes of a short write the armed Write fault lets through first, or 0.
size_t PartialWrite(size_t size) {
  // Acts only when the next write is the failing one. Clearing written makes the call after the
  // short write fail: with 5 armed, a 10-byte write puts out 5 bytes and the next returns the
  // error.
  if (fault.nth != 1 || fault.call != FileCall::Write || fault.written <= 0) return 0;
  size_t part = std::min(size, static_cast<size_t>(fault.written));
  fault.written = 0;
  return part;
}

ssize_t CallWrite(int fd, const char* data, size_t size) {
  if (size_t part = PartialWrite(size)) return write(fd, data, part);
  if (Faulted(FileCall::Write)) return -1;
  return write(fd, data, size);
}

ssize_t CallPwrite(int fd, const char* data, size_t size, off_t offset) {
  if (size_t part = PartialWrite(size)) return pwrite(fd, data, part, offset);
  if (Faulted(FileCall::Write)) return -1;
  return pwrite(fd, data, size, offset);
}

// A copy is a write to its target.
ssize_t CallCopyRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size) {
  if (Faulted(FileCall::Write)) return -1;
  return copy_file_range(from, fromOffset, to, toOffset, size, 0);
}

ssize_t CallRead(int fd, char* data, size_t size) {
  if (Faulted(FileCall::Read)) return -1;
  return read(fd, data, size);
}

ssize_t CallPread(int fd, char* data, size_t size, off_t offset) {
  if (Faulted(FileCall::Read)) return -1;
  return pread(fd, data, size, offset);
}

ssize_t CallPreadv(int fd, const struct iovec* pieces, int count, off_t offset) {
  if (Faulted(FileCall::Read)) return -1;
  return preadv(fd, pieces, count, offset);
}

int64_t MonotonicNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The write loop for both forms: at is -1 for the file position; stallMs -1 waits out EAGAIN
// for as long as it takes.
int WriteLoop(int fd, std::string_view bytes, off_t at, int stallMs) {
  size_t done = 0;
  // Restarted at each progress, so stallMs limits the silence and not the whole write: with 2000,
  // a device that takes bytes every 1.5 seconds never times out.
  int64_t lastProgress = MonotonicNowMs();
  bool pollSaidReady = false;
  while (done < bytes.size()) {
    const char* from = bytes.data() + done;
    size_t size = bytes.size() - done;
    ssize_t n =
        at < 0 ? CallWrite(fd, from, size) : CallPwrite(fd, from, size, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        int64_t left = stallMs < 0 ? -1 : lastProgress + stallMs - MonotonicNowMs();
        if (stallMs >= 0 && left <= 0) return ETIMEDOUT;
        if (pollSaidReady) {
          // A device without poll support reports ready at once: wait a little instead.
          poll(nullptr, 0, static_cast<int>(left < 0 ? 100 : std::min<int64_t>(left, 100)));
          pollSaidReady = false;
          continue;
        }
        pollfd ready = {fd, POLLOUT, 0};
        int got = poll(&ready, 1, static_cast<int>(left));
        if (got < 0 && errno != EINTR) return errno;
        pollSaidReady = got > 0;
        continue;
      }
      return errno;
    }
    // Nothing taken and no error would loop for ever, so it counts as a full disk.
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
    lastProgress = MonotonicNowMs();
    pollSaidReady = false;
  }
  return 0;
}

// End of file is no error: 0 with got below size means the file ended. After an error got still
// tells what was read.
int ReadLoop(int fd, char* data, size_t size, off_t at, size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = at < 0 ? CallRead(fd, data + got, size - got)
                       : CallPread(fd, data + got, size - got, at + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return 0;
}

// An id of -1 asks for no change. A refused fchown still counts as success when the file already
// has the wanted ids.
int GiveOwner(int fd, uid_t owner, gid_t group) {
  if (owner == static_cast<uid_t>(-1) && group == static_cast<gid_t>(-1)) return 0;
  if (fchown(fd, owner, group) == 0) return 0;
  const int err = errno;
  struct stat made;
  if (fstat(fd, &made) != 0) return errno;
  const bool ownerKept = owner == static_cast<uid_t>(-1) || made.st_uid == owner;
  const bool groupKept = group == static_cast<gid_t>(-1) || made.st_gid == group;
  return ownerKept && groupKept ? 0 : err;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // Unlike Reset, this reports the error. The descriptor is given up even then, as Linux frees the
  // number and a second close could hit another file.
  int result = close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

int OpenFile(const std::string& path, int flags, mode_t mode) {
  if (Faulted(FileCall::Open)) return -1;
  return open(path.c_str(), flags, mode);
}

int LockFile(int fd) {
  if (Faulted(FileCall::Lock)) return -1;
  // Does not wait: a lock held elsewhere fails with EWOULDBLOCK. The lock ends when the open
  // file's last descriptor closes, also when the process dies.
  return flock(fd, LOCK_EX | LOCK_NB);
}

int StatFile(int fd, struct stat& info) {
  if (Faulted(FileCall::Stat)) return -1;
  return fstat(fd, &info);
}

int TruncateFile(int fd, off_t length) {
  if (Faulted(FileCall::Truncate)) return -1;
  return ftruncate(fd, length);
}

int SyncFile(int fd) {
  if (Faulted(FileCall::Sync)) return -1;
  return fsync(fd);
}

// Only starts the writing, so that a later flush has less to wait for; durability still needs that
// flush.
void StartWriteBack(int fd, off_t offset, off_t length) {
  // A failure changes nothing: the flush still writes the range, and reports its own failure.
  (void)sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

int SyncFileData(int fd) {
  if (Faulted(FileCall::DataSync)) return -1;
  return fdatasync(fd);
}

int RenameFile(const std::string& from, const std::string& to) {
  if (Faulted(FileCall::Rename)) return -1;
  return rename(from.c_str(), to.c_str());
}

int StatPath(const std::string& path, struct stat& info) {
  if (Faulted(FileCall::PathStat)) return -1;
  return stat(path.c_str(), &info);
}

int LstatPath(const std::string& path, struct stat& info) {
  if (Faulted(FileCall::PathStat)) return -1;
  return lstat(path.c_str(), &info);
}

// access judges by the real user and group, not the effective ones.
int AccessPath(const std::string& path, int mode) {
  if (Faulted(FileCall::PathStat)) return -1;
  return access(path.c_str(), mode);
}

int RemoveFile(const std::string& path) {
  if (Faulted(FileCall::Unlink)) return -1;
  return unlink(path.c_str());
}

int MakeDirectory(const std::string& path, mode_t mode) {
  if (Faulted(FileCall::MakeDir)) return -1;
  return mkdir(path.c_str(), mode);
}

int ChangeMode(int fd, mode_t mode) {
  if (Faulted(FileCall::Mode)) return -1;
  return fchmod(fd, mode);
}

namespace {

// Returning 0 with known false means that no birth time is kept; an errno is left for other
// failures.
int BirthTimeFrom(int dir, const char* path, int flags, BirthTime& birth) {
  birth = BirthTime{};
  if (Faulted(FileCall::Birth)) return errno;
  struct statx info;
  if (statx(dir, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &info) != 0) {
    // A kernel or file system without statx keeps no birth time to tell.
    return errno == ENOSYS || errno == EOPNOTSUPP ? 0 : errno;
  }
  if ((info.stx_mask & STATX_BTIME) != 0) {
    birth.known = true;
    birth.sec = info.stx_btime.tv_sec;
    birth.nsec = info.stx_btime.tv_nsec;
  }
  return 0;
}

}  // namespace

int BirthTimeOf(int fd, BirthTime& birth) { return BirthTimeFrom(fd, "", AT_EMPTY_PATH, birth); }

int BirthTimeAt(const std::string& path, BirthTime& birth) {
  return BirthTimeFrom(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, birth);
}

int CreateTempFile(std::string& pattern) {
  if (Faulted(FileCall::Temp)) return -1;
  // mkstemp replaces the XXXXXX in place and so needs a writable, NUL-terminated copy; pattern
  // receives the name only on success.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  pattern = name.data();
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

int WriteAll(int fd, std::string_view bytes) { return WriteLoop(fd, bytes, -1, -1); }

int WriteAllWithin(int fd, std::string_view bytes, int stallMs) { return WriteLoop(fd, bytes, -1, stallMs); }

int WriteAllAt(int fd, std::string_view bytes, off_t offset) { return WriteLoop(fd, bytes, offset, -1); }

int ReadUpTo(int fd, char* data, size_t size, size_t& got) { return ReadLoop(fd, data, size, -1, got); }

int ReadUpToAt(int fd, char* data, size_t size, off_t offset, size_t& got) {
  return ReadLoop(fd, data, size, offset, got);
}

// Uses pieces up: their bases and lengths are moved past what was read, so the caller cannot find
// its buffers through them afterwards.
int ReadScatteredAt(int fd, std::vector<struct iovec>& pieces, off_t offset, size_t& got) {
  got = 0;
  size_t first = 0;
  while (first < pieces.size()) {
    const int count = static_cast<int>(std::min<size_t>(pieces.size() - first, IOV_MAX));
    ssize_t n = CallPreadv(fd, pieces.data() + first, count, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    // A short read: on from where it stopped.
    for (auto left = static_cast<size_t>(n); first < pieces.size() && left > 0;) {
      // With pieces of 4 and 8 bytes and 6 read, the first is done and the second starts 2 bytes
      // on with 6 left.
      iovec& piece = pieces[first];
      const size_t taken = std::min(left, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
      piece.iov_len -= taken;
      left -= taken;
      if (piece.iov_len == 0) ++first;
    }
  }
  return 0;
}

// The source must hold all size bytes; one that ends early gives EIO, and what was copied stays.
int CopyAt(int from, off_t fromOffset, int to, off_t toOffset, size_t size) {
  constexpr size_t kChunk = size_t{1} << 26;
  bool inKernel = true;
  std::vector<char> buffer;
  while (size > 0) {
    if (inKernel) {
      // The kernel moves both offsets itself, so only size is counted down; the buffer path below
      // moves all three by hand.
      ssize_t n = CallCopyRange(from, &fromOffset, to, &toOffset, std::min(size, kChunk));
      if (n > 0) {
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n == 0) return EIO;
      if (errno == EINTR) continue;
      // Not between these two files: the same bytes go through a buffer instead.
      if (errno != ENOSYS && errno != EXDEV && errno != EOPNOTSUPP && errno != EINVAL) return errno;
      inKernel = false;
      buffer.resize(std::min(size, size_t{1} << 20));
    }
    size_t got = 0;
    if (int err = ReadUpToAt(from, buffer.data(), std::min(size, buffer.size()), fromOffset, got)) return err;
    if (got == 0) return EIO;
    if (int err = WriteAllAt(to, std::string_view(buffer.data(), got), toOffset)) return err;
    fromOffset += static_cast<off_t>(got);
    toOffset += static_cast<off_t>(got);
    size -= got;
  }
  return 0;
}

// A file longer than limit gives its first limit bytes without an error.
int ReadFileUpTo(const std::string& path, size_t limit, std::string& data) {
  data.clear();
  UniqueFd fd(OpenFile(path, O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return errno;
  // Grown as the file proves long, so that a small file does not cost the whole limit.
  size_t have = 0;
  for (size_t size = std::min<size_t>(limit, 1 << 16);; size = std::min(limit, 2 * size)) {
    data.resize(size);
    size_t got = 0;
    if (int err = ReadUpTo(fd.Get(), data.data() + have, size - have, got)) {
      data.clear();
      return err;
    }
    have += got;
    // A short read means end of file. For 100000 bytes under a limit of 1 MiB, the first round
    // fills 65536 and the second, with room for 131072 in all, gets 34464.
    if (have < size || size == limit) break;
  }
  data.resize(have);
  return fd.Close();
}

std::string ResolvedPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  free(real);
  return resolved;
}

// Goes from link to link as long as the effective user owns them. yours tells that this ended at
// something other than a link, now named in file; OpenOwnFile checks whose it is. A foreign link,
// or more than 8 links, gives 0 with yours false and file empty.
int FollowOwnLinks(const std::string& path, std::string& file, bool& yours) {
  yours = false;
  file = path;
  for (int links = 0; links <= 8; ++links) {
    // This opens the link itself, so the owner check and readlinkat see the same link even if the
    // name changes meanwhile.
    UniqueFd at(OpenFile(file, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!at.Valid()) {
      if (errno != ENOENT || links == 0) return errno;
      file.clear();  // a link to nothing: nobody's file
      return 0;
    }
    struct stat info;
    if (StatFile(at.Get(), info) != 0) return errno;
    if (!S_ISLNK(info.st_mode)) {
      yours = true;
      return 0;
    }
    if (info.st_uid != geteuid()) break;
    std::vector<char> target(PATH_MAX);
    const ssize_t n = readlinkat(at.Get(), "", target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == target.size()) return ENAMETOOLONG;
    std::string next(target.data(), static_cast<size_t>(n));
    // A relative target counts from the link's directory: /home/a/x pointing to b/y gives
    // /home/a/b/y.
    file = next.front() == '/' ? next : DirectoryOf(file) + "/" + next;
  }
  file.clear();
  return 0;
}

// Ends in one of three ways: an errno, 0 with yours true and fd open, or 0 with yours false and fd
// empty.
int OpenOwnFile(const std::string& path, int flags, UniqueFd& fd, bool& yours) {
  fd.Reset();
  std::string file;
  if (int err = FollowOwnLinks(path, file, yours)) return err;
  if (!yours) return 0;
  // A link put in the file's place since is refused, not followed; a FIFO or a terminal put
  // there neither blocks the open nor becomes the controlling terminal.
  fd.Reset(OpenFile(file, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
  if (!fd.Valid()) {
    // ELOOP says the name is now a link. A missing file is an error only when path itself named
    // it; behind a link it is a link to nothing.
    if (errno != ELOOP && (errno != ENOENT || file == path)) return errno;
    yours = false;
    return 0;
  }
  struct stat info;
  if (StatFile(fd.Get(), info) != 0) {
    const int err = errno;
    fd.Reset();
    return err;
  }
  // Judged on the open descriptor, so a later change of the name does not matter. A second hard
  // link would let another name share the contents.
  yours = S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid();
  if (!yours) {
    fd.Reset();
    return 0;
  }
  // O_NONBLOCK served only the open; it goes again unless the caller asked for it.
  if ((flags & O_NONBLOCK) == 0) fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// Works on the text alone: "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int SyncDirectory(const std::string& dir) {
  UniqueFd fd(OpenFile(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return errno;
  return SyncFile(fd.Get()) != 0 ? errno : 0;
}

mode_t CreationMode(mode_t mode) {
  // The umask can be read only by setting it, so it is put back at once; 0666 under 022 gives
  // 0644.
  mode_t mask = umask(0);
  umask(mask);
  return mode & ~mask;
}

// An error up to the rename leaves path as it was and removes the temporary file. An error from
// the final directory flush comes when the new file already stands under path.
int ReplaceAtomically(const std::string& path, const ReplaceOptions& options,
                      const std::function<int(int fd)>& fill, UniqueFd* kept) {
  // Made in the target's own directory, as rename cannot move a file across file systems.
  std::string tempName = DirectoryOf(path) + "/" + options.tempPrefix + "XXXXXX";
  UniqueFd fd(CreateTempFile(tempName));
  if (!fd.Valid()) return errno;
  int err = 0;
  // A locked new file tells a later start that its maker still runs.
  if (options.lockTemp && LockFile(fd.Get()) != 0) err = errno;
  if (err == 0) err = GiveOwner(fd.Get(), options.owner, options.group);
  // Comes after the owner, since fchown can clear set-id bits.
  if (err == 0 && ChangeMode(fd.Get(), options.mode) != 0) err = errno;
  if (err == 0) err = fill(fd.Get());
  // Without this flush before the rename, a power cut could leave path naming a file that lacks
  // its contents.
  if (err == 0 && SyncFile(fd.Get()) != 0) err = errno;
  // Closing here lets its error still stop the rename; with kept the file stays open, lock
  // included.
  if (err == 0 && kept == nullptr) err = fd.Close();
  // The one step in which path changes: before it the old file is whole under its name, after
  // it the new one.
  if (err == 0 && RenameFile(tempName, path) != 0) err = errno;
  if (err != 0) {
    fd.Reset();
    RemoveFile(tempName);
    return err;
  }
  if (kept != nullptr) *kept = std::move(fd);
  return SyncDirectory(DirectoryOf(path));
}

// Counts on makers that set lockTemp: a file being filled without the lock looks abandoned here.
// What cannot be listed, opened or removed is passed over.
void RemoveUnheldFiles(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  if (ListDirectory(dir, names) != 0) return;
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = dir + "/" + name;
    UniqueFd fd(OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) continue;
    struct stat st;
    // Only a regular file that no running copy holds: a replacement in progress keeps its lock.
    if (StatFile(fd.Get(), st) == 0 && S_ISREG(st.st_mode) && LockFile(fd.Get()) == 0) RemoveFile(path);
  }
}

// Leaves out "." and ".."; after an error names holds what was read before it.
int ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
  return ec ? ec.value() : 0;
}

// One fault serves the whole program, so guards do not nest: the end of an inner one disarms the
// outer.
FileFaultForTest::FileFaultForTest(FileCall call, int nth, int err, int written) {
  fault = Fault{call, nth, err, written};
}

FileFaultForTest::~FileFaultForTest() { fault = Fault{}; }

}  // namespace penwick
