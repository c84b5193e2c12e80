#include "app/exportimport.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "controls/lineinput.h"
#include "kit/windows.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/programend.h"

namespace penwick {

namespace {

bool Utf8Files(TextCharset charset) {
  if (charset != TextCharset::FromLocale) return charset == TextCharset::Utf8;
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* c = codeset; *c; ++c)
    if (*c != '-' && *c != '_') name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
  return name == "UTF8";
}

// The name as the file system sees it: typed characters are code page 437 bytes.
std::string OsName(const std::string& typed, bool utf8) { return utf8 ? Cp437ToUtf8(typed) : typed; }

ScopedWindow OpenPromptWindow() {
  ScopedWindow prompt(5, 7, 5, 49, 49, 2, 4, 3, 1);
  LocateCursor(7, 9);
  SetColour(0, 3);
  return prompt;
}

// Replaces (or creates) the file named path with bytes, in one step: a failure leaves the old
// file, or no file, as it was.
void ReplaceFile(std::string path, const std::string& bytes) {
  if (path.empty()) PENWICK_FATAL(ENOENT, "PENWICK1");
  struct stat link;
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The file behind a link is replaced, the link stays, as writing into it would do.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
  }
  mode_t mode = CreationMode(0644);
  struct stat old;
  if (stat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) PENWICK_FATAL(EISDIR, "PENWICK1");
    if (!S_ISREG(old.st_mode)) PENWICK_FATAL(EINVAL, "PENWICK1");
    // A read-only file is not replaced behind the user's back; a private one stays private.
    if (access(path.c_str(), W_OK) != 0) PENWICK_FATAL(errno, "PENWICK1");
    mode = old.st_mode & 07777;
  } else if (errno != ENOENT) {
    PENWICK_FATAL(errno, "PENWICK1");
  }

  // The new file is made beside the target under a dot name that no diary list shows.
  ReplaceOptions options{"." + BaseNameOf(path).substr(0, 200) + ".export-", mode, false};
  if (int err = ReplaceAtomically(path, options, [&bytes](int fd) { return WriteAll(fd, bytes); }))
    PENWICK_FATAL(err, "PENWICK1");
}

// At most kImportLimit bytes of the file.
std::string ReadBounded(const std::string& path) {
  std::string data;
  if (int err = ReadFileUpTo(path, kImportLimit, data)) PENWICK_FATAL(err, "PENWICK1");
  return data;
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
  return stat(path.c_str(), &info) == 0 ? 0 : -1;
}

Place ExportEntry(Session& s) {
  ScopedWindow prompt = OpenPromptWindow();
  std::string name = PromptedInput("Enter filename to save as: ", false, false);
  const bool utf8 = Utf8Files(s.textCharset);
  std::string text = utf8 ? Cp437ToUtf8(s.entry.entryText) : s.entry.entryText;
  ReplaceFile(OsName(name, utf8), text + "\r\n");
  return Place::MainMenu;
}

Place ImportEntry(Session& s) {
  for (;;) {
    ScopedWindow prompt = OpenPromptWindow();
    std::string name = PromptedInput("enter filename to import: ", false, true);
    if (name == "exit") return Place::MainMenu;
    std::string path = OsName(name, Utf8Files(s.textCharset));
    if (GetFileAttributesByName(path + '\0') != -1) {
      s.entry.entryText = JoinLines(ReadBounded(path), Utf8Files(s.textCharset));
      break;
    }
  }
  s.entry.keepImportedText = true;
  s.entry.resumeEditing = false;
  return EditEntry(s);
}

}  // namespace penwick
