#include "app/entrytext.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "app/recovery.h"
#include "app/session.h"
#include "controls/lineinput.h"
#include "host/cp437.h"
#include "host/files.h"
#include "host/programend.h"
#include "kit/windows.h"
#include "pc/machine.h"

namespace penwick {

namespace {

// The name as the file system sees it: typed characters are code page 437 bytes.
std::string OsName(const std::string& typed, bool utf8) { return utf8 ? Cp437ToUtf8(typed) : typed; }

ScopedWindow OpenPromptWindow() {
  ScopedWindow prompt(5, 7, 5, 49, 49, 2, 4, 3, 1);
  LocateCursor(7, 9);
  SetColour(0, 3);
  return prompt;
}

bool EndsInCat(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".cat";
}

// What the user is told when a text file cannot be written or read.
std::string TextFileMessage(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return "Path not found";
    case EISDIR: return "Path/File access error";
    default: return FatalMessage(err);
  }
}

// True when another running copy holds the file as its diary.
bool HeldByAnotherCopy(const std::string& path) {
  UniqueFd fd(OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info;
  // A shared lock is refused only while a diary holds its exclusive one.
  return fd.Valid() && StatFile(fd.Get(), info) == 0 && S_ISREG(info.st_mode) &&
         flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Why the export may not go to path, or "" when it may. A diary is never written over: not
// the open one (also through a link or under another name), not one another copy holds, and
// no file with a diary's name.
std::string RefusedExportTarget(const Session& s, const std::string& path) {
  struct stat target, open;
  bool exists = StatPath(path, target) == 0;
  if (exists && !s.program.diaryFileName.empty() && StatPath(s.program.diaryFileName, open) == 0 &&
      target.st_dev == open.st_dev && target.st_ino == open.st_ino)
    return "File already open";
  if (exists && HeldByAnotherCopy(path)) return "File already open";
  if (EndsInCat(BaseNameOf(path))) return "Bad file name";
  if (exists && EndsInCat(BaseNameOf(ResolvedPath(path)))) return "Bad file name";
  return "";
}

// Replaces (or creates) the file named path with bytes, in one step: a failure leaves the old
// file, or no file, as it was, and no scratch file. Returns "" or the message for the user.
std::string ReplaceFile(std::string path, const std::string& bytes) {
  // The plain text of a protected entry: private unless the file was made otherwise.
  mode_t mode = 0600;
  struct stat old;
  if (LstatPath(path, old) == 0) {
    // Only the user's own file takes the text, reached through no link but the user's own:
    // another's file would keep its mode and another's link its target, both readable by them.
    std::string file;
    bool yours = false;
    if (int err = FollowOwnLinks(path, file, yours)) return TextFileMessage(err);
    if (!yours) return "Not a file of yours";
    // The file behind a link is replaced, the link stays, as writing into it would do.
    path = file;
    if (LstatPath(path, old) != 0) return TextFileMessage(errno);
    if (S_ISDIR(old.st_mode)) return TextFileMessage(EISDIR);
    if (!S_ISREG(old.st_mode)) return "Bad file mode";
    if (old.st_uid != geteuid()) return "Not a file of yours";
    // A read-only file is not replaced behind the user's back, not even by root.
    if (AccessPath(path, W_OK) != 0) return TextFileMessage(errno);
    if ((old.st_mode & 0222) == 0) return TextFileMessage(EACCES);
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    return TextFileMessage(errno);
  }
  // Held until the rename is done: a scratch file that nobody holds is a leftover of a program
  // that was killed, and the next start removes it.
  ReplaceOptions options{kExportScratchPrefix, mode, true};
  UniqueFd kept;
  int err = ReplaceAtomically(
      path, options, [&bytes](int fd) { return WriteAll(fd, bytes); }, &kept);
  return err != 0 ? TextFileMessage(err) : "";
}

// At most kImportLimit bytes of a regular file. Opened without blocking, so that a FIFO or a
// device cannot hang the program. Returns "" or the message for the user.
std::string ReadBounded(const std::string& path, std::string& data) {
  UniqueFd fd(OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return TextFileMessage(errno);
  struct stat info;
  if (StatFile(fd.Get(), info) != 0) return TextFileMessage(errno);
  if (S_ISDIR(info.st_mode)) return TextFileMessage(EISDIR);
  if (!S_ISREG(info.st_mode)) return "Bad file mode";
  data.assign(kImportLimit, '\0');
  size_t got = 0;
  int err = ReadUpTo(fd.Get(), data.data(), data.size(), got);
  data.resize(err != 0 ? 0 : got);
  return err != 0 ? TextFileMessage(err) : "";
}

// Shows a message in the prompt window for two seconds; keys typed meanwhile wait for the
// next prompt.
void ShowPromptMessage(const std::string& message) {
  PrintAt(7, 8, std::string(47, ' '), 48);
  PrintAt(7, 9, message, 48);
  SleepMs(2000);
}

// Every line followed by one blank. Lines end at CR LF, LF or a lone CR; a last line without
// an end still counts.
std::string JoinLines(const std::string& data, bool utf8) {
  std::string text;
  text.reserve(data.size() + 1);
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find_first_of("\r\n", start);
    if (end == std::string::npos) end = data.size();
    std::string_view line(data.data() + start, end - start);
    text += utf8 ? Utf8ToCp437(line) : std::string(line);
    text += ' ';
    start = end;
    if (start == data.size()) break;
    if (data[start++] == '\r' && start < data.size() && data[start] == '\n') ++start;
  }
  return text;
}

}  // namespace

int16_t GetFileAttributesByName(const std::string& nameWithNul) {
  std::string path = nameWithNul.substr(0, nameWithNul.find('\0'));
  if (path.empty()) return -1;
  struct stat info;
  return StatPath(path, info) == 0 ? 0 : -1;
}

std::string ExportForm(TextCharset charset, const std::string& text) {
  return (TextFilesAreUtf8(charset) ? Cp437ToUtf8(text) : text) + "\r\n";
}

Place ExportEntry(Session& s) {
  for (;;) {
    ScopedWindow prompt = OpenPromptWindow();
    PromptTidy tidy;
    std::string name = PromptedInput("Enter filename to save as: ", false, false);
    if (name.empty()) return Place::MainMenu;
    std::string path = OsName(name, TextFilesAreUtf8(s.textCharset));
    std::string problem = RefusedExportTarget(s, path);
    if (problem.empty()) problem = ReplaceFile(path, ExportForm(s.textCharset, s.entry.entryText));
    if (problem.empty()) return Place::MainMenu;
    ShowPromptMessage(problem);
  }
}

Place ImportEntry(Session& s) {
  std::string data;
  for (;;) {
    ScopedWindow prompt = OpenPromptWindow();
    PromptTidy tidy;
    std::string name = PromptedInput("enter filename to import: ", false, true);
    if (name == "exit") return Place::MainMenu;
    std::string path = OsName(name, TextFilesAreUtf8(s.textCharset));
    if (GetFileAttributesByName(path + '\0') != -1) {
      std::string problem = ReadBounded(path, data);
      if (problem.empty()) break;
      ShowPromptMessage(problem);
    }
  }
  // Read, with the prompt closed: the entry in memory, if it was not saved, is kept first.
  if (!KeepEntryBeforeReplacing(s)) return Place::MainMenu;
  s.entry.entryText = JoinLines(data, TextFilesAreUtf8(s.textCharset));
  s.entry.keepImportedText = true;
  s.entry.resumeEditing = false;
  return EditEntry(s);
}

}  // namespace penwick
