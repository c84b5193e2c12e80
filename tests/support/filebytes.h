// The whole of a file as bytes, for tests that look at what the program wrote; "" when it
// cannot be read.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace penwick::support {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace penwick::support
