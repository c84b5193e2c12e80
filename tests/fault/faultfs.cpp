// A fault injector loaded with LD_PRELOAD. It counts the program's file system calls on
// regular files and on paths below the current directory, in the order they are made, and
// makes call number PW_FAULT_CALL fail with PW_FAULT_ERRNO (ENOSPC, EIO or EACCES). At exit
// the number of counted calls, and which one failed, go to PW_FAULT_REPORT when it is set.
// Counting starts when the program calls pw_fault_arm(). Paths below PW_FAULT_TREE (an
// absolute folder) count as well. With PW_FAULT_DENY, every file made by mkstemp whose name
// starts with it (or with one of its comma-separated prefixes) is refused with EACCES, uncounted:
// a folder that takes no such file. With PW_FAULT_KILL, call number PW_FAULT_CALL does not fail:
// the program is killed (SIGKILL) there instead, a write first taking two thirds of its bytes,
// as a kill in the middle of a write leaves them; PW_FAULT_KILL=group kills its whole process
// group (a merge driver with the git commands that run it). Only a process that armed the
// injector writes the report.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool armed = false;  // the runner arms it once its own script file has been read
long counted = 0;
long failAt = -1;
int failErrno = EIO;
char failedName[64] = "";
char failedFile[256] = "";  // the base name of the file the failed call was made on
const char* tree = nullptr;
const char* deny = nullptr;
bool killing = false;
bool killingGroup = false;

struct Init {
  Init() {
    if (const char* at = std::getenv("PW_FAULT_CALL")) failAt = std::atol(at);
    tree = std::getenv("PW_FAULT_TREE");
    deny = std::getenv("PW_FAULT_DENY");
    killing = std::getenv("PW_FAULT_KILL") != nullptr;
    killingGroup = killing && std::strcmp(std::getenv("PW_FAULT_KILL"), "group") == 0;
    if (const char* e = std::getenv("PW_FAULT_ERRNO")) {
      if (!std::strcmp(e, "ENOSPC")) failErrno = ENOSPC;
      if (!std::strcmp(e, "EIO")) failErrno = EIO;
      if (!std::strcmp(e, "EACCES")) failErrno = EACCES;
    }
  }
  ~Init() {
    const char* report = std::getenv("PW_FAULT_REPORT");
    if (!report || !armed) return;
    if (FILE* f = std::fopen(report, "w")) {
      std::fprintf(f, "%ld %s %s\n", counted, failedName, failedFile);
      std::fclose(f);
    }
  }
} init;

void Die() {
  if (killingGroup) kill(0, SIGKILL);
  raise(SIGKILL);
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool LocalPath(const char* path) {
  return path && (path[0] != '/' || (tree && *tree && std::strncmp(path, tree, std::strlen(tree)) == 0));
}

bool Denied(const char* path) {
  if (!armed || !deny || !*deny || !path) return false;
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  // A comma-separated list of prefixes.
  for (const char* prefix = deny; *prefix;) {
    const char* end = std::strchr(prefix, ',');
    const size_t n = end ? static_cast<size_t>(end - prefix) : std::strlen(prefix);
    if (n > 0 && std::strncmp(base, prefix, n) == 0) return true;
    if (!end) break;
    prefix = end + 1;
  }
  return false;
}

bool RegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void NoteFile(const char* path) {
  const char* base = path ? std::strrchr(path, '/') : nullptr;
  std::snprintf(failedFile, sizeof failedFile, "%s", base && base[1] ? base + 1 : path ? path : "-");
}

// True when this call, made on path or on descriptor fd, is to fail.
bool Count(const char* name, const char* path, int fd = -1) {
  if (!armed) return false;
  ++counted;
  if (counted != failAt) return false;
  std::snprintf(failedName, sizeof failedName, "%s", name);
  if (path) {
    NoteFile(path);
  } else {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    NoteFile(n > 0 ? target : "-");
  }
  // A write is killed by its wrapper once part of it is done.
  if (killing && std::strcmp(name, "write") != 0 && std::strcmp(name, "pwrite") != 0) Die();
  errno = failErrno;
  return true;
}

// The program killed in the middle of this write.
template <typename Write>
ssize_t KilledWriting(Write write) {
  if (killing) {
    write();
    Die();
  }
  return -1;
}

}  // namespace

