// Reads a diary file on its own, without the program's code: prints "records N" (or
// "torn LENGTH" when the file is not a whole number of records), then "header" with the
// created date and the description, then one line per entry record: date, heading and the
// text with its trailing blanks removed, tab-separated. The password is never printed.
// "diarycheck --make FILE PASSWORD N" writes a diary with N entries for a test to start from.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Scrambled(std::string text, size_t width, const std::string& key) {
  text.resize(width, ' ');
  for (size_t i = 0; i < width; ++i) text[i] = static_cast<char>(text[i] ^ key[i % key.size()]);
  return text;
}

int Make(const char* path, const char* password, int entries, const std::string& key) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Scrambled("12/21/93", 8, key) << Scrambled(password, 20, key)
      << Scrambled("made for a test", 2622, key);
  for (int k = 1; k <= entries; ++k) {
    std::string n = std::to_string(k);
    out << Scrambled("12/" + std::string(n.size() < 2 ? "0" : "") + n + "/93", 8, key)
        << Scrambled("Heading " + n, 20, key)
        << Scrambled("Text of entry " + n + " with some words", 2622, key);
  }
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* env = std::getenv("PENWICK_KEY");
  std::string key = env ? env : "!#$%&()*+,-./:;<=>?@[]";
  if (argc == 5 && std::string(argv[1]) == "--make") return Make(argv[2], argv[3], std::atoi(argv[4]), key);
  if (argc != 2) {
    std::fprintf(stderr, "usage: diarycheck FILE | diarycheck --make FILE PASSWORD N\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::printf("missing\n");
    return 0;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 2650 != 0) {
    std::printf("torn %zu\n", bytes.size());
    return 0;
  }
  size_t records = bytes.size() / 2650;
  std::printf("records %zu\n", records);
  auto field = [&](size_t record, size_t offset, size_t width) {
    std::string f = bytes.substr(record * 2650 + offset, width);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<char>(f[i] ^ key[i % key.size()]);
    return f;
  };
  if (records > 0) {
    std::string description = field(0, 28, 2622);
    description.erase(description.find_last_not_of(' ') + 1);
    std::printf("header %s\t%s\n", field(0, 0, 8).c_str(), description.c_str());
  }
  for (size_t r = 1; r < records; ++r) {
    std::string text = field(r, 28, 2622);
    text.erase(text.find_last_not_of(' ') + 1);
    std::printf("%s\t%s\t%s\n", field(r, 0, 8).c_str(), field(r, 8, 20).c_str(), text.c_str());
  }
  return 0;
}
