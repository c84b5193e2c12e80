#include "app/replaceddiary.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/commands.h"
#include "app/fatal.h"
#include "app/recovery.h"
#include "app/session.h"
#include "diary/opening.h"
#include "host/files.h"
#include "services/clock.h"

namespace penwick {

namespace {

// The entry in memory no longer names a record of the file now there: record numbers may
// have moved.
void CarryEntry(Session& s) {
  s.entries = EntryList{};
  s.entry.openedRecord = 0;
  s.entry.openedStored.clear();
  if (!s.entry.entryText.empty()) {
    s.entry.noOverwriteQuestion = true;
    s.entry.resumeEditing = true;
    s.entry.askOnSave = true;
  }
}

// The entry in memory is in no diary now open: it is kept as any unsaved entry is.
void ForgetSaved(Session& s) {
  s.entry.keptText.clear();
  s.entry.keptRecordHeld = false;
}

// The entry counted as saved because the old file held its record: in the diary now open it
// is saved only if that one holds the record too, else it is kept as any unsaved entry is.
void CheckEntryStillSaved(Session& s) {
  if (!s.entry.keptRecordHeld || UnsavedEntryText(s) || s.entry.entryText.empty()) return;
  int32_t records = 0;
  EndIfFailed(s.diary.RecordCount(records));
  bool held = false;
  RecordBuffer plain;
  EndIfFailed(s.diary.ReadRecordBlocks(2, records - 1, [&](int32_t record, const char* stored) {
    if (!held && s.diary.Codec().Decode(record, stored, plain))
      held = std::memcmp(plain.bytes, s.entry.keptRecord.bytes, sizeof plain.bytes) == 0;
  }));
  if (!held) ForgetSaved(s);
}

}  // namespace

void ForgetSavedIfReplaced(Session& s, bool atEnd) {
  if (!s.diary.IsOpen()) return;
  Diary::FileNow now = Diary::FileNow::Same;
  DiaryError failed = s.diary.CheckFileNow(now);
  if (!atEnd) EndIfFailed(failed);
  if (failed || now == Diary::FileNow::Replaced) ForgetSaved(s);
}

std::optional<Place> ReopenReplacedDiary(Session& s) {
  if (!s.diary.IsOpen()) return std::nullopt;
  Diary::FileNow now = Diary::FileNow::Same;
  EndIfFailed(s.diary.CheckFileNow(now));
  switch (now) {
    case Diary::FileNow::Same: return std::nullopt;
    case Diary::FileNow::SameBytes: {
      // A sync tool's rewrite: the same diary, record for record.
      bool followed = false;
      EndIfFailed(s.diary.FollowSameBytes(followed));
      if (followed) return std::nullopt;
      break;
    }
    case Diary::FileNow::Replaced: break;
  }
  return ReopenAsReplaced(s);
}

Place ReopenAsReplaced(Session& s) {
  const DiaryName name{s.diary.FileName(), s.program.currentDiaryName};
  const std::string knownHeader = s.diary.KnownHeader();
  const bool sealed = s.diary.IsSealed();
  // The password and a sealed diary's key serve again only if the header is the same.
  std::string password = s.program.currentPassword;
  SealedKey key;
  EndIfFailed(key.CopyFrom(s.sealing.Key()));
  s.CloseDiary();
  ShowNotice("The diary file was replaced by another program");

  struct stat info;
  if (StatPath(name.file, info) != 0) {
    // Gone: opening it would make an empty diary of that name.
    WipeText(password);
    ForgetSaved(s);
    return ActiveDiary(s);
  }
  if (!OpenListedDiary(s, name)) {
    WipeText(password);
    ForgetSaved(s);
    return ActiveDiary(s);
  }
  const bool nowSealed = s.diary.IsSealed();
  std::string header;
  EndIfFailed(StoredHeader(s.diary, s.sealing, header));
  const size_t headerSize = s.diary.RecordSize();
  const bool sameHeader = nowSealed == sealed && knownHeader.size() >= headerSize &&
                          header.compare(0, headerSize, knownHeader, 0, headerSize) == 0;
  CarryEntry(s);
  if (sameHeader) {
    s.program.currentPassword = password;
    WipeText(password);
    // The same header takes the same key.
    if (nowSealed) EndIfFailed(s.sealing.Adopt(key));
    // The password was given for this header.
    std::vector<std::string> named;  // told after the run, as the diary's ignored journals
    EndIfFailed(s.diary.CutInterruptedAppend(named));
    CheckEntryStillSaved(s);
    return Place::MainMenu;
  }
  WipeText(password);
  switch (AskPassword(s)) {
    case PasswordResult::Accepted: CheckEntryStillSaved(s); return Place::MainMenu;
    case PasswordResult::HeaderDamaged:
      ShowNotice("Diary is sealed but its header is damaged");
      CheckEntryStillSaved(s);
      return Place::MainMenu;
    case PasswordResult::Unreadable:
      s.CloseDiary();
      ShowNotice("Diary file is damaged or empty");
      ForgetSaved(s);
      return ActiveDiary(s);
    case PasswordResult::Refused: break;
  }
  ForgetSaved(s);
  SetClock(2, 60, 49, 0, 0);
  s.program.exitStatus = 1;
  return Place::End;
}

}  // namespace penwick
