#include "diary/diary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "diary/appendmarker.h"
#include "diary/diarymerge.h"
#include "diary/journal.h"
#include "diary/parallel.h"
#include "diary/repair.h"
#include "diary/sealedformat.h"
#include "host/files.h"

namespace penwick {

namespace {

constexpr char kScratchPrefix[] = ".penwick-delete-";
constexpr int32_t kRecordsPerBlock = 400;

// Reads size bytes at offset; what lies past the end of the file reads as blanks. Returns 0 or
// the errno of a failed read.
int ReadPadded(int fd, char* data, size_t size, off_t offset) {
  size_t got = 0;
  if (int err = ReadUpToAt(fd, data, size, offset, got)) return err;
  std::memset(data + got, ' ', size - got);
  return 0;
}

DiaryError FileLength(int fd, off_t& length) {
  struct stat st;
  if (StatFile(fd, st) != 0) return PENWICK_ERROR(errno);
  length = st.st_size;
  return {};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the first length bytes of the two files are the same. 0, or the errno of a read.
int SameBytes(int one, int other, off_t length, bool& same) {
  const auto kBlock = static_cast<size_t>(std::min<off_t>(length, off_t{1} << 20));
  std::string a(kBlock, '\0'), b(kBlock, '\0');
  same = false;
  for (off_t at = 0; at < length;) {
    const size_t n = static_cast<size_t>(std::min<off_t>(length - at, static_cast<off_t>(kBlock)));
    size_t gotA = 0, gotB = 0;
    if (int err = ReadUpToAt(one, a.data(), n, at, gotA)) return err;
    if (int err = ReadUpToAt(other, b.data(), n, at, gotB)) return err;
    if (gotA != n || gotB != n || std::memcmp(a.data(), b.data(), n) != 0) return 0;
    at += static_cast<off_t>(n);
  }
  same = true;
  return 0;
}

}  // namespace

DiaryError Diary::RequireOpen() const {
  if (!fd_.Valid()) return PENWICK_ERROR(EBADF);
  return {};
}

DiaryError Diary::Open(const std::string& name, bool& opened) {
  bool notYours = false;
  return Open(name, false, opened, notYours);
}

DiaryError Diary::OpenOwn(const std::string& name, bool& opened, bool& notYours) {
  return Open(name, true, opened, notYours);
}

DiaryError Diary::Open(const std::string& name, bool ownOnly, bool& opened, bool& notYours) {
  Close();
  opened = false;
  notYours = false;
  std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  if (path.empty()) return PENWICK_ERROR(EINVAL);  // Bad file name
  // Another process may replace the file (its own deletion) between our open and our lock;
  // the lock counts only on the file that still has the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A file this open creates is removed again when the open fails, so that a failure
    // leaves no empty diary behind.
    bool created = true;
    UniqueFd fd(OpenFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid() && errno == EEXIST) {
      created = false;
      if (!ownOnly) {
        fd.Reset(OpenFile(path, O_RDWR | O_CLOEXEC, 0600));
      } else {
        bool yours = false;
        const int err = OpenOwnFile(path, O_RDWR | O_CLOEXEC, fd, yours);
        if (err == ENOENT) continue;  // gone again since: made anew
        if (err != 0) return PENWICK_ERROR(err);
        if (!yours) {
          notYours = true;
          return {};
        }
      }
    }
    if (!fd.Valid()) {
      // Where the file itself may be created, a missing name is a missing directory.
      const int err = created && errno == ENOENT ? ENOTDIR : errno;
      return PENWICK_ERROR(err);
    }
    // Reports name this routine, not the lambda.
    const char* const routine = __func__;
    auto fail = [&](int err) {
      fd.Reset();
      if (created) RemoveFile(path);
      return DiaryError{err, routine, __LINE__};
    };
    if (LockFile(fd.Get()) != 0) {
      int err = errno;
      if (err == EWOULDBLOCK && !created) return {};
      return fail(err);
    }
    struct stat held, named;
    if (StatFile(fd.Get(), held) != 0) return fail(errno);
    if (StatPath(path, named) == 0 && SameFile(held, named)) {
      // With the lock held, a journal of this diary that nobody holds is a killed writer's.
      FileIdentity identity;
      if (int err = IdentityOf(fd.Get(), held, identity)) return fail(err);
      std::string journalDir = JournalDirectory(path);
      std::vector<HeldMarker> markers;
      if (int err = RepairBesideDiary(journalDir, true, "beside " + path, fd.Get(), held, identity, created,
                                      markers, ignoredJournals_))
        return fail(err);
      // A save in a folder that takes no new file keeps its journal in the user's own folder.
      const std::string own = UserJournalDirectory();
      if (!own.empty() && own != journalDir && UsableUserFolder(own, false, ignoredJournals_)) {
        if (StatFile(fd.Get(), held) != 0) return fail(errno);
        if (int err = RepairBesideDiary(own, false, "in " + own, fd.Get(), held, identity, created, markers,
                                        ignoredJournals_))
          return fail(err);
      }
      // The header as opened: a file put in its place later with the same header needs no
      // password again.
      std::string header(kSealedRecordSize, ' ');
      size_t got = 0;
      if (int err = ReadUpToAt(fd.Get(), header.data(), header.size(), 0, got)) return fail(err);
      header.resize(got);
      fd_ = std::move(fd);
      name_ = path;
      journalDir_ = std::move(journalDir);
      createdEmpty_ = created;
      knownHeader_ = std::move(header);
      identity_ = identity;
      heldMarkers_ = std::move(markers);
      NoteOwnWrite();
      opened = true;
      return {};
    }
  }
  return PENWICK_ERROR(EBUSY);
}

DiaryError Diary::OpenReadOnly(const std::string& name, bool& opened, bool& journalPending) {
  Close();
  opened = false;
  journalPending = false;
  std::string path = name.substr(0, name.find_last_not_of(' ') + 1);
  if (path.empty()) return PENWICK_ERROR(EINVAL);  // Bad file name
  // As in Open: the lock counts only on the file that still has the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd fd(OpenFile(path, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return PENWICK_ERROR(errno);
    if (LockFile(fd.Get()) != 0) {
      if (errno == EWOULDBLOCK) return {};
      return PENWICK_ERROR(errno);
    }
    struct stat held, named;
    if (StatFile(fd.Get(), held) != 0) return PENWICK_ERROR(errno);
    if (StatPath(path, named) != 0 || !SameFile(held, named)) continue;
    FileIdentity identity;
    if (int err = IdentityOf(fd.Get(), held, identity)) return PENWICK_ERROR(err);
    std::string journalDir = JournalDirectory(path);
    bool pending = false;
    if (int err = FindPendingWrites(journalDir, "beside " + path, fd.Get(), held, identity, pending,
                                    ignoredJournals_))
      return PENWICK_ERROR(err);
    const std::string own = UserJournalDirectory();
    if (!pending && !own.empty() && own != journalDir && UsableUserFolder(own, false, ignoredJournals_)) {
      if (int err = FindPendingWrites(own, "in " + own, fd.Get(), held, identity, pending, ignoredJournals_))
        return PENWICK_ERROR(err);
    }
    journalPending = pending;
    fd_ = std::move(fd);
    name_ = path;
    journalDir_ = std::move(journalDir);
    createdEmpty_ = false;
    identity_ = identity;
    NoteOwnWrite();
    opened = true;
    return {};
  }
  return PENWICK_ERROR(EBUSY);
}

