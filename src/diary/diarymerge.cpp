#include "diary/diarymerge.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <string_view>
#include <vector>

#include "diary/append.h"
#include "diary/diary.h"
#include "diary/mergewalk.h"
#include "diary/recordmerge.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

// Records read at once: big enough that hashing them is worth sharing out over threads, and
// about 3 MB, so that a merge's memory stays that of its hashes.
constexpr size_t kBlockRecords = 1024;

// One of the files merged, open for reading: its kind and length checked, its first record
// read.
class RecordFile {
 public:
  // 0, or the errno of the failure. A file that is no diary opens with Why() saying so.
  int Open(const std::string& path, const SealCost& cost, int fd = -1) {
    if (fd >= 0) {
      fd_ = fd;
    } else {
      owned_.Reset(OpenFile(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
      if (!owned_.Valid()) return errno;
      fd_ = owned_.Get();
    }
    struct stat info;
    if (StatFile(fd_, info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    info_ = info;
    head_.resize(static_cast<size_t>(std::min<off_t>(info.st_size, kSealedRecordSize)));
    size_t got = 0;
    if (int err = ReadUpToAt(fd_, head_.data(), head_.size(), 0, got)) return err;
    if (got != head_.size()) return EIO;  // cut short while being read
    why_ = ShapeOfDiary(head_, info.st_size, cost, shape_);
    if (why_.empty() && shape_.records > INT32_MAX) why_ = "is too large for a diary";
    return 0;
  }

  const std::string& Why() const { return why_; }
  const DiaryShape& Shape() const { return shape_; }
  bool Empty() const { return shape_.kind == DiaryKind::Empty; }
  const struct stat& Status() const { return info_; }
  int Descriptor() const { return fd_; }
  size_t Entries() const { return shape_.records > 0 ? static_cast<size_t>(shape_.records - 1) : 0; }
  std::string_view Header() const { return std::string_view(head_).substr(0, shape_.recordSize); }
  off_t EntryOffset(size_t entry) const {
    return static_cast<off_t>(entry + 1) * static_cast<off_t>(shape_.recordSize);
  }

  // Gives every entry record to take in blocks: the first entry's position (from 0), how many,
  // their bytes. 0, or the errno of a read (a file that shrinks counts as EIO).
  int ReadEntries(const std::function<void(size_t first, size_t n, const char* bytes)>& take) const {
    const size_t size = shape_.recordSize;
    std::vector<char> block(std::min(Entries(), kBlockRecords) * size);
    for (size_t first = 0; first < Entries();) {
      const size_t n = std::min(kBlockRecords, Entries() - first);
      size_t got = 0;
      if (int err = ReadUpToAt(fd_, block.data(), n * size, EntryOffset(first), got)) return err;
      if (got != n * size) return EIO;
      take(first, n, block.data());
      first += n;
    }
    return 0;
  }

  // Hashes every entry, in order, for add. 0, or the errno of a read or of the hashing.
  int HashEntries(const std::function<void(const RecordHash&)>& add) const {
    std::vector<RecordHash> hashes;
    int hashing = 0;
    const int read = ReadEntries([&](size_t, size_t n, const char* bytes) {
      if (hashing != 0) return;
      hashes.resize(n);
      if (DiaryError e = HashRecords(bytes, shape_.recordSize, n, hashes.data())) {
        hashing = e.err;
        return;
      }
      for (const RecordHash& hash : hashes) add(hash);
    });
    return read != 0 ? read : hashing;
  }

 private:
  UniqueFd owned_;
  int fd_ = -1;
  struct stat info_ {};
  std::string head_;
  DiaryShape shape_;
  std::string why_;
};

// Copies the runs of entries that chosen picks from one file to the end of the new one.
int CopyChosen(const RecordFile& from, size_t count, const std::function<bool(size_t)>& chosen, int to,
               off_t& at) {
  const size_t size = from.Shape().recordSize;
  for (size_t i = 0; i < count;) {
    if (!chosen(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < count && chosen(end)) ++end;
    const size_t bytes = (end - i) * size;
    if (int err = CopyAt(from.Descriptor(), from.EntryOffset(i), to, at, bytes)) return err;
    at += static_cast<off_t>(bytes);
    i = end;
  }
  return 0;
}

MergeOutcome Refused(const std::string& message) { return MergeOutcome{1, message, 0}; }

// A file's entries as the three-way walk reads them.
WalkedFile WalkedEntries(const RecordFile& file) {
  return {file.Entries(), [&file](size_t first, size_t n, char* out) {
            const size_t bytes = n * file.Shape().recordSize;
            size_t got = 0;
            if (int err = ReadUpToAt(file.Descriptor(), out, bytes, file.EntryOffset(first), got)) return err;
            return got == bytes ? 0 : EIO;  // cut short while being read
          }};
}

}  // namespace

MergeOutcome MergeDiaryFiles(const std::string& base, const std::string& ours, const std::string& theirs,
                             const SealCost& cost) {
  // What a driver killed in the middle left beside ours.
  RemoveUnheldFiles(DirectoryOf(ResolvedPath(ours)), kMergeScratchPrefix);
  RecordFile files[3];
  const char* const names[3] = {"the base", "ours", "theirs"};
  const std::string* const paths[3] = {&base, &ours, &theirs};
  for (int i = 0; i < 3; ++i) {
    if (int err = files[i].Open(*paths[i], cost))
      return Refused("cannot merge: cannot read " + std::string(names[i]) + ": " + FatalMessage(err));
    if (!files[i].Why().empty())
      return Refused("cannot merge: " + std::string(names[i]) + " " + files[i].Why());
    if (i > 0 && files[i].Empty()) return Refused("cannot merge: " + std::string(names[i]) + " is empty");
  }
  RecordFile& baseFile = files[0];
  RecordFile& oursFile = files[1];
  RecordFile& theirsFile = files[2];
  for (auto [a, b] : {std::pair{1, 2}, std::pair{0, 1}, std::pair{0, 2}}) {
    std::string why = WhyNotOneDiary(files[a].Shape(), files[a].Header(), files[b].Shape(), files[b].Header(),
                                     names[a], names[b]);
    if (!why.empty()) return Refused("cannot merge: " + why);
  }
  const std::string_view baseHeader = baseFile.Header();
  const HeaderPick pick =
      PickHeader(baseFile.Empty() ? nullptr : &baseHeader, oursFile.Header(), theirsFile.Header());
  if (pick == HeaderPick::Conflict)
    return Refused(
        "both sides changed the diary's header: keep yours with git checkout --ours FILE, then git show "
        ":3:FILE > theirs.cat && penwick --merge FILE theirs.cat");

  RecordMerge merge(true);
  int err = WalkThreeWay(WalkedEntries(baseFile), WalkedEntries(oursFile), WalkedEntries(theirsFile),
                         oursFile.Shape().recordSize, merge);
  if (err != 0) return Refused("cannot merge: cannot read the diaries: " + FatalMessage(err));
  merge.Plan();
  // Ours as it is: nothing to write.
  if (pick == HeaderPick::Ours && merge.OursKept() == merge.OursCount() && merge.TheirsAdded() == 0)
    return MergeOutcome{};

  const struct stat& held = oursFile.Status();
  ReplaceOptions options{kMergeScratchPrefix, static_cast<mode_t>(held.st_mode & 07777), true, held.st_uid,
                         held.st_gid};
  UniqueFd replaced;
  err = ReplaceAtomically(
      ResolvedPath(ours), options,
      [&](int fd) {
        const std::string_view header = pick == HeaderPick::Ours ? oursFile.Header() : theirsFile.Header();
        if (int failed = WriteAllAt(fd, header, 0)) return failed;
        off_t at = static_cast<off_t>(header.size());
        if (int failed = CopyChosen(
                oursFile, merge.OursCount(), [&](size_t i) { return merge.KeepsOurs(i); }, fd, at))
          return failed;
        return CopyChosen(
            theirsFile, merge.TheirsCount(), [&](size_t i) { return merge.AddsTheirs(i); }, fd, at);
      },
      &replaced);
  // Renamed into place, ours is the merge even when the directory's flush then failed.
  if (err != 0 && !replaced.Valid())
    return Refused("cannot merge: cannot write the merge: " + FatalMessage(err));
  return MergeOutcome{0, "", static_cast<int64_t>(merge.TheirsAdded())};
}

MergeOutcome AddMissingEntries(const std::string& path, const std::string& other, const SealCost& cost) {
  struct stat info;
  if (StatPath(path, info) != 0) return Refused(path + ": " + FatalMessage(errno));
  if (!S_ISREG(info.st_mode))
    return Refused(path + ": " + FatalMessage(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  // The codecs only tell the diary its record size: no record is encoded or decoded here.
  ScramblingCodec scrambling;
  SealingCodec sealing(cost);
  Diary diary(scrambling);
  bool opened = false;
  // A file system failure of the diary layer (opening or locking the diary): its report.
  if (DiaryError e = diary.Open(path, opened)) return Refused(e.Report());
  if (!opened) return Refused(path + ": Diary is in use");
  RecordFile file, copy;
  if (int err = file.Open(path, cost, diary.Descriptor())) return Refused(path + ": " + FatalMessage(err));
  if (!file.Why().empty()) return Refused(path + " " + file.Why());
  if (file.Empty()) return Refused(path + " holds no diary header");
  if (int err = copy.Open(other, cost)) return Refused(other + ": " + FatalMessage(err));
  if (!copy.Why().empty()) return Refused(other + " " + copy.Why());
  if (copy.Empty()) return Refused(other + " holds no diary header");
  std::string why = WhyNotOneDiary(file.Shape(), file.Header(), copy.Shape(), copy.Header(), path, other);
  if (!why.empty()) return Refused(why + "; nothing added");
  if (file.Shape().kind == DiaryKind::Sealed) diary.UseCodec(sealing);

  RecordMerge merge(false);
  int err = file.HashEntries([&](const RecordHash& hash) { merge.AddOurs(hash); });
  if (err != 0) return Refused("cannot read " + path + ": " + FatalMessage(err));
  err = copy.HashEntries([&](const RecordHash& hash) { merge.AddTheirs(hash); });
  if (err != 0) return Refused("cannot read " + other + ": " + FatalMessage(err));
  merge.Plan();
  if (merge.TheirsAdded() == 0) return MergeOutcome{};

  DiaryAppend append(diary);
  const size_t size = copy.Shape().recordSize;
  int writeError = 0;
  err = copy.ReadEntries([&](size_t first, size_t n, const char* bytes) {
    for (size_t i = 0; i < n && writeError == 0; ++i)
      if (merge.AddsTheirs(first + i))
        writeError = append.AddStored(std::string_view(bytes + i * size, size));
  });
  // Dropped uncommitted, the append puts the diary back as it was.
  if (err != 0) return Refused("cannot read " + other + ": " + FatalMessage(err) + "; nothing added");
  if (writeError == 0) writeError = append.Commit();
  if (writeError != 0)
    return Refused("cannot add to " + path + ": " + FatalMessage(writeError) + "; nothing added");
  return MergeOutcome{0, "", append.Added()};
}

}  // namespace penwick
