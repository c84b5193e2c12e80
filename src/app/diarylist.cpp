#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "app/commands.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

bool EndsWithCat(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".cat";
}

// The widest item with which the diary list's window still fits on the screen: the list
// stands at column 30 and needs four columns around its items and one free column right.
constexpr size_t kWidestListed = 46;

std::string ListedForm(const std::string& name) {
  if (name.size() <= 12) return name + std::string(12 - name.size(), ' ');
  if (name.size() <= kWidestListed) return name;
  return name.substr(0, kWidestListed - 3) + "...";
}

}  // namespace

std::vector<DiaryName> FindDiaryFiles(size_t limit) {
  std::vector<std::string> found;
  if (int err = ListDirectory(".", found)) PENWICK_FATAL(err, "PENWICK1");
  std::vector<std::string> names;
  for (const std::string& name : found) {
    struct stat info;
    if (!EndsWithCat(name) || StatPath(name, info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() > limit) names.resize(limit);
  std::vector<DiaryName> diaries;
  for (const std::string& name : names) diaries.push_back({name, ListedForm(name)});
  return diaries;
}

}  // namespace penwick