void Diary::Close() {
  heldMarkers_.clear();
  fd_.Reset();
  name_.clear();
  journalDir_.clear();
  known_ = {};
  knownHeader_.clear();
}

void Diary::AddIgnored(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) AddLineOnce(ignoredJournals_, line);
}

DiaryError Diary::CheckFileNow(FileNow& now) const {
  now = FileNow::Same;
  if (!fd_.Valid()) return {};
  now = FileNow::Replaced;
  struct stat named;
  if (StatPath(name_, named) != 0 || named.st_size != known_.st_size) return {};
  if (SameFile(named, known_)) {
    // Only the times may differ: the header record tells a copy over it with the same length.
    const size_t n = std::min(RecordSize(), knownHeader_.size());
    std::string header(n, '\0');
    size_t got = 0;
    if (int err = ReadUpToAt(fd_.Get(), header.data(), n, 0, got)) return PENWICK_ERROR(err);
    if (got == n && knownHeader_.compare(0, n, header) == 0) now = FileNow::Same;
    return {};
  }
  UniqueFd other(OpenFile(name_, O_RDONLY | O_CLOEXEC));
  if (!other.Valid()) return {};
  bool same = false;
  if (int err = SameBytes(fd_.Get(), other.Get(), known_.st_size, same)) return PENWICK_ERROR(err);
  if (same) now = FileNow::SameBytes;
  return {};
}

