#include "diary/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace penwick {

namespace {

// Magic, device, inode, offset, length; then the bytes; then the checksum of all before it.
constexpr char kMagic[8] = {'P', 'W', 'J', 'O', 'U', 'R', 'N', '1'};
// The same layout for an append of many records: the bytes go back at the offset and the file
// is cut after them, so that the append is undone as a whole.
constexpr char kUndoMagic[8] = {'P', 'W', 'J', 'U', 'N', 'D', 'O', '1'};
constexpr size_t kHeaderSize = sizeof kMagic + size_t{4} * 8;
constexpr size_t kSumSize = 8;
// Far above any record's size: a longer file is no journal of ours.
constexpr size_t kLongest = size_t{1} << 24;

// 64-bit FNV-1a: a torn or stale journal is told by its sum, no adversary is in play.
uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetU64(const char* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

struct Parsed {
  uint64_t device = 0, inode = 0;
  off_t offset = 0;
  std::string_view bytes;
  bool cutAfter = false;
};

// False for a journal that is torn, short or not a journal at all.
bool Parse(std::string_view data, Parsed& parsed) {
  if (data.size() < kHeaderSize + kSumSize) return false;
  const bool undo = std::memcmp(data.data(), kUndoMagic, sizeof kUndoMagic) == 0;
  if (!undo && std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  const char* field = data.data() + sizeof kMagic;
  const uint64_t length = GetU64(field + 24);
  if (length != data.size() - kHeaderSize - kSumSize) return false;
  if (GetU64(data.data() + data.size() - kSumSize) != Checksum(data.substr(0, data.size() - kSumSize)))
    return false;
  const uint64_t offset = GetU64(field + 16);
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  parsed.device = GetU64(field);
  parsed.inode = GetU64(field + 8);
  parsed.offset = static_cast<off_t>(offset);
  parsed.bytes = data.substr(kHeaderSize, length);
  parsed.cutAfter = undo;
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string JournalDirectory(const std::string& diaryPath) {
  struct stat st;
  // Only a link as the last name moves the file to another directory; a plain name keeps its
  // directory as given.
  if (lstat(diaryPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return DirectoryOf(diaryPath);
  return DirectoryOf(ResolvedPath(diaryPath));
}

RecordJournal::~RecordJournal() { Remove(); }

int RecordJournal::Write(const std::string& dir, const struct stat& diary, off_t offset,
                         std::string_view bytes, bool cutAfter) {
  std::string data(cutAfter ? kUndoMagic : kMagic, sizeof kMagic);
  data.reserve(kHeaderSize + bytes.size() + kSumSize);
  PutU64(data, static_cast<uint64_t>(diary.st_dev));
  PutU64(data, static_cast<uint64_t>(diary.st_ino));
  PutU64(data, static_cast<uint64_t>(offset));
  PutU64(data, bytes.size());
  data.append(bytes);
  PutU64(data, Checksum(data));
  // Another diary's open may sweep this directory between the creation and the lock and remove
  // the file as torn: a journal counts only while its name is still the file held.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + "/" + kJournalPrefix + "XXXXXX";
    UniqueFd fd(CreateTempFile(path));
    if (!fd.Valid()) return errno;
    path_ = path;
    fd_ = std::move(fd);
    int err = LockFile(fd_.Get()) != 0 ? errno : 0;
    struct stat held, named;
    if (err == 0 && StatFile(fd_.Get(), held) != 0) err = errno;
    if (err == 0 && (stat(path_.c_str(), &named) != 0 || !SameFile(held, named))) {
      Keep();  // the name is no longer this file's
      continue;
    }
    if (err == EWOULDBLOCK) {
      // A sweep holds it for the moment and will remove it: start over with a new name.
      Remove();
      continue;
    }
    if (err == 0) err = WriteAll(fd_.Get(), data);
    if (err == 0 && SyncFile(fd_.Get()) != 0) err = errno;
    if (err == 0) err = SyncDirectory(dir);
    if (err != 0) Remove();
    return err;
  }
  return EBUSY;
}

int RecordJournal::Remove() {
  if (path_.empty()) return 0;
  // Unlinked while still locked, so that no sweep sees it unheld.
  int err = unlink(path_.c_str()) == 0 ? 0 : errno;
  // One that cannot be unlinked is emptied for good instead: a torn journal is never replayed,
  // so it cannot put older bytes over a later write of the same record.
  if (err != 0 && fd_.Valid() && TruncateFile(fd_.Get(), 0) == 0 && SyncFile(fd_.Get()) == 0) err = 0;
  path_.clear();
  fd_.Reset();
  return err;
}

void RecordJournal::Keep() {
  path_.clear();
  fd_.Reset();
}

int ReplayJournals(const std::string& dir, int fd, const struct stat& diary, bool discard) {
  std::vector<std::string> names;
  // A directory that cannot be listed holds no journal this program could have written.
  if (ListDirectory(dir, names) != 0) return 0;
  for (const std::string& name : names) {
    if (name.compare(0, std::strlen(kJournalPrefix), kJournalPrefix) != 0) continue;
    const std::string path = dir + "/" + name;
    // One that cannot be opened is another user's, or already gone.
    UniqueFd journal(OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!journal.Valid()) continue;
    struct stat st;
    if (StatFile(journal.Get(), st) != 0) return errno;
    // A journal still locked is being written by a running program, for its own diary.
    if (!S_ISREG(st.st_mode) || LockFile(journal.Get()) != 0) continue;
    std::string data(std::min<size_t>(static_cast<size_t>(st.st_size), kLongest) + 1, '\0');
    size_t got = 0;
    if (int err = ReadUpTo(journal.Get(), data.data(), data.size(), got)) return err;
    data.resize(got);
    Parsed parsed;
    const bool whole = Parse(data, parsed);
    const bool ours = whole && parsed.device == static_cast<uint64_t>(diary.st_dev) &&
                      parsed.inode == static_cast<uint64_t>(diary.st_ino);
    if (whole && !ours) continue;
    if (ours && !discard) {
      // The same bytes at the same place: writing them again does no harm if they got there.
      if (int err = WriteAllAt(fd, parsed.bytes, parsed.offset)) return err;
      if (parsed.cutAfter && TruncateFile(fd, parsed.offset + static_cast<off_t>(parsed.bytes.size())) != 0)
        return errno;
      if (SyncFile(fd) != 0) return errno;
    }
    // Removed while still locked, so that a second sweep cannot take it for a dead writer's.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  }
  return 0;
}

}  // namespace penwick
