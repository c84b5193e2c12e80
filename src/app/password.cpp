#include "app/commands.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/platform.h"

namespace penwick {

std::string StoredHeader(Session& s) {
  const RecordCodec& codec = s.diary.Codec();
  s.diary.UseCodec(s.sealing);
  std::string header;
  s.diary.ReadRecordBlocks(1, 1,
                           [&](int32_t, const char* stored) { header.assign(stored, kSealedRecordSize); });
  s.diary.UseCodec(codec);
  return header;
}

namespace {

// Whether the typed line opens a sealed diary: its key is derived and checked against the
// header. On success the diary's password is taken from the header it unlocked.
PasswordResult TrySealedPassword(Session& s, const std::string& line) {
  const std::string header = StoredHeader(s);
  switch (s.sealing.Unlock(header.data(), header.size(), line, s.recordBuffer)) {
    case SealStatus::Ok:
      s.program.sealedDiaryOpened = true;
      s.program.currentPassword = RemoveBlanks(FieldText(s.recordBuffer, Field::Heading));
      return PasswordResult::Accepted;
    case SealStatus::WrongPassword: return PasswordResult::Refused;
    default: return PasswordResult::Unreadable;
  }
}

}  // namespace

PasswordResult AskPassword(Session& s) {
  const bool sealed = &s.diary.Codec() == &s.sealing;
  ScopedWindow window(7, 7, 7, 49, 49, 2, 4, 3, 1);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    LocateCursor(10, 9);
    SetColour(0, 3);
    PrintText("Enter password for " + s.program.currentDiaryName + ": ");
    // Black on black: the typed characters cannot be read on the screen.
    SetColour(0, 0);
    std::string line = PromptedInput("", false, false);
    PrintAt(10, 22, std::string(30, ' '), 51);
    PasswordResult result = sealed                              ? TrySealedPassword(s, line)
                            : line == s.program.currentPassword ? PasswordResult::Accepted
                                                                : PasswordResult::Refused;
    if (result != PasswordResult::Refused) return result;
  }
  // Three wrong answers end the program on the password window.
  window.Keep();
  return PasswordResult::Refused;
}

}  // namespace penwick