bool Diary::Replaced() const {
  FileNow now = FileNow::Replaced;
  return CheckFileNow(now) || now != FileNow::Same;
}

DiaryError Diary::FollowSameBytes(bool& followed) {
  followed = false;
  if (DiaryError e = RequireOpen()) return e;
  UniqueFd fd(OpenFile(name_, O_RDWR | O_CLOEXEC));
  if (!fd.Valid()) return {};
  struct stat held, named;
  if (LockFile(fd.Get()) != 0 || StatFile(fd.Get(), held) != 0 || StatPath(name_, named) != 0 ||
      !SameFile(held, named) || held.st_size != known_.st_size)
    return {};
  // Looked at again under the lock: nothing may have changed it between the look and the lock.
  bool same = false;
  if (int err = SameBytes(fd_.Get(), fd.Get(), held.st_size, same)) return PENWICK_ERROR(err);
  if (!same) return {};
  FileIdentity identity;
  if (int err = IdentityOf(fd.Get(), held, identity)) return PENWICK_ERROR(err);
  fd_ = std::move(fd);
  identity_ = identity;
  NoteOwnWrite();
  followed = true;
  return {};
}

void Diary::NoteOwnWrite() {
  // A file that cannot be looked at counts as replaced at the next check.
  if (!fd_.Valid() || StatFile(fd_.Get(), known_) != 0) known_ = {};
}

DiaryError Diary::RecordCount(int32_t& count) const {
  if (DiaryError e = RequireOpen()) return e;
  off_t length = 0;
  if (DiaryError e = FileLength(fd_.Get(), length)) return e;
  count = RecordsIn(length);
  return {};
}

int32_t Diary::RecordsIn(off_t length) const {
  const off_t size = static_cast<off_t>(RecordSize());
  off_t whole = length / size, rest = length % size;
  if (codec_->CountsPartialRecord() ? rest > 0 : 2 * rest > size || (2 * rest == size && whole % 2 == 1))
    ++whole;
  return static_cast<int32_t>(std::min<off_t>(whole, INT32_MAX));
}

DiaryError Diary::ReadRecord(int32_t record, RecordBuffer& plain, bool* good) const {
  if (DiaryError e = RequireOpen()) return e;
  if (record < 1) return PENWICK_ERROR(ERANGE);  // Bad record number
  std::string stored(RecordSize(), ' ');
  if (int err = ReadPadded(fd_.Get(), stored.data(), stored.size(), Offset(record)))
    return PENWICK_ERROR(err);
  const bool decoded = codec_->Decode(record, stored.data(), plain);
  if (good != nullptr) *good = decoded;
  return {};
}

DiaryError Diary::ReadStored(int32_t record, std::string& stored) const {
  if (DiaryError e = RequireOpen()) return e;
  if (record < 1) return PENWICK_ERROR(ERANGE);  // Bad record number
  stored.assign(RecordSize(), ' ');
  if (int err = ReadPadded(fd_.Get(), stored.data(), stored.size(), Offset(record)))
    return PENWICK_ERROR(err);
  return {};
}

