// Many records appended to a diary as one change: each written whole after the last record,
// and the file flushed once at the end. Until Commit succeeds the file can be put back as it
// was, and it is when the append is dropped uncommitted; so a failure anywhere (a full disk,
// bad input halfway through) leaves the diary unchanged. An undo journal written before the
// first record does the same at the next open after a kill or a power loss.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "diary/diary.h"
#include "diary/journal.h"

namespace penwick {

class DiaryAppend {
 public:
  // Pre: the diary is open and locked.
  explicit DiaryAppend(Diary& diary);
  ~DiaryAppend();
  DiaryAppend(const DiaryAppend&) = delete;
  DiaryAppend& operator=(const DiaryAppend&) = delete;

  // Encodes plain as the next record and writes it whole. 0, or the errno of the failure.
  int Add(const RecordBuffer& plain);
  // Writes a record as stored (RecordSize() bytes, of this diary's codec) whole as the next.
  int AddStored(std::string_view stored);
  // Flushes everything added to disk. 0, or the errno of the failure (the file is then put
  // back as it was).
  int Commit();
  int32_t Added() const { return added_; }

 private:
  void PutBack();

  Diary& diary_;
  struct stat file_ {};  // the diary's status before the first record
  RecordJournal undo_;
  off_t length_ = 0;  // the file's length before the first record
  off_t hinted_ = 0;  // where the range last handed to the disk ends
  static constexpr off_t kWriteBackStep = off_t{8} << 20;
  std::string tail_;  // the bytes of a partial last record that the first append covers
  int32_t next_ = 0;  // the next record's number
  int32_t added_ = 0;
  int error_ = 0;         // of reading the file's state at the start
  bool touched_ = false;  // a write was tried
  bool done_ = false;     // committed or put back
};

}  // namespace penwick
