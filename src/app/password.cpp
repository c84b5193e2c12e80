#include "app/commands.h"
#include "app/fatal.h"
#include "controls/lineinput.h"
#include "diary/opening.h"
#include "host/passwordline.h"
#include "kit/windows.h"
#include "pc/machine.h"

namespace penwick {

namespace {

// Whether the typed line opens a sealed diary: its key is derived and checked against the
// header. On success the diary's password is taken from the header it unlocked (the typed line
// when the header's fields are damaged), and the key is kept for the entry in memory.
PasswordResult TrySealedPassword(Session& s, const std::string& line) {
  std::string header;
  EndIfFailed(StoredHeader(s.diary, s.sealing, header));
  // The key derivation takes half a second or more: the user is told why nothing moves.
  PrintAt(11, 9, "Checking password...", 48);
  FlushScreen();
  SealStatus status;
  EndIfFailed(UnlockDiary(s.diary, s.sealing, header, line, s.recordBuffer, status));
  PrintAt(11, 9, std::string(20, ' '), 49);
  if (status == SealStatus::WrongPassword) return PasswordResult::Refused;
  if (status != SealStatus::Ok && status != SealStatus::HeaderDamaged) return PasswordResult::Unreadable;
  EndIfFailed(s.sealedOrigin.key.CopyFrom(s.sealing.Key()));
  EndIfFailed(s.sealedOrigin.header.Assign(header));
  if (status == SealStatus::HeaderDamaged) {
    s.program.currentPassword = line;
    return PasswordResult::HeaderDamaged;
  }
  s.program.currentPassword = RemoveBlanks(FieldText(s.recordBuffer, Field::Heading));
  // The password is not needed in the record buffer, which every later record passes through.
  StoreField(s.recordBuffer, Field::Heading, "");
  return PasswordResult::Accepted;
}

}  // namespace

PasswordResult AskPassword(Session& s) {
  const bool sealed = s.diary.IsSealed();
  ScopedWindow window(7, 7, 7, 49, 49, 2, 4, 3, 1);
  PromptTidy tidy;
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
    WipeText(line);
    // Only one who knows the password may have the file cut back: a partial record that a
    // killed save left goes once it is given.
    if (result == PasswordResult::Accepted || result == PasswordResult::HeaderDamaged) {
      std::vector<std::string> named;  // told after the run, as the diary's ignored journals
      EndIfFailed(s.diary.CutInterruptedAppend(named));
    }
    if (result != PasswordResult::Refused) return result;
  }
  // Three wrong answers end the program on the password window.
  window.Keep();
  return PasswordResult::Refused;
}

}  // namespace penwick
