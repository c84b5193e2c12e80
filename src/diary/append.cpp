#include "diary/append.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/files.h"

namespace penwick {

namespace {

off_t OffsetOf(const Diary& diary, int32_t record) {
  return static_cast<off_t>(record - 1) * static_cast<off_t>(diary.RecordSize());
}

}  // namespace

DiaryAppend::DiaryAppend(Diary& diary) : diary_(diary) {
  if (StatFile(diary.Descriptor(), file_) != 0) {
    error_ = errno;
    return;
  }
  length_ = file_.st_size;
  hinted_ = length_;
  next_ = diary.RecordsIn(length_) + 1;
  // A partial last record shorter than half a record is not counted; the first append
  // covers it, so it is kept to be put back.
  const off_t first = OffsetOf(diary, next_);
  if (first < length_) {
    tail_.resize(static_cast<size_t>(length_ - first));
    size_t got = 0;
    if (int err = ReadUpToAt(diary.Descriptor(), tail_.data(), tail_.size(), first, got)) error_ = err;
    tail_.resize(got);
  }
}

DiaryAppend::~DiaryAppend() { PutBack(); }

int DiaryAppend::Add(const RecordBuffer& plain) {
  if (error_ != 0) return error_;
  std::string stored(diary_.RecordSize(), '\0');
  if (DiaryError e = diary_.Codec().Encode(next_, plain, stored.data())) return error_ = e.err;
  return AddStored(stored);
}

int DiaryAppend::AddStored(std::string_view stored) {
  if (error_ != 0) return error_;
  if (stored.size() != diary_.RecordSize()) return error_ = EINVAL;
  if (!touched_) {
    // Before the file changes: what puts it back, for the next open if this program dies.
    const off_t at = length_ - static_cast<off_t>(tail_.size());
    // The first record goes with it: the journal takes back only what the place still holds of
    // the partial record or of that record, never another file's bytes there.
    // After a partial record that counts as one, the first record starts past the old end, the
    // bytes between them a hole.
    std::string first(static_cast<size_t>(OffsetOf(diary_, next_) - at), '\0');
    first.append(stored);
    first.resize(stored.size());
    std::vector<std::string> lines;
    const int err = undo_.Write(JournalDirectory(diary_.FileName()), diary_.Descriptor(), file_,
                                diary_.RecordSize(), at, tail_, first, true, lines);
    diary_.AddIgnored(lines);
    if (err != 0) {
      error_ = err;
      return err;
    }
  }
  touched_ = true;
  if (int err = WriteAllAt(diary_.Descriptor(), stored, OffsetOf(diary_, next_))) {
    error_ = err;
    PutBack();
    return err;
  }
  ++next_;
  ++added_;
  // The disk starts on what is written while more is added, so that the one flush at the end
  // has little left to wait for.
  const off_t end = OffsetOf(diary_, next_);
  if (end - hinted_ >= kWriteBackStep) {
    StartWriteBack(diary_.Descriptor(), hinted_, end - hinted_);
    hinted_ = end;
  }
  return 0;
}

int DiaryAppend::Commit() {
  if (error_ != 0) return error_;
  if (touched_ && SyncFile(diary_.Descriptor()) != 0) {
    error_ = errno;
    PutBack();
    return error_;
  }
  // The append stands only once its undo journal is gone (or emptied, which is never replayed).
  if (int err = undo_.Remove()) {
    error_ = err;
    PutBack();
    return err;
  }
  done_ = true;
  return 0;
}

void DiaryAppend::PutBack() {
  if (done_) return;
  done_ = true;
  if (!touched_) return;
  // Best effort: these calls follow a failure, and a second one has nothing left to report to.
  const int fd = diary_.Descriptor();
  TruncateFile(fd, length_);
  if (!tail_.empty()) WriteAllAt(fd, tail_, static_cast<off_t>(length_ - static_cast<off_t>(tail_.size())));
  // The journal goes only once the diary is back as it was: until then the next open undoes it.
  if (SyncFile(fd) == 0) {
    undo_.Remove();
  } else {
    undo_.Keep();
  }
}

}  // namespace penwick
