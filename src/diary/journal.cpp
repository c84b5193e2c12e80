#include "diary/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diary/record.h"
#include "diary/sealedformat.h"
#include "host/files.h"

namespace penwick {

namespace {

// Magic, the diary's identity, offset, the two lengths of bytes, old file length, header hash;
// then the bytes and the alternative; then the checksum of all before it. The first version
// held no alternative and no birth time: it is read as no journal of this program.
constexpr char kMagic[8] = {'P', 'W', 'J', 'O', 'U', 'R', 'N', '2'};
// The same layout for an append of many records: the bytes go back at the offset and the file
// is cut after them, so that the append is undone as a whole.
constexpr char kUndoMagic[8] = {'P', 'W', 'J', 'U', 'N', 'D', 'O', '2'};
constexpr size_t kHeaderSize = sizeof kMagic + kIdentityBytes + size_t{5} * 8;
constexpr size_t kSumSize = 8;
// A journal holds at most two records of the longer kind: a longer file is no journal of ours,
// and no more of it is read.
constexpr size_t kLongest = kHeaderSize + 2 * size_t{kSealedRecordSize} + kSumSize;

// False for a journal that is torn, short or not a journal at all.
bool Parse(std::string_view data, JournalClaim& claim) {
  if (data.size() < kHeaderSize + kSumSize) return false;
  const bool undo = std::memcmp(data.data(), kUndoMagic, sizeof kUndoMagic) == 0;
  if (!undo && std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  const char* field = data.data() + sizeof kMagic + kIdentityBytes;
  const uint64_t length = GetU64(field + 8), alternative = GetU64(field + 16);
  if (length > kSealedRecordSize || alternative > kSealedRecordSize ||
      length + alternative != data.size() - kHeaderSize - kSumSize)
    return false;
  if (GetU64(data.data() + data.size() - kSumSize) != JournalChecksum(data.substr(0, data.size() - kSumSize)))
    return false;
  const uint64_t offset = GetU64(field), oldLength = GetU64(field + 24);
  // Far beyond any diary: what cannot be an offset in a file here is no journal.
  constexpr uint64_t kFar = uint64_t{1} << 62;
  if (offset >= kFar || oldLength >= kFar) return false;
  claim.identity = GetIdentity(data.data() + sizeof kMagic);
  claim.offset = static_cast<off_t>(offset);
  claim.cutAfter = undo;
  claim.oldLength = static_cast<off_t>(oldLength);
  claim.headerHash = GetU64(field + 32);
  claim.bytes = data.substr(kHeaderSize, length);
  claim.alternative = data.substr(kHeaderSize + length, alternative);
  return true;
}

// A journal read from dir, held open and locked. fd stays invalid when there is nothing to act
// on: not a regular file, gone, or held by a running program.
struct FoundJournal {
  UniqueFd fd;
  struct stat st {};
  std::string data;
  bool whole = false;
  JournalClaim claim;
  int openError = 0;  // of an open that failed
};

// 0, or the errno of a failed read.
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
  found.whole = Parse(found.data, found.claim);
  found.fd = std::move(fd);
  return 0;
}

}  // namespace

IgnoredWhy IgnoredFor(JournalVerdict verdict) {
  switch (verdict) {
    case JournalVerdict::NotOwners: return IgnoredWhy::NotWrittenByOwner;
    case JournalVerdict::Replay: return IgnoredWhy::CannotBeRemoved;
    default: return IgnoredWhy::NotOneRecord;
  }
}

int PlaceHoldsEither(int fd, off_t offset, off_t end, std::string_view one, std::string_view other,
                     bool& holds) {
  holds = true;
  if (end <= offset) return 0;
  std::string now(static_cast<size_t>(end - offset), '\0');
  size_t got = 0;
  if (int err = ReadUpToAt(fd, now.data(), now.size(), offset, got)) return err;
  for (size_t i = 0; i < got; ++i) {
    const bool first = i < one.size() && now[i] == one[i];
    const bool second = i < other.size() && now[i] == other[i];
    if (!first && !second) {
      holds = false;
      return 0;
    }
  }
  return 0;
}

int CheckJournal(const struct stat& file, int diaryFd, const struct stat& diary, const FileIdentity& identity,
                 const JournalClaim& claim, JournalVerdict& verdict) {
  verdict = JournalVerdict::NotOwners;
  if (!TrustedBesideDiary(file, diary)) return 0;
  // Its name named this file; what it holds must say so too.
  verdict = JournalVerdict::NotOneRecord;
  if (!(claim.identity == identity)) return 0;
  size_t recordSize = 0;
  if (int err = DiaryRecordSizeOf(diaryFd, recordSize)) return err;
  const auto size = static_cast<off_t>(recordSize);
  const off_t offset = claim.offset, oldLength = claim.oldLength, length = diary.st_size;
  const auto bytes = static_cast<off_t>(claim.bytes.size());
  // What a journal of this program can hold at all, whatever the file is now.
  if (claim.cutAfter) {
    // The partial record the append covered, put back up to the old length, and the first
    // record the append wrote.
    if (bytes >= size || offset + bytes != oldLength || oldLength < size ||
        claim.alternative.size() != recordSize)
      return 0;
  } else {
    const off_t covered = std::clamp<off_t>(oldLength - offset, 0, size);
    if (bytes != size || offset % size != 0 || offset >= oldLength + size ||
        static_cast<off_t>(claim.alternative.size()) != covered)
      return 0;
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
  // The place itself: a file of the same inode, header and length may hold other bytes there.
  bool holds = false;
  if (int err = PlaceHoldsEither(diaryFd, offset, std::min(length, offset + size), claim.bytes,
                                 claim.alternative, holds))
    return err;
  if (!holds) return 0;
  verdict = JournalVerdict::Replay;
  return 0;
}

RecordJournal::~RecordJournal() { Remove(); }

int RecordJournal::Write(const std::string& dir, int fd, const struct stat& diary, size_t recordSize,
                         off_t offset, std::string_view bytes, std::string_view alternative, bool cutAfter,
                         std::vector<std::string>& lines) {
  FileIdentity identity;
  if (int err = IdentityOf(fd, diary, identity)) return err;
  uint64_t headerHash = 0;
  if (offset >= static_cast<off_t>(recordSize)) {
    if (int err = HeaderHashOf(fd, recordSize, headerHash)) return err;
  }
  std::string data(cutAfter ? kUndoMagic : kMagic, sizeof kMagic);
  data.reserve(kHeaderSize + bytes.size() + alternative.size() + kSumSize);
  PutIdentity(data, identity);
  PutU64(data, static_cast<uint64_t>(offset));
  PutU64(data, bytes.size());
  PutU64(data, alternative.size());
  PutU64(data, static_cast<uint64_t>(diary.st_size));
  PutU64(data, headerHash);
  data.append(bytes);
  data.append(alternative);
  PutU64(data, JournalChecksum(data));
  const std::string start = BesideNameStart(kJournalPrefix, identity);
  return WriteWhereTaken(dir, lines,
                         [&](const std::string& in, bool& made) { return WriteIn(in, start, data, made); });
}

int RecordJournal::WriteIn(const std::string& dir, const std::string& start, const std::string& data,
                           bool& made) {
  if (int err = CreateLockedFile(dir, start, path_, fd_, made)) return err;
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

int ReplayJournals(const std::string& dir, const std::vector<BesideFile>& found, int fd,
                   const struct stat& opened, const FileIdentity& identity, bool discard,
                   IgnoredTally& tally) {
  // The diary's status as each journal finds it: a replay changes its length.
  struct stat diary = opened;
  for (const BesideFile& file : found) {
    if (file.marker) continue;
    // A link, a second name or a mode no journal of this program has: told by its status.
    if (!TrustedBesideDiary(file.st, diary)) {
      tally.Add(IgnoredWhy::NotWrittenByOwner, file.path);
      continue;
    }
    FoundJournal journal;
    if (int err = ReadJournal(file.path, journal)) return err;
    if (!journal.fd.Valid()) continue;
    const bool trusted = TrustedBesideDiary(journal.st, diary);
    const bool removable = trusted && MayRemoveFrom(dir, journal.st);
    // Removed while still locked, so that a second sweep cannot take it for a dead writer's.
    auto remove = [&]() { return RemoveFile(file.path) != 0 && errno != ENOENT ? errno : 0; };
    if (!journal.whole) {
      // Torn: its writer never touched a diary. Junk that cannot be removed is passed over.
      if (removable) {
        if (int err = remove()) return err;
      } else {
        tally.Add(trusted ? IgnoredWhy::NotOneRecord : IgnoredWhy::NotWrittenByOwner, file.path);
      }
      continue;
    }
    JournalVerdict verdict = JournalVerdict::Stale;
    if (!discard) {
      if (int err = CheckJournal(journal.st, fd, diary, identity, journal.claim, verdict)) return err;
    } else if (!trusted) {
      verdict = JournalVerdict::NotOwners;
    }
    const bool own = trusted && journal.st.st_uid == geteuid();
    if (verdict == JournalVerdict::Stale && own && removable) {
      if (int err = remove()) return err;
      continue;
    }
    if (verdict == JournalVerdict::Replay && removable) {
      const JournalClaim& claim = journal.claim;
      // The same bytes at the same place: writing them again does no harm if they got there.
      if (int err = WriteAllAt(fd, claim.bytes, claim.offset)) return err;
      if (claim.cutAfter && TruncateFile(fd, claim.offset + static_cast<off_t>(claim.bytes.size())) != 0)
        return errno;
      if (SyncFile(fd) != 0) return errno;
      if (int err = remove()) return err;
      if (StatFile(fd, diary) != 0) return errno;
      continue;
    }
    // One that fails the checks, another owner's stale one, or one this user cannot remove:
    // left alone, and the diary opens as it is.
    tally.Add(IgnoredFor(verdict), file.path);
  }
  return 0;
}

int FindPendingJournal(const std::vector<BesideFile>& found, int fd, const struct stat& diary,
                       const FileIdentity& identity, bool& pending) {
  pending = false;
  for (const BesideFile& file : found) {
    if (file.marker) continue;
    FoundJournal journal;
    if (int err = ReadJournal(file.path, journal)) return err;
    if (UnreadableOwnersFile(file.st, journal.openError, diary)) {
      pending = true;
      return 0;
    }
    if (!journal.fd.Valid() || !journal.whole) continue;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckJournal(journal.st, fd, diary, identity, journal.claim, verdict)) return err;
    if (verdict == JournalVerdict::Replay) {
      pending = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace penwick
