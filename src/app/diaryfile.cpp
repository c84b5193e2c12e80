#include "app/diaryfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/programend.h"

namespace {

constexpr char kScratchPrefix[] = ".penwick-delete-";

struct DiaryFileState {
  int fd = -1;
  std::string name;           // as opened, trailing blanks removed
  bool createdEmpty = false;  // this open made the file, and nothing is in it yet
  char buffer[kRecordSize];
  std::string key = "!#$%&()*+,-./:;<=>?@[]";
};
DiaryFileState diary;

struct Fault {
  DiaryCall call = DiaryCall::Open;
  int nth = 0;  // 0: no fault armed
  int err = 0;
  int written = 0;
};
Fault fault;

// True when this call is the one the test asked to fail; errno is then set.
bool Faulted(DiaryCall call) {
  if (fault.nth == 0 || fault.call != call) return false;
  if (--fault.nth > 0) return false;
  errno = fault.err;
  return true;
}

// The file layer: the plain libc calls, each with the test seam in front.
int CallOpen(const char* path, int flags, mode_t mode) {
  if (Faulted(DiaryCall::Open)) return -1;
  return open(path, flags, mode);
}
int CallLock(int fd) {
  if (Faulted(DiaryCall::Lock)) return -1;
  return flock(fd, LOCK_EX | LOCK_NB);
}
int CallFstat(int fd, struct stat* st) {
  if (Faulted(DiaryCall::Stat)) return -1;
  return fstat(fd, st);
}
ssize_t CallPread(int fd, void* data, size_t size, off_t offset) {
  if (Faulted(DiaryCall::Read)) return -1;
  return pread(fd, data, size, offset);
}
ssize_t CallPwrite(int fd, const void* data, size_t size, off_t offset) {
  if (fault.nth != 0 && fault.call == DiaryCall::Write && fault.nth == 1 && fault.written > 0) {
    // The short write of a filling disk: part of the data lands, the retry fails.
    size_t part = std::min(size, static_cast<size_t>(fault.written));
    fault.written = 0;
    return pwrite(fd, data, part, offset);
  }
  if (Faulted(DiaryCall::Write)) return -1;
  return pwrite(fd, data, size, offset);
}
int CallTruncate(int fd, off_t length) {
  if (Faulted(DiaryCall::Truncate)) return -1;
  return ftruncate(fd, length);
}
int CallSync(int fd) {
  if (Faulted(DiaryCall::Sync)) return -1;
  return fsync(fd);
}
int CallRename(const char* from, const char* to) {
  if (Faulted(DiaryCall::Rename)) return -1;
  return rename(from, to);
}
int CallMkstemp(char* pattern) {
  if (Faulted(DiaryCall::Scratch)) return -1;
  return mkstemp(pattern);
}

int FieldOffset(Field field) {
  switch (field) {
    case Field::Date: return 0;
    case Field::Heading: return kDateWidth;
    case Field::Text: return kDateWidth + kHeadingWidth;
  }
  return 0;
}

int FieldWidth(Field field) {
  switch (field) {
    case Field::Date: return kDateWidth;
    case Field::Heading: return kHeadingWidth;
    case Field::Text: return kTextWidth;
  }
  return 0;
}

off_t RecordOffset(int32_t record) { return static_cast<off_t>(record - 1) * kRecordSize; }

void RequireOpen() {
  if (diary.fd < 0) PENWICK_FATAL(EBADF, "PENWICK1");
}

off_t FileLength(int fd) {
  struct stat st;
  if (CallFstat(fd, &st) != 0) PENWICK_FATAL(errno, "PENWICK1");
  return st.st_size;
}

// Reads size bytes at offset; what lies past the end of the file reads as blanks. Returns 0 or
// the errno of a failed read.
int ReadBytes(int fd, char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = CallPread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  std::memset(data + done, ' ', size - done);
  return 0;
}

// Writes all size bytes at offset. Returns 0 or the errno of the failure.
int WriteBytes(int fd, const char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = CallPwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies count records from record `from` of the diary to record `to` of the scratch file, in
// blocks of many records. Returns 0 or the errno of the failure.
int CopyRecords(int scratch, int32_t from, int32_t to, int32_t count, std::vector<char>& block) {
  const int32_t perBlock = static_cast<int32_t>(block.size() / kRecordSize);
  while (count > 0) {
    int32_t n = std::min(count, perBlock);
    size_t bytes = static_cast<size_t>(n) * kRecordSize;
    if (int err = ReadBytes(diary.fd, block.data(), bytes, RecordOffset(from))) return err;
    if (int err = WriteBytes(scratch, block.data(), bytes, RecordOffset(to))) return err;
    from += n;
    to += n;
    count -= n;
  }
  return 0;
}

bool IsKeyCharacter(unsigned char c) {
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return c >= 0x21 && c <= 0x7e && !alnum;
}

}  // namespace

bool LoadScramblingKey(const char* environmentValue, std::string& error) {
  if (environmentValue == nullptr) return true;  // the default stays
  std::string_view value(environmentValue);
  bool good = value.size() == 22 && std::all_of(value.begin(), value.end(), [](char c) {
                return IsKeyCharacter(static_cast<unsigned char>(c));
              });
  if (!good) {
    // The value itself is never repeated: it is the key.
    error = "PENWICK_KEY must be exactly 22 printable ASCII punctuation characters";
    return false;
  }
  diary.key.assign(value);
  return true;
}

const std::string& ScramblingKey() { return diary.key; }

bool OpenDiaryFile(const std::string& name) {
  CloseDiaryFile();
  std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  // Another process may replace the file (its own deletion) between our open and our lock;
  // the lock counts only on the file that still has the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A file this open creates is removed again when the open fails, so that a failure
    // leaves no empty diary behind.
    bool created = true;
    int fd = CallOpen(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = CallOpen(path.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) PENWICK_FATAL(errno, "PENWICK1");
    auto fail = [&](int err) {
      close(fd);
      if (created) unlink(path.c_str());
      PENWICK_FATAL(err, "PENWICK1");
    };
    if (CallLock(fd) != 0) {
      int err = errno;
      if (err == EWOULDBLOCK && !created) {
        close(fd);
        return false;
      }
      fail(err);
    }
    struct stat held, named;
    if (CallFstat(fd, &held) != 0) fail(errno);
    if (stat(path.c_str(), &named) == 0 && SameFile(held, named)) {
      diary.fd = fd;
      diary.name = path;
      diary.createdEmpty = created;
      return true;
    }
    close(fd);
  }
  PENWICK_FATAL(EBUSY, "PENWICK1");
}

void CloseDiaryFile() {
  if (diary.fd < 0) return;
  close(diary.fd);  // releases the lock
  diary.fd = -1;
  diary.name.clear();
}

bool DiaryFileOpen() { return diary.fd >= 0; }

int32_t RecordCount() {
  RequireOpen();
  off_t length = FileLength(diary.fd);
  off_t whole = length / kRecordSize, rest = length % kRecordSize;
  // Rounded to the nearest, an exact half to the even neighbour.
  if (2 * rest > kRecordSize || (2 * rest == kRecordSize && whole % 2 == 1)) ++whole;
  return static_cast<int32_t>(std::min<off_t>(whole, INT32_MAX));
}

void ReadRecord(int32_t record) {
  RequireOpen();
  if (record < 1) PENWICK_FATAL(EINVAL, "PENWICK1");
  if (int err = ReadBytes(diary.fd, diary.buffer, kRecordSize, RecordOffset(record)))
    PENWICK_FATAL(err, "PENWICK1");
}

void WriteRecord(int32_t record) {
  RequireOpen();
  if (record < 1) PENWICK_FATAL(EINVAL, "PENWICK1");
  const off_t offset = RecordOffset(record);
  const off_t oldLength = FileLength(diary.fd);
  // What the write covers of the file now, to put back if the write fails: never a torn record.
  char old[kRecordSize];
  size_t oldBytes =
      oldLength > offset ? static_cast<size_t>(std::min<off_t>(oldLength - offset, kRecordSize)) : 0;
  if (oldBytes > 0) {
    if (int err = ReadBytes(diary.fd, old, oldBytes, offset)) PENWICK_FATAL(err, "PENWICK1");
  }
  int err = WriteBytes(diary.fd, diary.buffer, kRecordSize, offset);
  if (err == 0 && CallSync(diary.fd) != 0) err = errno;
  if (err == 0) {
    diary.createdEmpty = false;
    return;
  }
  if (oldBytes > 0) WriteBytes(diary.fd, old, oldBytes, offset);
  if (offset + kRecordSize > oldLength) CallTruncate(diary.fd, oldLength);
  CallSync(diary.fd);
  // A diary that this program has just created and could not give its header is not left
  // behind as an empty file.
  if (diary.createdEmpty && oldLength == 0) unlink(diary.name.c_str());
  PENWICK_FATAL(err, "PENWICK1");
}

void DeleteRecord(int32_t record) {
  RequireOpen();
  const int32_t count = RecordCount();
  if (record < 1 || record > count) PENWICK_FATAL(EINVAL, "PENWICK1");

  // A dot name without ".cat" can never be listed or opened as a diary.
  std::string scratchName = DirectoryOf(diary.name) + "/" + kScratchPrefix + "XXXXXX";
  std::vector<char> pattern(scratchName.begin(), scratchName.end());
  pattern.push_back('\0');
  int scratch = CallMkstemp(pattern.data());
  if (scratch < 0) PENWICK_FATAL(errno, "PENWICK1");
  scratchName = pattern.data();

  // Locked from the start: a scratch file that nobody holds is a leftover of a program that
  // was killed, and the next start removes it.
  int err = CallLock(scratch) != 0 ? errno : 0;
  std::vector<char> block(static_cast<size_t>(400) * kRecordSize);
  if (err == 0) err = CopyRecords(scratch, 1, 1, record - 1, block);
  if (err == 0) err = CopyRecords(scratch, record + 1, record, count - record, block);
  if (err == 0 && CallSync(scratch) != 0) err = errno;
  // The one step in which the diary changes: before it the old file is whole under its name,
  // after it the new one.
  if (err == 0 && CallRename(scratchName.c_str(), diary.name.c_str()) != 0) err = errno;
  if (err != 0) {
    close(scratch);
    unlink(scratchName.c_str());
    PENWICK_FATAL(err, "PENWICK1");
  }
  close(diary.fd);
  diary.fd = scratch;

  int dir = CallOpen(DirectoryOf(diary.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) PENWICK_FATAL(errno, "PENWICK1");
  err = CallSync(dir) != 0 ? errno : 0;
  close(dir);
  if (err != 0) PENWICK_FATAL(err, "PENWICK1");
}

void ReadRecordBlocks(int32_t first, int32_t count,
                      const std::function<void(int32_t record, const char* bytes)>& take) {
  RequireOpen();
  if (first < 1) PENWICK_FATAL(EINVAL, "PENWICK1");
  const int32_t perBlock = 400;
  std::vector<char> block(static_cast<size_t>(std::clamp(count, 1, perBlock)) * kRecordSize);
  for (int32_t record = first; count > 0;) {
    int32_t n = std::min(count, perBlock);
    if (int err =
            ReadBytes(diary.fd, block.data(), static_cast<size_t>(n) * kRecordSize, RecordOffset(record)))
      PENWICK_FATAL(err, "PENWICK1");
    for (int32_t i = 0; i < n; ++i, ++record)
      take(record, block.data() + static_cast<size_t>(i) * kRecordSize);
    count -= n;
  }
}

void RemoveStaleScratchFiles() {
  DIR* dir = opendir(".");
  if (dir == nullptr) return;
  while (dirent* found = readdir(dir)) {
    std::string_view name = found->d_name;
    if (name.substr(0, std::strlen(kScratchPrefix)) != kScratchPrefix) continue;
    int fd = open(found->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Only a regular file that no running copy holds: a deletion in progress keeps its lock.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(found->d_name);
    close(fd);
  }
  closedir(dir);
}

void ReadRecordHeads(
    int32_t first, int32_t count,
    const std::function<void(int32_t record, const std::string& date, const std::string& heading)>& take) {
  const std::string& key = diary.key;
  std::string date(kDateWidth, ' '), heading(kHeadingWidth, ' ');
  ReadRecordBlocks(first, count, [&](int32_t record, const char* rec) {
    for (int b = 0; b < kDateWidth; ++b) date[b] = static_cast<char>(rec[b] ^ key[b % key.size()]);
    for (int b = 0; b < kHeadingWidth; ++b)
      heading[b] = static_cast<char>(rec[kDateWidth + b] ^ key[b % key.size()]);
    take(record, date, heading);
  });
}

void StoreField(Field field, std::string_view text) {
  char* at = diary.buffer + FieldOffset(field);
  size_t width = static_cast<size_t>(FieldWidth(field));
  size_t n = std::min(text.size(), width);
  std::memcpy(at, text.data(), n);
  std::memset(at + n, ' ', width - n);
}

void ScrambleField(Field field, std::string_view key) {
  if (key.empty()) return;
  char* at = diary.buffer + FieldOffset(field);
  int width = FieldWidth(field);
  // The key restarts at its first byte in every field.
  for (int i = 0, k = 0; i < width; ++i) {
    at[i] = static_cast<char>(at[i] ^ key[static_cast<size_t>(k)]);
    if (++k == static_cast<int>(key.size())) k = 0;
  }
}

std::string FieldText(Field field) {
  return std::string(diary.buffer + FieldOffset(field), static_cast<size_t>(FieldWidth(field)));
}

void SetDiaryFaultForTest(DiaryCall call, int nth, int err, int written) {
  fault = Fault{call, nth, err, written};
}

void ClearDiaryFaultForTest() { fault = Fault{}; }