extern "C" {

void pw_fault_arm() { armed = true; }

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (LocalPath(path) && Count("open", path)) return -1;
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (LocalPath(path) && Count("open", path)) return -1;
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  // A directory opened to be listed changes nothing, and the start-up's sweep for leftovers
  // passes over a directory it cannot read: only files are counted.
  if (LocalPath(path) && !(flags & O_DIRECTORY) && Count("openat", path)) return -1;
  return Next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int mkstemp(char* templ) {
  if (templ[0] != '/' && Denied(templ)) {
    errno = EACCES;
    return -1;
  }
  if (LocalPath(templ) && Count("mkstemp", templ)) return -1;
  return Next<int (*)(char*)>("mkstemp")(templ);
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (RegularFile(fd) && Count("write", nullptr, fd))
    return KilledWriting([&] { Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, 2 * n / 3); });
  return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  if (RegularFile(fd) && Count("pwrite", nullptr, fd))
    return KilledWriting(
        [&] { Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, 2 * n / 3, off); });
  return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
  if (RegularFile(fd) && Count("pwrite", nullptr, fd))
    return KilledWriting(
        [&] { Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, buf, 2 * n / 3, off); });
  return Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64")(fd, buf, n, off);
}

ssize_t copy_file_range(int in, off_t* inOff, int out, off_t* outOff, size_t n, unsigned flags) {
  if (RegularFile(out) && Count("copy_file_range", nullptr, out)) return -1;
  return Next<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range")(in, inOff, out,
                                                                                          outOff, n, flags);
}

ssize_t read(int fd, void* buf, size_t n) {
  if (RegularFile(fd) && Count("read", nullptr, fd)) return -1;
  return Next<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t off) {
  if (RegularFile(fd) && Count("pread", nullptr, fd)) return -1;
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, off);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t off) {
  if (RegularFile(fd) && Count("pread", nullptr, fd)) return -1;
  return Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buf, n, off);
}

ssize_t preadv(int fd, const struct iovec* iov, int count, off_t off) {
  if (RegularFile(fd) && Count("pread", nullptr, fd)) return -1;
  return Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("preadv")(fd, iov, count, off);
}

ssize_t preadv64(int fd, const struct iovec* iov, int count, off_t off) {
  if (RegularFile(fd) && Count("pread", nullptr, fd)) return -1;
  return Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("preadv64")(fd, iov, count, off);
}

int ftruncate(int fd, off_t len) {
  if (Count("ftruncate", nullptr, fd)) return -1;
  return Next<int (*)(int, off_t)>("ftruncate")(fd, len);
}

int ftruncate64(int fd, off_t len) {
  if (Count("ftruncate", nullptr, fd)) return -1;
  return Next<int (*)(int, off_t)>("ftruncate64")(fd, len);
}

int fsync(int fd) {
  if (Count("fsync", nullptr, fd)) return -1;
  return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  if (Count("fdatasync", nullptr, fd)) return -1;
  return Next<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to) {
  if (LocalPath(to) && Count("rename", to)) return -1;
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fd1, const char* from, int fd2, const char* to) {
  if (LocalPath(to) && Count("rename", to)) return -1;
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(fd1, from, fd2, to);
}

int unlink(const char* path) {
  if (LocalPath(path) && Count("unlink", path)) return -1;
  return Next<int (*)(const char*)>("unlink")(path);
}

int flock(int fd, int op) {
  if (Count("flock", nullptr, fd)) return -1;
  return Next<int (*)(int, int)>("flock")(fd, op);
}

}  // extern "C"
