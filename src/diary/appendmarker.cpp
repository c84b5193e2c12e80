#include "diary/appendmarker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diary/sealedformat.h"

namespace penwick {

namespace {

// Magic, the diary's identity, old length, header hash, record size, the number of blocks,
// their hashes (32 bits each), then the checksum of all before it. The first version held no
// block hashes and no birth time: it is read as no marker of this program.
constexpr char kMagic[8] = {'P', 'W', 'A', 'P', 'P', 'N', 'D', '2'};
constexpr size_t kFixedSize = sizeof kMagic + kIdentityBytes + size_t{4} * 8;
constexpr size_t kSumSize = 8;
// At most the blocks of a record of the longer kind, each a block or a piece of one.
constexpr size_t kMostBlocks = static_cast<size_t>(kSealedRecordSize / kMarkerBlock + 2);

uint32_t BlockHash(std::string_view block) {
  const uint64_t hash = JournalChecksum(block);
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// Where the block that starts at at ends, for a record ending at end.
off_t BlockEnd(off_t at, off_t end) { return std::min(end, (at / kMarkerBlock + 1) * kMarkerBlock); }

size_t BlockCount(off_t offset, size_t recordSize) {
  size_t n = 0;
  const off_t end = offset + static_cast<off_t>(recordSize);
  for (off_t at = offset; at < end; at = BlockEnd(at, end)) ++n;
  return n;
}

// False for a marker that is torn, or no marker at all.
bool Parse(std::string_view data, AppendClaim& claim) {
  if (data.size() < kFixedSize + kSumSize || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
    return false;
  const char* field = data.data() + sizeof kMagic + kIdentityBytes;
  const uint64_t blocks = GetU64(field + 24);
  if (blocks > kMostBlocks || data.size() != kFixedSize + 4 * blocks + kSumSize) return false;
  if (GetU64(data.data() + data.size() - kSumSize) != JournalChecksum(data.substr(0, data.size() - kSumSize)))
    return false;
  const uint64_t oldLength = GetU64(field), recordSize = GetU64(field + 16);
  // Far beyond any diary: no length of a file here.
  if (oldLength >= (uint64_t{1} << 62) || recordSize > static_cast<uint64_t>(kSealedRecordSize)) return false;
  claim.identity = GetIdentity(data.data() + sizeof kMagic);
  claim.oldLength = static_cast<off_t>(oldLength);
  claim.headerHash = GetU64(field + 8);
  claim.recordSize = static_cast<size_t>(recordSize);
  claim.blockHashes.clear();
  const auto* hashes = reinterpret_cast<const unsigned char*>(field + 32);
  for (uint64_t i = 0; i < blocks; ++i) {
    const unsigned char* h = hashes + 4 * i;
    claim.blockHashes.push_back(static_cast<uint32_t>(h[0] | h[1] << 8 | h[2] << 16 | uint32_t{h[3]} << 24));
  }
  return true;
}

// A marker file found in a folder: its status and what it says. Opened without following a
// link and without waiting: openError is the errno of an open that failed (another user's, or
// gone), and a marker that a running program still holds is skipped (held).
struct FoundMarker {
  UniqueFd fd;
  int openError = 0;
  bool held = false;
  struct stat st {};
  bool whole = false;  // the whole marker, checksum and all
  AppendClaim claim;
};

// 0, or the errno of reading a marker that could be opened.
int ReadMarker(const std::string& path, FoundMarker& found) {
  found.fd = UniqueFd(OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!found.fd.Valid()) {
    found.openError = errno;
    return 0;
  }
  if (StatFile(found.fd.Get(), found.st) != 0) return errno;
  if (!S_ISREG(found.st.st_mode) || LockFile(found.fd.Get()) != 0) {
    found.held = true;
    return 0;
  }
  const size_t longest = kFixedSize + 4 * kMostBlocks + kSumSize;
  std::string data(longest + 1, '\0');
  size_t got = 0;
  if (int err = ReadUpTo(found.fd.Get(), data.data(), data.size(), got)) return err;
  data.resize(got);
  found.whole = Parse(data, found.claim);
  return 0;
}

}  // namespace

std::vector<uint32_t> RecordBlockHashes(std::string_view record, off_t offset) {
  std::vector<uint32_t> hashes;
  const off_t end = offset + static_cast<off_t>(record.size());
  for (off_t at = offset; at < end;) {
    const off_t next = BlockEnd(at, end);
    hashes.push_back(
        BlockHash(record.substr(static_cast<size_t>(at - offset), static_cast<size_t>(next - at))));
    at = next;
  }
  return hashes;
}

int CheckAppendMarker(const struct stat& file, int diaryFd, const struct stat& diary,
                      const FileIdentity& identity, const AppendClaim& claim, JournalVerdict& verdict) {
  verdict = JournalVerdict::NotOwners;
  if (!TrustedBesideDiary(file, diary)) return 0;
  verdict = JournalVerdict::NotOneRecord;
  if (!(claim.identity == identity)) return 0;
  size_t recordSize = 0;
  if (int err = DiaryRecordSizeOf(diaryFd, recordSize)) return err;
  const auto size = static_cast<off_t>(recordSize);
  // This program appends by a marker only after whole records, the header among them.
  if (claim.recordSize != recordSize || claim.oldLength < size || claim.oldLength % size != 0 ||
      claim.blockHashes.size() != BlockCount(claim.oldLength, recordSize))
    return 0;
  // The file as the append found it, or as a kill in the middle of it left it: nothing written,
  // or the whole record, leaves nothing to cut; further than one record is a later state of the
  // file, which a marker that outlived its append must not cut.
  verdict = JournalVerdict::Stale;
  const off_t length = diary.st_size, from = claim.oldLength;
  if (length <= from || length >= from + size) return 0;
  uint64_t hash = 0;
  if (int err = HeaderHashOf(diaryFd, recordSize, hash)) return err;
  if (hash != claim.headerHash) return 0;
  // The bytes past the old length, block by block: the record's, or another file's.
  std::string tail(static_cast<size_t>(length - from), '\0');
  size_t got = 0;
  if (int err = ReadUpToAt(diaryFd, tail.data(), tail.size(), from, got)) return err;
  if (got != tail.size()) return 0;
  size_t block = 0, told = 0;
  for (off_t at = from; at < length; ++block) {
    const off_t next = BlockEnd(at, from + size);
    if (next > length) break;  // cut short: only what follows told blocks is cut with them
    const std::string_view bytes(tail.data() + (at - from), static_cast<size_t>(next - at));
    if (BlockHash(bytes) != claim.blockHashes[block]) return 0;
    ++told;
    at = next;
  }
  if (told == 0) return 0;
  verdict = JournalVerdict::Replay;
  return 0;
}

int MayAppendByMarker(int fd, const struct stat& diary, size_t recordSize, off_t offset, bool& may,
                      uint64_t& headerHash) {
  may = false;
  // Anything else covers bytes the file holds, or comes after a partial record this program
  // did not leave there (or is the header itself): the journal's.
  if (offset != diary.st_size || offset < static_cast<off_t>(recordSize)) return 0;
  size_t told = 0;
  if (int err = DiaryRecordSizeOf(fd, told)) return err;
  if (told != recordSize) return 0;
  if (int err = HeaderHashOf(fd, recordSize, headerHash)) return err;
  may = true;
  return 0;
}

AppendMarker::~AppendMarker() { Remove(); }

int AppendMarker::Write(const std::string& dir, int fd, const struct stat& diary, uint64_t headerHash,
                        std::string_view record, std::vector<std::string>& lines) {
  FileIdentity identity;
  if (int err = IdentityOf(fd, diary, identity)) return err;
  const std::vector<uint32_t> hashes = RecordBlockHashes(record, diary.st_size);
  std::string data(kMagic, sizeof kMagic);
  PutIdentity(data, identity);
  PutU64(data, static_cast<uint64_t>(diary.st_size));
  PutU64(data, headerHash);
  PutU64(data, record.size());
  PutU64(data, hashes.size());
  for (uint32_t h : hashes)
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((h >> (8 * i)) & 0xff));
  PutU64(data, JournalChecksum(data));
  const std::string start = BesideNameStart(kAppendMarkerPrefix, identity);
  return WriteWhereTaken(dir, lines,
                         [&](const std::string& in, bool& made) { return WriteIn(in, start, data, made); });
}

int AppendMarker::WriteIn(const std::string& dir, const std::string& start, const std::string& data,
                          bool& made) {
  if (int err = CreateLockedFile(dir, start, path_, fd_, made)) return err;
  // Never flushed: a marker costs no flush.
  int err = WriteAll(fd_.Get(), data);
  if (err != 0) Remove();
  return err;
}

void AppendMarker::Remove() {
  if (path_.empty()) return;
  // Unlinked while still locked, so that no sweep sees it unheld. One that cannot be unlinked
  // is emptied: a torn marker is never acted on. Neither needs a flush: a marker that a power
  // loss brings back whole finds the record whole, and is stale.
  if (RemoveFile(path_) != 0 && fd_.Valid()) TruncateFile(fd_.Get(), 0);
  path_.clear();
  fd_.Reset();
}

void AppendMarker::Keep() {
  path_.clear();
  fd_.Reset();
}

int JudgeMarkers(const std::string& dir, const std::vector<BesideFile>& found, int fd,
                 const struct stat& diary, const FileIdentity& identity, std::vector<HeldMarker>& held,
                 IgnoredTally& tally) {
  for (const BesideFile& file : found) {
    if (!file.marker) continue;
    if (!TrustedBesideDiary(file.st, diary)) {
      tally.Add(IgnoredWhy::NotWrittenByOwner, file.path);
      continue;
    }
    // One that cannot be opened is gone; one still locked is a running program's.
    FoundMarker marker;
    if (int err = ReadMarker(file.path, marker)) return err;
    if (!marker.fd.Valid() || marker.held) continue;
    const bool trusted = TrustedBesideDiary(marker.st, diary);
    const bool removable = trusted && MayRemoveFrom(dir, marker.st);
    // Removed while still locked, so that a second sweep cannot take it for a dead writer's.
    auto remove = [&]() { return RemoveFile(file.path) != 0 && errno != ENOENT ? errno : 0; };
    if (!marker.whole) {
      // Torn: a marker that a power loss kept only in part says nothing.
      if (removable) {
        if (int err = remove()) return err;
      } else {
        tally.Add(trusted ? IgnoredWhy::NotOneRecord : IgnoredWhy::NotWrittenByOwner, file.path);
      }
      continue;
    }
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckAppendMarker(marker.st, fd, diary, identity, marker.claim, verdict)) return err;
    const bool own = trusted && marker.st.st_uid == geteuid();
    if (verdict == JournalVerdict::Stale && own && removable) {
      if (int err = remove()) return err;
      continue;
    }
    if (verdict == JournalVerdict::Replay && removable) {
      held.push_back(HeldMarker{dir, file.path, std::move(marker.fd), marker.st, std::move(marker.claim)});
      continue;
    }
    tally.Add(IgnoredFor(verdict), file.path);
  }
  return 0;
}

int CutByHeldMarkers(std::vector<HeldMarker>& held, int fd, const FileIdentity& identity, bool& cut) {
  cut = false;
  std::vector<HeldMarker> markers = std::move(held);
  held.clear();
  for (HeldMarker& marker : markers) {
    struct stat diary;
    if (StatFile(fd, diary) != 0) return errno;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckAppendMarker(marker.st, fd, diary, identity, marker.claim, verdict)) return err;
    if (verdict == JournalVerdict::Replay) {
      // Flushed before the marker goes: a power loss must not bring the partial record back
      // without the marker that tells it.
      if (TruncateFile(fd, marker.claim.oldLength) != 0 || SyncFileData(fd) != 0) return errno;
      cut = true;
    } else if (marker.st.st_uid != geteuid()) {
      continue;  // another owner's, no longer sound since an earlier cut: theirs to remove
    }
    if (RemoveFile(marker.path) != 0 && errno != ENOENT) return errno;
  }
  return 0;
}

int FindPendingAppend(const std::vector<BesideFile>& found, int fd, const struct stat& diary,
                      const FileIdentity& identity, bool& pending) {
  pending = false;
  for (const BesideFile& file : found) {
    if (!file.marker) continue;
    FoundMarker marker;
    if (int err = ReadMarker(file.path, marker)) return err;
    if (UnreadableOwnersFile(file.st, marker.openError, diary)) {
      pending = true;
      return 0;
    }
    if (!marker.fd.Valid() || marker.held || !marker.whole) continue;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckAppendMarker(marker.st, fd, diary, identity, marker.claim, verdict)) return err;
    if (verdict == JournalVerdict::Replay) {
      pending = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace penwick
