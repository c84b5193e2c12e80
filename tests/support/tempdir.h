// A new directory for one test, removed with everything in it when the test is done.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace penwick::support {

class TempDir {
 public:
  // Made under /tmp as penwick-TAG-XXXXXX.
  explicit TempDir(const std::string& tag) {
    std::string pattern = "/tmp/penwick-" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = name.data();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A temporary directory that is the current directory while it lives.
class TempWorkDir : public TempDir {
 public:
  explicit TempWorkDir(const std::string& tag) : TempDir(tag), before_(std::filesystem::current_path()) {
    std::filesystem::current_path(Path());
  }
  ~TempWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(before_, ignored);
  }

 private:
  std::filesystem::path before_;
};

}  // namespace penwick::support
