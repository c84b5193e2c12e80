#include "diary/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diary/record.h"
#include "diary/sealedformat.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace penwick {

namespace {

// Magic, device, inode, offset, length, old file length, header hash; then the bytes; then the
// checksum of all before it.
constexpr char kMagic[8] = {'P', 'W', 'J', 'O', 'U', 'R', 'N', '1'};
// The same layout for an append of many records: the bytes go back at the offset and the file
// is cut after them, so that the append is undone as a whole.
constexpr char kUndoMagic[8] = {'P', 'W', 'J', 'U', 'N', 'D', 'O', '1'};
constexpr size_t kHeaderSize = sizeof kMagic + size_t{6} * 8;
constexpr size_t kSumSize = 8;
// A journal holds at most one record of the longer kind: a longer file is no journal of ours,
// and no more of it is read.
constexpr size_t kLongest = kHeaderSize + kSealedRecordSize + kSumSize;

struct Parsed {
  uint64_t device = 0, inode = 0;
  JournalClaim claim;
  std::string_view bytes;
};

// False for a journal that is torn, short or not a journal at all.
bool Parse(std::string_view data, Parsed& parsed) {
  if (data.size() < kHeaderSize + kSumSize) return false;
  const bool undo = std::memcmp(data.data(), kUndoMagic, sizeof kUndoMagic) == 0;
  if (!undo && std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  const char* field = data.data() + sizeof kMagic;
  const uint64_t length = GetU64(field + 24);
  if (length != data.size() - kHeaderSize - kSumSize) return false;
  if (GetU64(data.data() + data.size() - kSumSize) != JournalChecksum(data.substr(0, data.size() - kSumSize)))
    return false;
  const uint64_t offset = GetU64(field + 16), oldLength = GetU64(field + 32);
  // Far beyond any diary: what cannot be an offset in a file here is no journal.
  constexpr uint64_t kFar = uint64_t{1} << 62;
  if (offset >= kFar || oldLength >= kFar) return false;
  parsed.device = GetU64(field);
  parsed.inode = GetU64(field + 8);
  parsed.claim.offset = static_cast<off_t>(offset);
  parsed.claim.size = length;
  parsed.claim.cutAfter = undo;
  parsed.claim.oldLength = static_cast<off_t>(oldLength);
  parsed.claim.headerHash = GetU64(field + 40);
  parsed.bytes = data.substr(kHeaderSize, length);
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A journal read from dir, held open and locked. Valid() false when there is nothing to act on:
// not a regular file, gone, or held by a running program.
struct FoundJournal {
  UniqueFd fd;
  struct stat st {};
  std::string data;
  bool whole = false;
  Parsed parsed;
  int openError = 0;  // of an open that failed
};

// 0, or the errno of a failed read; found.fd stays invalid when the name is to be passed over.
int ReadJournal(const std::string& path, FoundJournal& found) {
  UniqueFd fd(OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // One that cannot be opened is another user's, or already gone.
  if (!fd.Valid()) {
    found.openError = errno;
    return 0;
  }
  if (StatFile(fd.Get(), found.st) != 0) return errno;
  // A journal still locked is being written by a running program, for its own diary.
  if (!S_ISREG(found.st.st_mode) || LockFile(fd.Get()) != 0) return 0;
  found.data.assign(std::min<size_t>(static_cast<size_t>(found.st.st_size), kLongest) + 1, '\0');
  size_t got = 0;
  if (int err = ReadUpTo(fd.Get(), found.data.data(), found.data.size(), got)) return err;
  found.data.resize(got);
  found.whole = Parse(found.data, found.parsed);
  found.fd = std::move(fd);
  return 0;
}

bool Names(const Parsed& parsed, const struct stat& diary) {
  return parsed.device == static_cast<uint64_t>(diary.st_dev) &&
         parsed.inode == static_cast<uint64_t>(diary.st_ino);
}

bool IsFolderFailure(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Makes dir and any missing parent, each mode 0700. 0, or the errno of the failure.
int MakePrivateFolders(const std::string& dir) {
  struct stat st;
  if (StatPath(dir, st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = DirectoryOf(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (int err = MakePrivateFolders(parent)) return err;
  }
  if (MakeDirectory(dir, 0700) != 0 && errno != EEXIST) return errno;
  // The new folder's name lasts with its parent's flush, so that the file in it is found.
  return SyncDirectory(parent);
}

}  // namespace

// 64-bit FNV-1a: it tells a torn or stale journal, and a header that changed, from ours. No
// adversary is in play: a journal that another user could have written is never read this far.
uint64_t JournalChecksum(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// A folder it may write in, and in a sticky one a file or a folder of its own. Told before a
// journal is replayed, since one replayed and left would be replayed again over a later write
// of the same record.
bool MayRemoveFrom(const std::string& dir, const struct stat& file) {
  struct stat folder;
  if (StatPath(dir, folder) != 0) return false;
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t me = geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || folder.st_uid == me;
}

int CreateLockedFile(const std::string& dir, const char* prefix, std::string& path, UniqueFd& fd,
                     bool& made) {
  made = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "/" + prefix + "XXXXXX";
    UniqueFd file(CreateTempFile(name));
    if (!file.Valid()) return errno;
    made = true;
    int err = LockFile(file.Get()) != 0 ? errno : 0;
    struct stat held, named;
    if (err == 0 && StatFile(file.Get(), held) != 0) err = errno;
    // The name is no longer this file's.
    if (err == 0 && (StatPath(name, named) != 0 || !SameFile(held, named))) continue;
    if (err != 0) {
      // Unlinked while this program still holds it, so that no sweep takes it for a dead
      // writer's.
      RemoveFile(name);
      // A sweep holds it for the moment and will remove it: start over with a new name.
      if (err == EWOULDBLOCK) continue;
      return err;
    }
    path = std::move(name);
    fd = std::move(file);
    return 0;
  }
  return EBUSY;
}

int WriteWhereTaken(const std::string& dir,
                    const std::function<int(const std::string& in, bool& made)>& writeIn) {
  bool made = false;
  int err = writeIn(dir, made);
  if (err == 0 || made || !IsFolderFailure(err)) return err;
  // A diary the user may write in a folder it may not: the file goes to the user's own folder,
  // where the next open looks too. Where neither takes it, the write goes on as it did before
  // there were journals.
  const std::string own = UserJournalDirectory();
  if (own.empty() || own == dir || MakePrivateFolders(own) != 0) return 0;
  err = writeIn(own, made);
  return made ? err : 0;
}

void NoteIgnored(std::vector<std::string>& ignored, const std::string& dir, const std::string& name,
                 JournalVerdict verdict) {
  const char* reason = verdict == JournalVerdict::NotOwners ? "not written by this diary's owner"
                       : verdict == JournalVerdict::Replay  ? "cannot be removed by this user"
                                                            : "not one record of this diary";
  // What the user is told of a file left alone, once per run.
  std::string line = "ignored " + (dir == "." ? name : dir + "/" + name) + ": " + reason;
  if (std::find(ignored.begin(), ignored.end(), line) == ignored.end()) ignored.push_back(std::move(line));
}

std::string JournalDirectory(const std::string& diaryPath) {
  struct stat st;
  // Only a link as the last name moves the file to another directory; a plain name keeps its
  // directory as given.
  if (LstatPath(diaryPath, st) != 0 || !S_ISLNK(st.st_mode)) return DirectoryOf(diaryPath);
  return DirectoryOf(ResolvedPath(diaryPath));
}

std::string UserJournalDirectoryFrom(const char* xdgStateHome, const char* home) {
  // A relative state folder is no setting: it would move with the current directory.
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/penwick";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/penwick";
  return "";
}

std::string UserJournalDirectory() {
  const Settings& settings = CurrentSettings();
  return UserJournalDirectoryFrom(settings.stateHome ? settings.stateHome->c_str() : nullptr,
                                  settings.home ? settings.home->c_str() : nullptr);
}

void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetU64(const char* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

bool TrustedBesideDiary(const struct stat& file, const struct stat& diary) {
  return S_ISREG(file.st_mode) && file.st_nlink == 1 &&
         (file.st_uid == diary.st_uid || file.st_uid == geteuid()) && (file.st_mode & 077) == 0;
}

int DiaryRecordSizeOf(int fd, size_t& size) {
  char magic[kSealedMagicSize];
  size_t got = 0;
  if (int err = ReadUpToAt(fd, magic, sizeof magic, 0, got)) return err;
  size = HasSealedMagic(magic, got) ? kSealedRecordSize : kPlainRecordSize;
  return 0;
}

int HeaderHashOf(int fd, size_t recordSize, uint64_t& hash) {
  std::string header(recordSize, '\0');
  size_t got = 0;
  if (int err = ReadUpToAt(fd, header.data(), header.size(), 0, got)) return err;
  header.resize(got);
  hash = JournalChecksum(header);
  return 0;
}

int CheckJournal(const struct stat& file, int diaryFd, const struct stat& diary, const JournalClaim& claim,
                 JournalVerdict& verdict) {
  verdict = JournalVerdict::NotOwners;
  if (!TrustedBesideDiary(file, diary)) return 0;
  size_t recordSize = 0;
  if (int err = DiaryRecordSizeOf(diaryFd, recordSize)) return err;
  const auto size = static_cast<off_t>(recordSize);
  const off_t offset = claim.offset, oldLength = claim.oldLength, length = diary.st_size;
  // What a journal of this program can hold at all, whatever the file is now.
  verdict = JournalVerdict::NotOneRecord;
  if (claim.cutAfter) {
    // The partial record the append covered, put back up to the old length.
    if (claim.size >= recordSize || offset + static_cast<off_t>(claim.size) != oldLength || oldLength < size)
      return 0;
  } else {
    if (claim.size != recordSize || offset % size != 0 || offset >= oldLength + size) return 0;
  }
  // The file as the write found it, or as a kill in the middle of the write left it.
  verdict = JournalVerdict::Stale;
  if (length < oldLength) return 0;
  if (!claim.cutAfter && length > std::max(oldLength, offset + size)) return 0;
  if (offset >= size) {
    uint64_t hash = 0;
    if (int err = HeaderHashOf(diaryFd, recordSize, hash)) return err;
    if (hash != claim.headerHash) return 0;
  }
  verdict = JournalVerdict::Replay;
  return 0;
}

RecordJournal::~RecordJournal() { Remove(); }

int RecordJournal::Write(const std::string& dir, int fd, const struct stat& diary, size_t recordSize,
                         off_t offset, std::string_view bytes, bool cutAfter) {
  uint64_t headerHash = 0;
  if (offset >= static_cast<off_t>(recordSize)) {
    if (int err = HeaderHashOf(fd, recordSize, headerHash)) return err;
  }
  std::string data(cutAfter ? kUndoMagic : kMagic, sizeof kMagic);
  data.reserve(kHeaderSize + bytes.size() + kSumSize);
  PutU64(data, static_cast<uint64_t>(diary.st_dev));
  PutU64(data, static_cast<uint64_t>(diary.st_ino));
  PutU64(data, static_cast<uint64_t>(offset));
  PutU64(data, bytes.size());
  PutU64(data, static_cast<uint64_t>(diary.st_size));
  PutU64(data, headerHash);
  data.append(bytes);
  PutU64(data, JournalChecksum(data));
  return WriteWhereTaken(dir, [&](const std::string& in, bool& made) { return WriteIn(in, data, made); });
}

int RecordJournal::WriteIn(const std::string& dir, const std::string& data, bool& made) {
  if (int err = CreateLockedFile(dir, kJournalPrefix, path_, fd_, made)) return err;
  int err = WriteAll(fd_.Get(), data);
  if (err == 0 && SyncFile(fd_.Get()) != 0) err = errno;
  if (err == 0) err = SyncDirectory(dir);
  if (err != 0) Remove();
  return err;
}

int RecordJournal::Remove() {
  if (path_.empty()) return 0;
  // Unlinked while still locked, so that no sweep sees it unheld.
  int err = RemoveFile(path_) == 0 ? 0 : errno;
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

std::vector<std::string> NamesStartingWith(const std::string& dir, const char* prefix) {
  std::vector<std::string> names, found;
  if (ListDirectory(dir, names) != 0) return found;
  const size_t n = std::strlen(prefix);
  for (std::string& name : names)
    if (name.compare(0, n, prefix) == 0) found.push_back(std::move(name));
  return found;
}

bool UnreadableOwnersFile(const std::string& path, int openError, const struct stat& diary) {
  struct stat st;
  return openError == EACCES && LstatPath(path, st) == 0 && st.st_uid == diary.st_uid &&
         TrustedBesideDiary(st, diary);
}

int ReplayJournals(const std::string& dir, int fd, const struct stat& opened, bool discard,
                   std::vector<std::string>& ignored) {
  // The diary's status as each journal finds it: a replay changes its length.
  struct stat diary = opened;
  for (const std::string& name : NamesStartingWith(dir, kJournalPrefix)) {
    const std::string path = dir + "/" + name;
    FoundJournal found;
    if (int err = ReadJournal(path, found)) return err;
    if (!found.fd.Valid()) continue;
    const bool trusted = TrustedBesideDiary(found.st, diary);
    const bool removable = trusted && MayRemoveFrom(dir, found.st);
    // Removed while still locked, so that a second sweep cannot take it for a dead writer's.
    auto remove = [&]() { return RemoveFile(path) != 0 && errno != ENOENT ? errno : 0; };
    if (!found.whole) {
      // Torn: its writer never touched a diary. Junk that cannot be removed is passed over.
      if (removable) {
        if (int err = remove()) return err;
      } else {
        NoteIgnored(ignored, dir, name, trusted ? JournalVerdict::NotOneRecord : JournalVerdict::NotOwners);
      }
      continue;
    }
    if (!Names(found.parsed, diary)) continue;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (!discard) {
      if (int err = CheckJournal(found.st, fd, diary, found.parsed.claim, verdict)) return err;
    } else if (!trusted) {
      verdict = JournalVerdict::NotOwners;
    }
    const bool own = trusted && found.st.st_uid == geteuid();
    if (verdict == JournalVerdict::Stale && own && removable) {
      if (int err = remove()) return err;
      continue;
    }
    if (verdict == JournalVerdict::Replay && removable) {
      const Parsed& parsed = found.parsed;
      // The same bytes at the same place: writing them again does no harm if they got there.
      if (int err = WriteAllAt(fd, parsed.bytes, parsed.claim.offset)) return err;
      if (parsed.claim.cutAfter &&
          TruncateFile(fd, parsed.claim.offset + static_cast<off_t>(parsed.bytes.size())) != 0)
        return errno;
      if (SyncFile(fd) != 0) return errno;
      if (int err = remove()) return err;
      if (StatFile(fd, diary) != 0) return errno;
      continue;
    }
    // One that fails the checks, another owner's stale one, or one this user cannot remove:
    // left alone, and the diary opens as it is.
    NoteIgnored(ignored, dir, name, verdict);
  }
  return 0;
}

int FindPendingJournal(const std::string& dir, int fd, const struct stat& diary, bool& pending) {
  pending = false;
  for (const std::string& name : NamesStartingWith(dir, kJournalPrefix)) {
    const std::string path = dir + "/" + name;
    FoundJournal found;
    if (int err = ReadJournal(path, found)) return err;
    if (UnreadableOwnersFile(path, found.openError, diary)) {
      pending = true;
      return 0;
    }
    if (!found.fd.Valid() || !found.whole || !Names(found.parsed, diary)) continue;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckJournal(found.st, fd, diary, found.parsed.claim, verdict)) return err;
    if (verdict == JournalVerdict::Replay) {
      pending = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace penwick
