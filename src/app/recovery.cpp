#include "app/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "app/commands.h"
#include "app/sealedrecovery.h"
#include "app/session.h"
#include "host/crashkeep.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

// The words of a text, blanks between them not counted: the edit box keeps single blanks and
// trims the ends, so a text only passed through it is still the same text.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string Absolute(const std::string& dir) {
  if (!dir.empty() && dir[0] == '/') return dir;
  std::vector<char> cwd(4096);
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return dir;
  return dir == "." ? std::string(cwd.data()) : std::string(cwd.data()) + "/" + dir;
}

int WriteNew(const std::string& path, std::string_view bytes) {
  UniqueFd fd(OpenFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Valid()) return errno;
  // Exactly 0600, whatever the umask: the plain text of a protected entry.
  int err = ChangeMode(fd.Get(), 0600) != 0 ? errno : 0;
  if (err == 0) err = WriteAll(fd.Get(), bytes);
  if (err == 0 && SyncFile(fd.Get()) != 0) err = errno;
  if (err == 0) err = fd.Close();
  if (err != 0) RemoveFile(path);
  return err;
}

}  // namespace

std::optional<std::string> UnsavedEntryText(const Session& s) {
  const std::string& text = s.entry.entryText;
  if (Words(text).empty() || Words(text) == Words(s.entry.keptText)) return std::nullopt;
  return text;
}

int WriteRecoveryBytes(const std::string& dir, const WallClock& when, const std::string& extension,
                       std::string_view bytes, std::string& path) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.year % 10000, when.month % 100,
                when.day % 100, when.hour % 100, when.minute % 100, when.second % 100);
  const std::string base = Absolute(dir) + "/penwick-unsaved-" + stamp;
  int err = 0;
  for (int n = 1; n <= 100; ++n) {
    path = base;
    if (n > 1) path += '-' + std::to_string(n);
    path += extension;
    err = WriteNew(path, bytes);
    if (err != EEXIST) break;
  }
  if (err == 0) {
    err = SyncDirectory(Absolute(dir));
    // Not known to last: the next place is tried, and this one must not leave a second copy.
    if (err != 0) static_cast<void>(RemoveFile(path));
  }
  if (err != 0) path.clear();
  return err;
}

int WriteRecoveryFile(const std::string& dir, const WallClock& when, TextCharset charset,
                      const std::string& text, std::string& path) {
  return WriteRecoveryBytes(dir, when, ".txt", ExportForm(charset, text), path);
}

std::vector<std::string> RecoveryPlaces(const Session& s) {
  // The diaries are in the current directory when none is open.
  std::vector<std::string> places = {s.program.diaryFileName.empty() ? "."
                                                                     : DirectoryOf(s.program.diaryFileName)};
  if (const std::string& home = ValueOr(s.settings.home); !home.empty()) places.push_back(home);
  return places;
}

std::string KeepUnsavedEntry(Session& s, std::string* keptIn) {
  if (keptIn != nullptr) keptIn->clear();
  std::optional<std::string> text = UnsavedEntryText(s);
  if (!text) return "";
  // An entry that may hold a sealed diary's text is never written in the clear: it goes into
  // that diary, sealed, or it is not kept.
  if (std::optional<std::string> sealed = KeepInSealedDiary(s, *text, keptIn)) return *sealed;
  if (s.diary.IsSealed()) return "Unsaved entry could not be kept: the diary is sealed";
  const WallClock now = WallNow();
  int err = 0;
  for (const std::string& dir : RecoveryPlaces(s)) {
    std::string path;
    err = WriteRecoveryFile(dir, now, s.textCharset, *text, path);
    if (err == 0) {
      if (keptIn != nullptr) *keptIn = path;
      return "Unsaved entry kept in " + path;
    }
  }
  return "Unsaved entry could not be kept: " + FatalMessage(err);
}

bool KeepEntryBeforeReplacing(Session& s) {
  std::string keptIn;
  const std::string report = KeepUnsavedEntry(s, &keptIn);
  if (report.empty()) return true;
  if (!keptIn.empty()) {
    ShowNotice("Unsaved entry kept in", BaseNameOf(keptIn));
    return true;
  }
  // Not kept: the command does not go on, so that the text stays in memory to be saved.
  const std::string why = report.substr(report.find(':') + 2);
  ShowNotice("Unsaved entry could not be kept", why);
  return false;
}

void PrepareCrashKeep(const Session& s) {
  CrashKeepPlan plan;
  if (std::optional<std::string> text = UnsavedEntryText(s))
    plan.exportForm = ExportForm(s.textCharset, *text);
  plan.keptText = s.entry.keptText;
  plan.sealed = EntryMayHoldSealedText(s) || s.diary.IsSealed();
  plan.utf8 = TextFilesAreUtf8(s.textCharset);
  for (const std::string& dir : RecoveryPlaces(s)) plan.places.push_back(Absolute(dir));
  ArmCrashKeep(plan);
}

}  // namespace penwick