DiaryError Diary::WriteRecord(int32_t record, const RecordBuffer& plain, std::string* written) {
  if (DiaryError e = RequireOpen()) return e;
  if (record < 1) return PENWICK_ERROR(ERANGE);  // Bad record number
  const int fd = fd_.Get();
  const size_t size = RecordSize();
  std::string stored(size, ' ');
  if (DiaryError e = codec_->Encode(record, plain, stored.data())) return e;
  if (written != nullptr) *written = stored;
  const off_t offset = Offset(record);
  struct stat held;
  if (StatFile(fd, held) != 0) return PENWICK_ERROR(errno);
  const off_t oldLength = held.st_size;
  bool byMarker = false;
  uint64_t headerHash = 0;
  if (int err = MayAppendByMarker(fd, held, size, offset, byMarker, headerHash)) return PENWICK_ERROR(err);
  if (byMarker) return AppendRecord(stored, held, headerHash);
  // A diary that this program has just created and could not give its header is not left
  // behind as an empty file.
  auto dropNewDiary = [&] {
    if (createdEmpty_ && oldLength == 0) RemoveFile(name_);
  };
  // What the write covers of the file now, to put back if the write fails: never a torn record.
  std::string old(size, ' ');
  size_t oldBytes = oldLength > offset
                        ? static_cast<size_t>(std::min<off_t>(oldLength - offset, static_cast<off_t>(size)))
                        : 0;
  if (oldBytes > 0) {
    if (int err = ReadPadded(fd, old.data(), oldBytes, offset)) return PENWICK_ERROR(err);
  }
  // A kill (or a power loss) can stop the write between two pages; the journal lets the next
  // open finish it.
  RecordJournal journal;
  if (int err = journal.Write(journalDir_, fd, held, size, offset, stored,
                              std::string_view(old).substr(0, oldBytes), false, ignoredJournals_)) {
    dropNewDiary();
    return PENWICK_ERROR(err);
  }
  int err = WriteAllAt(fd, stored, offset);
  if (err == 0 && SyncFile(fd) != 0) err = errno;
  if (err == 0) {
    createdEmpty_ = false;
    if (record == 1) knownHeader_ = stored;
    NoteOwnWrite();
    if (int failed = journal.Remove()) return PENWICK_ERROR(failed);
    return {};
  }
  bool putBack = true;
  if (oldBytes > 0 && WriteAllAt(fd, std::string_view(old).substr(0, oldBytes), offset) != 0) putBack = false;
  if (offset + static_cast<off_t>(size) > oldLength && TruncateFile(fd, oldLength) != 0) putBack = false;
  if (SyncFile(fd) != 0) putBack = false;
  // When the old bytes could not be put back, the journal stays: the next open completes the
  // record instead, and the diary is whole either way.
  if (!putBack && !(createdEmpty_ && oldLength == 0)) journal.Keep();
  journal.Remove();
  dropNewDiary();
  NoteOwnWrite();
  return PENWICK_ERROR(err);
}

DiaryError Diary::AppendRecord(const std::string& stored, const struct stat& held, uint64_t headerHash) {
  const int fd = fd_.Get();
  AppendMarker marker;
  if (int err = marker.Write(journalDir_, fd, held, headerHash, stored, ignoredJournals_))
    return PENWICK_ERROR(err);
  int err = WriteAllAt(fd, stored, held.st_size);
  if (err == 0 && SyncFileData(fd) != 0) err = errno;
  if (err == 0) {
    NoteOwnWrite();
    marker.Remove();
    return {};
  }
  // Cut back to the old records; where that fails, the marker stays for the next open to cut.
  if (TruncateFile(fd, held.st_size) != 0 || SyncFileData(fd) != 0) marker.Keep();
  marker.Remove();
  NoteOwnWrite();
  return PENWICK_ERROR(err);
}

DiaryError Diary::CutInterruptedAppend(std::vector<std::string>& named) {
  named.clear();
  if (DiaryError e = RequireOpen()) return e;
  // Another file in its place is not cut: the next command's check tells of it, and its
  // reopening comes back here.
  FileNow now = FileNow::Same;
  if (DiaryError e = CheckFileNow(now)) return e;
  if (now != FileNow::Same) return {};
  bool cut = false;
  if (int err = CutByHeldMarkers(heldMarkers_, fd_.Get(), identity_, cut)) return PENWICK_ERROR(err);
  // Only a cut is this diary's own change; a file put in its place since the open stays one.
  if (cut) NoteOwnWrite();
  return {};
}

