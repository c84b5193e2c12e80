// One scratch directory for a whole fuzz run, removed at exit; on a memory file system when
// there is one, since the diary file syncs on every deletion.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzinput.h"

namespace penwick {

inline const std::string& WorkDir() {
  static const std::string dir = [] {
    const std::string base = std::filesystem::is_directory("/dev/shm")
                                 ? "/dev/shm"
                                 : std::filesystem::temp_directory_path().string();
    const std::string pattern = base + "/penwick-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr);
    static const std::string removeAtExit = name.data();
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    return std::string(name.data());
  }();
  return dir;
}

// Leaves the directory empty for the next input.
inline void EmptyWorkDir() {
  for (const auto& entry : std::filesystem::directory_iterator(WorkDir()))
    std::filesystem::remove_all(entry.path());
}

}  // namespace penwick
