#include "help/helpfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/files.h"
#include "host/settings.h"

namespace penwick {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return StatPath(path, st) == 0 && S_ISREG(st.st_mode);
}

// The part before ".HLP" of a help file's name, or "" when the name is not one.
std::string TopicOf(std::string_view fileName) {
  if (fileName.size() < 5 || fileName.size() > 12) return "";
  std::string_view stem = fileName.substr(0, fileName.size() - 4);
  if (Upper(fileName.substr(stem.size())) != ".HLP" || stem.find('.') != std::string_view::npos) return "";
  return std::string(stem);
}

struct HelpFile {
  std::string topic, fileName;
};

// Sorted by name as the user reads it; names differing only in case keep a fixed order.
bool TopicBefore(const HelpFile& a, const HelpFile& b) {
  std::string ua = Upper(a.topic), ub = Upper(b.topic);
  if (ua != ub) return ua < ub;
  return a.topic != b.topic ? a.topic < b.topic : a.fileName < b.fileName;
}

// Every help file of dir, sorted, without the limit of the topic list.
std::vector<HelpFile> AllHelpFiles(const std::string& dir) {
  std::vector<HelpFile> files;
  std::vector<std::string> names;
  if (ListDirectory(dir, names) != 0) return files;
  for (const std::string& name : names) {
    std::string topic = TopicOf(name);
    if (!topic.empty() && IsRegularFile(dir + name)) files.push_back({topic, name});
  }
  std::sort(files.begin(), files.end(), TopicBefore);
  return files;
}

// Nothing past 256 pages is ever shown; a huge file need not be read whole.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  return ReadFileUpTo(path, 1u << 20, bytes) == 0;
}

}  // namespace

std::string HelpDirectory() {
  std::string dir;
  const std::string& help = ValueOr(CurrentSettings().help);
  if (!help.empty()) {
    dir = help;
  } else {
    struct stat st;
    if (StatPath("HELP", st) == 0 && S_ISDIR(st.st_mode)) return "HELP/";
    dir = InstalledHelpDirectory();
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string InstalledHelpDirectory() {
  // Beside the program first, so that an installation moved to another prefix (or into a
  // test's folder) still finds its own help; then where the build said it would be installed.
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    std::string prefix = path.substr(0, path.rfind('/'));
    prefix = prefix.substr(0, prefix.rfind('/'));
    std::string beside = prefix + "/share/penwick/help";
    struct stat st;
    if (StatPath(beside, st) == 0 && S_ISDIR(st.st_mode)) return beside;
  }
  return PENWICK_HELP_DIR;
}

std::vector<std::string> HelpTopics(const std::string& dir) {
  std::vector<std::string> topics;
  for (const HelpFile& file : AllHelpFiles(dir)) {
    if (topics.size() == static_cast<size_t>(kHelpMaxTopics)) break;
    topics.push_back(file.topic);
  }
  return topics;
}

bool ReadHelpFile(const std::string& dir, const std::string& name, std::vector<std::string>& lines) {
  if (name.empty() || name.size() > 8) return false;
  // Matched against the directory's own names, so a name can never reach outside it.
  const HelpFile* found = nullptr;
  std::vector<HelpFile> files = AllHelpFiles(dir);
  for (const HelpFile& file : files) {
    if (Upper(file.topic) != Upper(name)) continue;
    if (found == nullptr || (file.topic == name && found->topic != name)) found = &file;
  }
  std::string bytes;
  if (found == nullptr || !ReadWholeFile(dir + found->fileName, bytes)) return false;
  lines = HelpLines(bytes);
  return true;
}

std::vector<std::string> HelpLines(std::string_view bytes) {
  constexpr size_t kMaxLines = static_cast<size_t>(kHelpMaxPages) * kHelpPageLines;
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no CR has ended yet
  for (size_t i = 0; i < bytes.size() && lines.size() < kMaxLines; ++i) {
    char c = bytes[i];
    if (c == 26) break;
    if (c == 13) {
      lines.push_back(line);
      line.clear();
      open = false;
      ++i;  // the LF, or whatever stands there
      continue;
    }
    line += c;
    open = true;
  }
  if (open && lines.size() < kMaxLines) lines.push_back(line);
  return lines;
}

}  // namespace penwick
