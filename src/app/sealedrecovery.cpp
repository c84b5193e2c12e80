#include "app/sealedrecovery.h"

#include "app/session.h"
#include "platform/programend.h"
#include "services/dates.h"

namespace penwick {

std::optional<std::string> KeepInSealedDiary(Session& s, const std::string& text) {
  if (!s.program.sealedDiaryOpened) return std::nullopt;
  if (!s.diary.IsOpen() || &s.diary.Codec() != &s.sealing || !s.sealing.Unlocked())
    return "Unsaved entry could not be kept: it may hold a sealed diary's text, and no sealed diary is open";
  // The entry's own date when it has one, else today's.
  std::string date = s.entry.recordIsLoaded ? s.entry.loadedDate : s.entry.entryDate;
  if (date.find_first_not_of(' ') == std::string::npos) date = FormatToday("U");
  RecordBuffer plain;
  StoreField(plain, Field::Date, date);
  StoreField(plain, Field::Heading, "(recovered)");
  StoreField(plain, Field::Text, text);
  try {
    const int32_t record = s.diary.RecordCount() + 1;
    s.diary.WriteRecord(record, plain);
    return "Unsaved entry kept in " + s.diary.FileName() + " as entry " + std::to_string(record - 1) +
           ", headed (recovered)";
  } catch (const ProgramEnd& end) {
    // The report's message without its module and address.
    return "Unsaved entry could not be kept: " + end.message.substr(0, end.message.find(" in module "));
  }
}

}  // namespace penwick
