#include "cli/commanddiary.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "diary/opening.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

CivilDate LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int TerminalColumns(int fd) {
  struct winsize size {};
  if (isatty(fd) == 1 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 79;
}

CommandDiary::CommandDiary(const Settings& settings, std::FILE* err)
    : settings_(settings), err_(err), sealing_(SealCostOf(settings)), diary_(codec_) {}

void CommandDiary::Say(const std::string& line) const { std::fprintf(err_, "%s\n", line.c_str()); }

int CommandDiary::Fail(const DiaryError& failure) const {
  Say("penwick: " + failure.Report());
  return kExitFatal;
}

void CommandDiary::SayAbout(const std::string& what) const { Say("penwick: " + path_ + ": " + what); }

int CommandDiary::Open(const std::string& path, const PasswordSource& source, Access access) {
  path_ = path;
  std::string key, error;
  if (!CheckPasswordSource(source, error)) {
    Say(error);
    return kExitBadInput;
  }
  if (!ScramblingKeyFrom(settings_, key, error)) {
    Say("penwick: " + error);
    return kExitBadInput;
  }
  codec_ = ScramblingCodec(key);
  // The diary must be there already: opening a diary creates a missing one.
  struct stat info;
  if (StatPath(path, info) != 0) {
    SayAbout(FatalMessage(errno));
    return kExitFatal;
  }
  if (!S_ISREG(info.st_mode)) {
    SayAbout(FatalMessage(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    return kExitFatal;
  }
  // A diary the user may only read (a read-only file or medium) is read as it is, unless a
  // save of it was cut short: only an open with write access can finish that.
  bool readOnly = access == Access::ReadMayDo && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
  bool opened = false, pending = false;
  if (DiaryError e = readOnly ? diary_.OpenReadOnly(path, opened, pending) : diary_.Open(path, opened))
    return Fail(e);
  if (!opened) {
    SayAbout("Diary is in use");
    return kExitFatal;
  }
  for (const std::string& line : diary_.IgnoredJournals()) Say("penwick: " + line);
  if (pending) {
    Say("penwick: a save of " + path + " was interrupted; open it once with write access");
    return kExitFatal;
  }
  // What a deletion or a sealing killed in the diary's folder left there.
  RemoveStaleScratchFiles(DirectoryOf(ResolvedPath(path)));
  std::string rawHeader;
  DiaryHeader kind;
  if (DiaryError e = ExamineDiary(diary_, codec_, sealing_, rawHeader, kind)) return Fail(e);
  switch (kind) {
    case DiaryHeader::Scrambled:
    case DiaryHeader::Sealed: break;
    case DiaryHeader::Missing: SayAbout("holds no diary header"); return kExitFatal;
    case DiaryHeader::SealedUnknownVersion:
      SayAbout("sealed in a format this version cannot read");
      return kExitFatal;
    case DiaryHeader::SealedDamaged: SayAbout("damaged: its sealed header cannot be read"); return kExitFatal;
  }
  std::string typed;
  int readStatus = kExitFatal;
  if (!ReadDiaryPassword(path, source, typed, error, &readStatus)) {
    Say(error);
    return readStatus;
  }
  // A damaged header's password is proven on the entries.
  SealStatus status;
  DiaryError unlocked;
  {
    CheckingPasswordNote note(kind == DiaryHeader::Sealed);
    unlocked = UnlockDiary(diary_, sealing_, rawHeader, typed, header_, status);
  }
  WipeText(typed);
  if (unlocked) return Fail(unlocked);
  StoreField(header_, Field::Heading, "");  // the stored password is not needed again
  if (status == SealStatus::WrongPassword) {
    Say("penwick: wrong password for " + path);
    return kExitFatal;
  }
  if (status == SealStatus::HeaderDamaged) {
    // The entries are whole; the mode says that a record could not be read.
    SayAbout("Diary is sealed but its header is damaged");
    headerDamaged_ = true;
  } else if (status != SealStatus::Ok) {
    SayAbout("damaged: its sealed header cannot be read");
    return kExitFatal;
  }
  // The password given: a partial record that a killed save left is cut back (a diary the user
  // may only read is read as it is).
  if (!readOnly) {
    std::vector<std::string> named;
    if (DiaryError e = diary_.CutInterruptedAppend(named)) return Fail(e);
    for (const std::string& line : named) Say("penwick: " + line);
  }
  return 0;
}

}  // namespace penwick
