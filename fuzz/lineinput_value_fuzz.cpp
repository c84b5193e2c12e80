// Reading a finished line as one value, on arbitrary bytes.
#include <string>

#include "controls/lineinput.h"
#include "fuzzinput.h"

using namespace penwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string value = "left over";
  if (!ReadLineValue(line, value)) return 0;
  FUZZ_CHECK(value.size() <= line.size());
  FUZZ_CHECK(line.find(value) != std::string::npos);
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) {
    FUZZ_CHECK(value.empty());
  } else if (line[first] != '"') {
    // An unquoted value is one value: no comma, no blanks at its ends.
    FUZZ_CHECK(value.find(',') == std::string::npos);
    FUZZ_CHECK(!value.empty() && value.front() != ' ' && value.back() != ' ');
  } else {
    FUZZ_CHECK(value.find('"') == std::string::npos);
  }
  return 0;
}
