#include "app/sealedrecovery.h"

#include "app/recovery.h"
#include "app/session.h"
#include "host/programend.h"
#include "services/dates.h"

namespace penwick {

bool EntryMayHoldSealedText(const Session& s) { return s.sealedOrigin.Held(); }

void ForgetSealedOrigin(Session& s) { s.sealedOrigin.Wipe(); }

std::optional<std::string> KeepInSealedDiary(Session& s, const std::string& text, std::string* keptIn) {
  if (!EntryMayHoldSealedText(s)) return std::nullopt;
  std::string ignored;
  std::string& kept = keptIn != nullptr ? *keptIn : ignored;
  kept.clear();
  // The entry's own date when it has one, else today's.
  std::string date = s.entry.openedRecord != 0 ? s.entry.loadedDate : s.entry.entryDate;
  if (date.find_first_not_of(' ') == std::string::npos) date = FormatToday("U");
  RecordBuffer plain;
  StoreField(plain, Field::Date, date);
  StoreField(plain, Field::Heading, "(recovered)");
  StoreField(plain, Field::Text, text);
  std::string failure;
  // Into the open sealed diary, unless another program has put another file in its place.
  if (s.diary.IsOpen() && s.diary.IsSealed() && s.sealing.Unlocked() && !s.diary.Replaced()) {
    int32_t records = 0;
    DiaryError failed = s.diary.RecordCount(records);
    if (!failed) failed = s.diary.WriteRecord(records + 1, plain);
    if (!failed) {
      kept = s.diary.FileName();
      return "Unsaved entry kept in " + kept + " as entry " + std::to_string(records) +
             ", headed (recovered)";
    }
    // What failed, without the report's module and address.
    failure = FatalMessage(failed.err);
  }
  // A diary of its own: the header of the sealed diary the text came from, so that the same
  // password opens it, and the entry sealed with that diary's key.
  std::string bytes(s.sealedOrigin.header.View());
  std::string record(kSealedRecordSize, '\0');
  const DiaryError sealed = SealEntry(s.sealedOrigin.key, plain.bytes, record.data());
  plain = RecordBuffer();
  if (sealed) return "Unsaved entry could not be kept: " + FatalMessage(sealed.err);
  bytes += record;
  const WallClock now = WallNow();
  int err = 0;
  for (const std::string& dir : RecoveryPlaces(s)) {
    std::string path;
    err = WriteRecoveryBytes(dir, now, ".cat", bytes, path);
    if (err == 0) {
      kept = path;
      return "Unsaved entry kept in " + path + ", a sealed diary that opens with the diary's password";
    }
  }
  return "Unsaved entry could not be kept: " + (failure.empty() ? FatalMessage(err) : failure);
}

}  // namespace penwick