DiaryError Diary::DeleteRecord(int32_t record) {
  if (DiaryError e = RequireOpen()) return e;
  int32_t count = 0;
  if (DiaryError e = RecordCount(count)) return e;
  if (record < 1 || record > count) return PENWICK_ERROR(ERANGE);  // Bad record number
  const size_t size = RecordSize();
  off_t length = 0;
  if (DiaryError e = FileLength(fd_.Get(), length)) return e;
  // The last record of a file of whole records: the records before it are the new file as
  // they stand, so the file is cut back to them in place. A cut is one step: a kill or a power
  // loss leaves the file as it was or as cut, both whole records, and the length is all that
  // changes, so there is nothing half-written for a sync tool to see. Through a link the
  // descriptor is the file itself.
  if (record == count && length == Offset(record) + static_cast<off_t>(size)) {
    const int err = TruncateFile(fd_.Get(), Offset(record)) != 0 || SyncFileData(fd_.Get()) != 0 ? errno : 0;
    NoteOwnWrite();
    if (err != 0) return PENWICK_ERROR(err);
    return {};
  }
  std::vector<char> block(static_cast<size_t>(kRecordsPerBlock) * size);
  // Copies n records from record `from` of the diary to record `to` of the new file: the
  // records wholly in the file in the kernel, a partial last one (read as padded) through the
  // buffer.
  auto copy = [&](int scratch, int32_t from, int32_t to, int32_t n) {
    const off_t inFile = std::max<off_t>(length - Offset(from), 0) / static_cast<off_t>(size);
    const auto whole = static_cast<int32_t>(std::min<off_t>(inFile, n));
    if (int err = CopyAt(fd_.Get(), Offset(from), scratch, Offset(to), static_cast<size_t>(whole) * size))
      return err;
    from += whole;
    to += whole;
    n -= whole;
    while (n > 0) {
      int32_t part = std::min(n, kRecordsPerBlock);
      size_t bytes = static_cast<size_t>(part) * size;
      if (int err = ReadPadded(fd_.Get(), block.data(), bytes, Offset(from))) return err;
      if (int err = WriteAllAt(scratch, std::string_view(block.data(), bytes), Offset(to))) return err;
      from += part;
      to += part;
      n -= part;
    }
    return 0;
  };
  // A dot name without ".cat" can never be listed or opened as a diary. Locked from the start:
  // a scratch file that nobody holds is a leftover of a program that was killed, and the next
  // start removes it. Through a link the file it points to is replaced and the link stays; the
  // new file keeps the old one's mode, owner and group.
  struct stat held;
  if (StatFile(fd_.Get(), held) != 0) return PENWICK_ERROR(errno);
  ReplaceOptions options{kScratchPrefix, static_cast<mode_t>(held.st_mode & 07777), true, held.st_uid,
                         held.st_gid};
  UniqueFd replaced;
  int err = ReplaceAtomically(
      ResolvedPath(name_), options,
      [&](int scratch) {
        int failed = copy(scratch, 1, 1, record - 1);
        return failed != 0 ? failed : copy(scratch, record + 1, record, count - record);
      },
      &replaced);
  if (replaced.Valid()) fd_ = std::move(replaced);
  NoteOwnWrite();
  if (err != 0) return PENWICK_ERROR(err);
  return {};
}

DiaryError Diary::ReadRecordBlocks(
    int32_t first, int32_t count, const std::function<void(int32_t record, const char* stored)>& take) const {
  const size_t size = RecordSize();
  return ReadStoredBlocks(first, count, [&](int32_t record, int32_t n, const char* stored) {
    for (int32_t i = 0; i < n; ++i) take(record + i, stored + static_cast<size_t>(i) * size);
  });
}

DiaryError Diary::ReadStoredBlocks(
    int32_t first, int32_t count,
    const std::function<void(int32_t record, int32_t n, const char* stored)>& take) const {
  if (DiaryError e = RequireOpen()) return e;
  if (first < 1) return PENWICK_ERROR(ERANGE);  // Bad record number
  const size_t size = RecordSize();
  // Records decoded on several threads come in larger blocks, so that the threads are started
  // less often.
  const int32_t perBlock = codec_->DecodesInParallel() ? 8 * kRecordsPerBlock : kRecordsPerBlock;
  std::vector<char> block(static_cast<size_t>(std::clamp(count, 1, perBlock)) * size);
  for (int32_t record = first; count > 0;) {
    int32_t n = std::min(count, perBlock);
    if (int err = ReadPadded(fd_.Get(), block.data(), static_cast<size_t>(n) * size, Offset(record)))
      return PENWICK_ERROR(err);
    take(record, n, block.data());
    record += n;
    count -= n;
  }
  return {};
}

DiaryError Diary::ScanStoredBlocks(
    int32_t first, int32_t count,
    const std::function<void(size_t block, int32_t record, int32_t n, const char* stored)>& take) const {
  if (DiaryError e = RequireOpen()) return e;
  if (first < 1) return PENWICK_ERROR(ERANGE);  // Bad record number
  if (count <= 0) return {};
  const size_t size = RecordSize();
  const int fd = fd_.Get();
  const size_t blocks = (static_cast<size_t>(count) + kScanBlockRecords - 1) / kScanBlockRecords;
  std::atomic<int> failed{0};
  ForEachIndex(blocks, [&](size_t b) {
    // One buffer a thread, kept from block to block.
    thread_local std::vector<char> buffer;
    const int32_t record = first + static_cast<int32_t>(b) * kScanBlockRecords;
    const int32_t n = std::min<int32_t>(kScanBlockRecords, first + count - record);
    buffer.resize(static_cast<size_t>(n) * size);
    if (failed.load(std::memory_order_relaxed) != 0) return;
    if (int err = ReadPadded(fd, buffer.data(), buffer.size(), Offset(record))) {
      int none = 0;
      failed.compare_exchange_strong(none, err);
      return;
    }
    take(b, record, n, buffer.data());
  });
  if (int err = failed.load()) return PENWICK_ERROR(err);
  return {};
}

