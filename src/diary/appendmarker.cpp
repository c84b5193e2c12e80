#include "diary/appendmarker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace penwick {

namespace {

// Magic, device, inode, old length, header hash, then the checksum of all before it.
constexpr char kMagic[8] = {'P', 'W', 'A', 'P', 'P', 'N', 'D', '1'};
constexpr size_t kMarkerSize = sizeof kMagic + size_t{5} * 8;

// False for a marker that is torn, or no marker at all.
bool Parse(std::string_view data, AppendClaim& claim) {
  if (data.size() != kMarkerSize || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  if (GetU64(data.data() + kMarkerSize - 8) != JournalChecksum(data.substr(0, kMarkerSize - 8))) return false;
  const char* field = data.data() + sizeof kMagic;
  const uint64_t oldLength = GetU64(field + 16);
  // Far beyond any diary: no length of a file here.
  if (oldLength >= (uint64_t{1} << 62)) return false;
  claim.device = GetU64(field);
  claim.inode = GetU64(field + 8);
  claim.oldLength = static_cast<off_t>(oldLength);
  claim.headerHash = GetU64(field + 24);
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
  std::string data(kMarkerSize + 1, '\0');
  size_t got = 0;
  if (int err = ReadUpTo(found.fd.Get(), data.data(), data.size(), got)) return err;
  data.resize(got);
  found.whole = Parse(data, found.claim);
  return 0;
}

bool NamesDiary(const AppendClaim& claim, const struct stat& diary) {
  return claim.device == static_cast<uint64_t>(diary.st_dev) &&
         claim.inode == static_cast<uint64_t>(diary.st_ino);
}

}  // namespace

int CheckAppendMarker(const struct stat& file, int diaryFd, const struct stat& diary,
                      const AppendClaim& claim, JournalVerdict& verdict) {
  verdict = JournalVerdict::NotOwners;
  if (!TrustedBesideDiary(file, diary)) return 0;
  size_t recordSize = 0;
  if (int err = DiaryRecordSizeOf(diaryFd, recordSize)) return err;
  const auto size = static_cast<off_t>(recordSize);
  // This program appends by a marker only after whole records, the header among them.
  verdict = JournalVerdict::NotOneRecord;
  if (claim.oldLength < size || claim.oldLength % size != 0) return 0;
  // The rest as for an undo journal that holds nothing and cuts at the old length: the file no
  // shorter than then, and its header as it was.
  const JournalClaim asJournal{claim.oldLength, 0, true, claim.oldLength, claim.headerHash};
  if (int err = CheckJournal(file, diaryFd, diary, asJournal, verdict)) return err;
  if (verdict != JournalVerdict::Replay) return 0;
  // Nothing written, or the whole record: nothing to cut. Further than one record: a later
  // state of the file, which a marker that outlived its append must not cut.
  if (diary.st_size == claim.oldLength || diary.st_size >= claim.oldLength + size)
    verdict = JournalVerdict::Stale;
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

int AppendMarker::Write(const std::string& dir, const struct stat& diary, uint64_t headerHash) {
  std::string data(kMagic, sizeof kMagic);
  PutU64(data, static_cast<uint64_t>(diary.st_dev));
  PutU64(data, static_cast<uint64_t>(diary.st_ino));
  PutU64(data, static_cast<uint64_t>(diary.st_size));
  PutU64(data, headerHash);
  PutU64(data, JournalChecksum(data));
  return WriteWhereTaken(dir, [&](const std::string& in, bool& made) { return WriteIn(in, data, made); });
}

int AppendMarker::WriteIn(const std::string& dir, const std::string& data, bool& made) {
  if (int err = CreateLockedFile(dir, kAppendMarkerPrefix, path_, fd_, made)) return err;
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

int CutInterruptedAppends(const std::string& dir, int fd, const struct stat& opened,
                          std::vector<std::string>& ignored, bool& cut) {
  cut = false;
  struct stat diary = opened;
  for (const std::string& name : NamesStartingWith(dir, kAppendMarkerPrefix)) {
    const std::string path = dir + "/" + name;
    // One that cannot be opened is another user's, or gone; one still locked is a running
    // program's, for its own diary.
    FoundMarker found;
    if (int err = ReadMarker(path, found)) return err;
    if (!found.fd.Valid() || found.held) continue;
    const struct stat& st = found.st;
    const AppendClaim& claim = found.claim;
    const bool whole = found.whole;
    const bool trusted = TrustedBesideDiary(st, diary);
    const bool removable = trusted && MayRemoveFrom(dir, st);
    // Removed while still locked, so that a second sweep cannot take it for a dead writer's.
    auto remove = [&]() { return RemoveFile(path) != 0 && errno != ENOENT ? errno : 0; };
    if (!whole) {
      // Torn: a marker that a power loss kept only in part says nothing.
      if (removable) {
        if (int err = remove()) return err;
      } else {
        NoteIgnored(ignored, dir, name, trusted ? JournalVerdict::NotOneRecord : JournalVerdict::NotOwners);
      }
      continue;
    }
    if (!NamesDiary(claim, diary)) continue;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckAppendMarker(st, fd, diary, claim, verdict)) return err;
    const bool own = trusted && st.st_uid == geteuid();
    if (verdict == JournalVerdict::Stale && own && removable) {
      if (int err = remove()) return err;
      continue;
    }
    if (verdict == JournalVerdict::Replay && removable) {
      // Flushed before the marker goes: a power loss must not bring the partial record back
      // without the marker that tells it.
      if (TruncateFile(fd, claim.oldLength) != 0 || SyncFileData(fd) != 0) return errno;
      cut = true;
      if (int err = remove()) return err;
      if (StatFile(fd, diary) != 0) return errno;
      continue;
    }
    NoteIgnored(ignored, dir, name, verdict);
  }
  return 0;
}

int FindPendingAppend(const std::string& dir, int fd, const struct stat& diary, bool& pending) {
  pending = false;
  for (const std::string& name : NamesStartingWith(dir, kAppendMarkerPrefix)) {
    const std::string path = dir + "/" + name;
    FoundMarker found;
    if (int err = ReadMarker(path, found)) return err;
    if (UnreadableOwnersFile(path, found.openError, diary)) {
      pending = true;
      return 0;
    }
    if (!found.fd.Valid() || found.held || !found.whole || !NamesDiary(found.claim, diary)) continue;
    JournalVerdict verdict = JournalVerdict::Stale;
    if (int err = CheckAppendMarker(found.st, fd, diary, found.claim, verdict)) return err;
    if (verdict == JournalVerdict::Replay) {
      pending = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace penwick
