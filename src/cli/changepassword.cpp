// --change-password FILE.cat [--password-fd N]: the diary's password replaced, the diary held
// locked meanwhile. A scrambled diary has its header's password field written again, as a save
// writes a record; a sealed one is sealed anew under a key from the new password (a new salt,
// the same diary id) into a scratch file that takes its place in one step.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/modes.h"
#include "cli/passwordprompt.h"
#include "cli/sealcommand.h"
#include "diary/diary.h"
#include "diary/opening.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "host/files.h"
#include "host/passwordline.h"
#include "host/programend.h"

namespace penwick {

namespace {

// A typed password, wiped however the command ends.
struct Secret {
  std::string text;
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { WipeText(text); }
};

}  // namespace

CommandResult ChangePasswordCommand(const std::string& path, const PasswordSource& source,
                                    const std::string& scramblingKey, const SealCost& cost) {
  std::string ignored;  // journals the open left alone, told before whatever ends the command
  auto fail = [&ignored](int status, const std::string& text) {
    return CommandResult{status, "", ignored + "penwick: " + text + "\n"};
  };
  SealingCodec sealing(cost), resealing(cost);
  // A file system failure of the diary layer: its one-line report, and no key left held.
  auto failed = [&](const DiaryError& failure) {
    sealing.Lock();
    resealing.Lock();
    return CommandResult{kExitFatal, "", ignored + failure.Report() + "\n"};
  };
  std::string error;
  if (!CheckPasswordSource(source, error)) return CommandResult{kExitBadSetting, "", error + "\n"};
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return fail(1, path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(1, path + " is not a diary file");

  ScramblingCodec scrambling(scramblingKey);
  Diary diary(scrambling);
  Secret old, fresh, again;
  RecordBuffer header;
  bool opened = false;
  if (DiaryError e = diary.Open(path, opened)) return failed(e);
  if (!opened) return fail(1, path + ": Diary is in use");
  for (const std::string& line : diary.IgnoredJournals()) ignored += "penwick: " + line + "\n";
  // What a deletion or a sealing killed in the diary's folder left there.
  RemoveStaleScratchFiles(DirectoryOf(ResolvedPath(path)));
  std::string stored;
  DiaryHeader kind;
  if (DiaryError e = ExamineDiary(diary, scrambling, sealing, stored, kind)) return failed(e);
  switch (kind) {
    case DiaryHeader::Scrambled:
    case DiaryHeader::Sealed: break;
    case DiaryHeader::Missing: return fail(1, path + " is damaged or empty");
    case DiaryHeader::SealedUnknownVersion:
      return fail(1, path + " is sealed in a format this version cannot read");
    case DiaryHeader::SealedDamaged: return fail(1, path + " is damaged: its sealed header cannot be read");
  }
  const bool sealed = diary.IsSealed();

  int status = 1;
  if (!ReadPasswordAnswer("Password for " + path + ": ", source, old.text, error, &status))
    return CommandResult{status, "", ignored + error + "\n"};
  SealStatus unlocked;
  if (DiaryError e = UnlockDiary(diary, sealing, stored, old.text, header, unlocked)) return failed(e);
  if (unlocked == SealStatus::WrongPassword) return fail(1, "wrong password for " + path);
  if (unlocked == SealStatus::HeaderDamaged)
    return fail(1, path + ": Diary is sealed but its header is damaged");
  if (unlocked != SealStatus::Ok) return fail(1, path + " is damaged: its sealed header cannot be read");
  // The password given: a partial record that a killed save left goes first.
  std::vector<std::string> named;
  if (DiaryError e = diary.CutInterruptedAppend(named)) return failed(e);
  for (const std::string& line : named) ignored += "penwick: " + line + "\n";
  if (!ReadPasswordAnswer("New password: ", source, fresh.text, error, &status))
    return CommandResult{status, "", ignored + error + "\n"};
  // The opening check compares the field with its blanks removed, and the field holds 20:
  // refused before it is typed a second time.
  if (fresh.text.find(' ') != std::string::npos || fresh.text.size() > 20)
    return fail(kExitBadSetting, "a password may not hold blanks or more than 20 characters");
  if (!ReadPasswordAnswer("New password again: ", source, again.text, error, &status))
    return CommandResult{status, "", ignored + error + "\n"};
  if (fresh.text != again.text) return fail(kExitBadSetting, "passwords do not match");
  if (sealed && fresh.text.empty()) return fail(kExitBadSetting, "a sealed diary needs a password");

  // A sealed header keeps the password field too, for the diary --unseal gives back.
  StoreField(header, Field::Heading, fresh.text);
  if (!sealed) {
    const size_t told = diary.IgnoredJournals().size();
    DiaryError written = diary.WriteRecord(1, header);
    // What the write's journal said of the user's own folder.
    for (size_t i = told; i < diary.IgnoredJournals().size(); ++i)
      ignored += "penwick: " + diary.IgnoredJournals()[i] + "\n";
    if (written) return failed(written);
  } else {
    std::string newHeader(kSealedRecordSize, '\0');
    if (resealing.Rekey(header, fresh.text, stored.data(), newHeader.data())) return fail(1, "out of memory");
    Reencoded done = ReplaceReencoded(diary, path, info, resealing, newHeader);
    sealing.Lock();
    resealing.Lock();
    if (done.failure) return failed(done.failure);
    if (done.err == EBADMSG)
      return fail(1, path + " has a damaged entry (number " + std::to_string(done.damaged - 1) +
                         "); delete it before changing the password");
    if (done.err != 0 && done.inPlace)
      return fail(1, path + ": changed, but the folder could not be flushed: " + FatalMessage(done.err));
    if (done.err != 0) return failed(PENWICK_ERROR(done.err));
  }
  header = RecordBuffer();
  return CommandResult{0, "penwick: the password of " + path + " is changed\n", ignored};
}

int RunChangePasswordMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  std::string key, error;
  if (!ScramblingKeyFrom(settings, key, error)) {
    std::fprintf(io.err, "%s\n", error.c_str());
    return kExitBadSetting;
  }
  const CommandResult result =
      ChangePasswordCommand(arguments.diary, arguments.password, key, SealCostOf(settings));
  WriteOut(io, result.out);
  std::fputs(result.err.c_str(), io.err);
  return result.status;
}

}  // namespace penwick