DiaryError Diary::ScanStoredField(
    int32_t first, int32_t count, Field field,
    const std::function<void(size_t block, int32_t record, int32_t n, const char* fields)>& take) const {
  if (DiaryError e = RequireOpen()) return e;
  if (first < 1) return PENWICK_ERROR(ERANGE);  // Bad record number
  if (!codec_->FieldsApart()) return PENWICK_ERROR(EINVAL);
  if (count <= 0) return {};
  const size_t size = RecordSize(), width = static_cast<size_t>(FieldWidth(field));
  const int fd = fd_.Get();
  // Large blocks make few reads; a smaller diary still gets enough of them for every thread.
  const int32_t perBlock = std::clamp(count / 256, 16, kFieldBlockRecords);
  const size_t blocks = (static_cast<size_t>(count) + perBlock - 1) / static_cast<size_t>(perBlock);
  std::atomic<int> failed{0};
  ForEachIndex(blocks, [&](size_t b) {
    // The bytes between two fields all go to one place: each thread holds a block's fields
    // and one record's worth besides.
    thread_local std::vector<char> fields, past;
    thread_local std::vector<struct iovec> pieces;
    const int32_t record = first + static_cast<int32_t>(b) * perBlock;
    const int32_t n = std::min<int32_t>(perBlock, first + count - record);
    fields.resize(static_cast<size_t>(n) * width);
    past.resize(size - width);
    pieces.clear();
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) pieces.push_back({past.data(), past.size()});
      pieces.push_back({fields.data() + static_cast<size_t>(i) * width, width});
    }
    if (failed.load(std::memory_order_relaxed) != 0) return;
    size_t got = 0;
    const off_t at = Offset(record) + FieldOffset(field);
    if (int err = ReadScatteredAt(fd, pieces, at, got)) {
      int none = 0;
      failed.compare_exchange_strong(none, err);
      return;
    }
    // What lies past the end of the file reads as stored blanks, as ReadRecord reads it.
    for (int32_t i = 0; i < n; ++i) {
      const size_t start = static_cast<size_t>(i) * size;  // the field's place from `at`
      const size_t have = got > start ? std::min(got - start, width) : 0;
      std::memset(fields.data() + static_cast<size_t>(i) * width + have, ' ', width - have);
    }
    take(b, record, n, fields.data());
  });
  if (int err = failed.load()) return PENWICK_ERROR(err);
  return {};
}

DiaryError Diary::ReadRecordHeads(
    int32_t first, int32_t count,
    const std::function<void(int32_t record, const std::string& date, const std::string& heading,
                             bool damaged)>& take) const {
  if (!codec_->DecodesInParallel()) {
    std::string date, heading;
    return ReadRecordBlocks(first, count, [&](int32_t record, const char* stored) {
      bool good = codec_->DecodeHead(record, stored, date, heading);
      take(record, date, heading, !good);
    });
  }
  const size_t size = RecordSize();
  std::vector<std::string> dates, headings;
  std::vector<unsigned char> good;
  return ReadStoredBlocks(first, count, [&](int32_t record, int32_t n, const char* stored) {
    dates.assign(static_cast<size_t>(n), std::string());
    headings.assign(static_cast<size_t>(n), std::string());
    good.assign(static_cast<size_t>(n), 0);
    ForEachIndex(static_cast<size_t>(n), [&](size_t i) {
      good[i] = static_cast<unsigned char>(
          codec_->DecodeHead(record + static_cast<int32_t>(i), stored + i * size, dates[i], headings[i]));
    });
    for (int32_t i = 0; i < n; ++i) take(record + i, dates[i], headings[i], !good[i]);
  });
}

void RemoveStaleScratchFiles(const std::string& dir) {
  RemoveUnheldFiles(dir, kScratchPrefix);
  RemoveUnheldFiles(dir, kSealScratchPrefix);
  RemoveUnheldFiles(dir, kMergeScratchPrefix);
}

}  // namespace penwick
