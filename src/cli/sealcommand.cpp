#include "cli/sealcommand.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/modes.h"
#include "diary/diary.h"
#include "diary/opening.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

CommandResult SealDiaryCommand(SealMode mode, const std::string& path, const PasswordSource& source,
                               const std::string& scramblingKey, const SealCost& cost) {
  // Journals the open left alone are told before whatever ends the command.
  std::string ignored;
  auto fail = [&ignored](const std::string& text) {
    return CommandResult{1, "", ignored + "penwick: " + text + "\n"};
  };
  // A file system failure of the diary layer: its one-line report, and no key left held.
  SealingCodec sealing(cost);
  std::string typed;
  auto failed = [&](const DiaryError& failure) {
    WipeText(typed);
    sealing.Lock();
    return CommandResult{kExitFatal, "", ignored + failure.Report() + "\n"};
  };
  std::string badSource;
  if (!CheckPasswordSource(source, badSource)) return CommandResult{kExitBadSetting, "", badSource + "\n"};
  struct stat info;
  if (StatPath(path, info) != 0) return fail(path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(path + " is not a diary file");

  ScramblingCodec scrambling(scramblingKey);
  Diary diary(scrambling);
  bool opened = false;
  if (DiaryError e = diary.Open(path, opened)) return failed(e);
  if (!opened) return fail(path + ": Diary is in use");
  for (const std::string& line : diary.IgnoredJournals()) ignored += "penwick: " + line + "\n";
  // What a deletion or a sealing killed in the diary's folder left there.
  RemoveStaleScratchFiles(DirectoryOf(ResolvedPath(path)));
  std::string rawHeader;
  DiaryHeader kind;
  if (DiaryError e = ExamineDiary(diary, scrambling, sealing, rawHeader, kind)) return failed(e);
  const bool sealed = kind != DiaryHeader::Scrambled && kind != DiaryHeader::Missing;
  if (mode == SealMode::Seal && sealed) return fail(path + " is already sealed");
  if (mode == SealMode::Unseal && !sealed) return fail(path + " is not sealed");
  if (kind == DiaryHeader::Missing) return fail(path + " is damaged or empty");

  RecordBuffer header;
  std::string newHeader;
  if (mode == SealMode::Seal) {
    if (DiaryError e = diary.ReadRecord(1, header)) return failed(e);
    if (RemoveBlanks(FieldText(header, Field::Heading)).empty())
      return fail(path + " has no password; a sealed diary needs one");
    std::string error;
    if (int status = 1; !ReadDiaryPassword(path, source, typed, error, &status))
      return CommandResult{status, "", ignored + error + "\n"};
    SealStatus status;
    if (DiaryError e = UnlockDiary(diary, sealing, rawHeader, typed, header, status)) return failed(e);
    if (status != SealStatus::Ok) return fail("wrong password for " + path);
    newHeader.assign(kSealedRecordSize, '\0');
    DiaryError keyFailure;
    {
      CheckingPasswordNote note;
      keyFailure = sealing.Begin(header, typed, newHeader.data());
    }
    if (keyFailure) return fail("out of memory");
  } else {
    if (kind == DiaryHeader::SealedUnknownVersion)
      return fail(path + " is sealed in a format this version cannot read");
    if (kind == DiaryHeader::SealedDamaged)
      return fail(path + " is damaged: its sealed header cannot be read");
    std::string error;
    if (int status = 1; !ReadDiaryPassword(path, source, typed, error, &status))
      return CommandResult{status, "", ignored + error + "\n"};
    // Entries prove the password when the header is damaged; its fields are then lost, and
    // the scrambled diary cannot be given back byte for byte.
    SealStatus status;
    DiaryError unlocked;
    {
      CheckingPasswordNote note;
      unlocked = UnlockDiary(diary, sealing, rawHeader, typed, header, status);
    }
    if (unlocked) return failed(unlocked);
    WipeText(typed);
    switch (status) {
      case SealStatus::Ok: break;
      case SealStatus::WrongPassword: return fail("wrong password for " + path);
      case SealStatus::HeaderDamaged:
        sealing.Lock();
        return fail(path + ": Diary is sealed but its header is damaged");
      default: return fail(path + " is damaged: its sealed header cannot be read");
    }
    newHeader.assign(kPlainRecordSize, '\0');
    if (DiaryError e = scrambling.Encode(1, header, newHeader.data())) return failed(e);
  }
  WipeText(typed);
  // The password given: a partial record that a killed save left goes before the rewrite.
  std::vector<std::string> named;
  if (DiaryError e = diary.CutInterruptedAppend(named)) return failed(e);
  for (const std::string& line : named) ignored += "penwick: " + line + "\n";

  const RecordCodec& to = mode == SealMode::Seal ? static_cast<const RecordCodec&>(sealing) : scrambling;
  // The diary keeps its mode, owner and group; through a link the file it points to is
  // replaced, and the link stays a link.
  Reencoded done = ReplaceReencoded(diary, path, info, to, newHeader);
  sealing.Lock();
  if (done.failure) return failed(done.failure);
  if (done.err == EBADMSG)
    return fail(path + " has a damaged entry (number " + std::to_string(done.damaged - 1) +
                "); delete it before unsealing");
  // The new file is in place and only the folder's flush failed: the diary is converted, but
  // a power loss could still bring the old name back.
  if (done.err != 0 && done.inPlace)
    return fail(path + ": converted, but the folder could not be flushed: " + FatalMessage(done.err));
  if (done.err != 0) return failed(PENWICK_ERROR(done.err));
  return CommandResult{0, "penwick: " + path + (mode == SealMode::Seal ? " is sealed\n" : " is unsealed\n"),
                       ignored};
}

int RunSealMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  std::string key, error;
  if (!ScramblingKeyFrom(settings, key, error)) {
    std::fprintf(io.err, "%s\n", error.c_str());
    return kExitBadSetting;
  }
  const SealMode mode =
      std::strcmp(arguments.mode->option, "--seal") == 0 ? SealMode::Seal : SealMode::Unseal;
  const CommandResult result =
      SealDiaryCommand(mode, arguments.diary, arguments.password, key, SealCostOf(settings));
  WriteOut(io, result.out);
  std::fputs(result.err.c_str(), io.err);
  return result.status;
}

}  // namespace penwick
