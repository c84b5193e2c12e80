// Calls into the diary layer for tests that expect them to succeed: a failure fails the test
// with the failure's one-line report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "diary/diary.h"
#include "diary/diaryerror.h"
#include "diary/sealedformat.h"
#include "diary/sealing.h"
#include "diary/search.h"

namespace penwick::support {

// Whether the call succeeded.
inline bool Ok(const DiaryError& failure) {
  if (failure) ADD_FAILURE() << failure.Report();
  return !failure;
}

// Whether the diary opened: false when another process holds it.
inline bool Opened(Diary& diary, const std::string& name) {
  bool opened = false;
  return Ok(diary.Open(name, opened)) && opened;
}

inline bool OpenedReadOnly(Diary& diary, const std::string& name, bool& journalPending) {
  bool opened = false;
  return Ok(diary.OpenReadOnly(name, opened, journalPending)) && opened;
}

inline int32_t Records(const Diary& diary) {
  int32_t count = 0;
  Ok(diary.RecordCount(count));
  return count;
}

// Whether record r was read and is whole.
inline bool ReadWhole(const Diary& diary, int32_t record, RecordBuffer& plain) {
  bool good = false;
  return Ok(diary.ReadRecord(record, plain, &good)) && good;
}

inline EntrySearch Found(const Diary& diary, std::string_view what) {
  EntrySearch found;
  Ok(FindEntries(diary, what, found));
  return found;
}

// What the password does to the header record (OpenHeader's status).
inline SealStatus OpenedHeader(const char* record, size_t size, const SealCost& cost,
                               std::string_view password, SealedKey& key, char* plainFields,
                               std::string_view entries = {}) {
  SealStatus status = SealStatus::Damaged;
  Ok(OpenHeader(record, size, cost, password, key, plainFields, status, entries));
  return status;
}

inline SealStatus Unlocked(SealingCodec& sealing, const char* header, size_t size, std::string_view password,
                           RecordBuffer& headerFields, std::string_view entries = {}) {
  SealStatus status = SealStatus::Damaged;
  Ok(sealing.Unlock(header, size, password, headerFields, status, entries));
  return status;
}

}  // namespace penwick::support
