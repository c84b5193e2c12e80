// Diary records as the file holds them, built and read here byte by byte so that what a test
// expects never comes from the code under test: each field cut or padded with blanks to its
// width and XORed with the key from the key's first byte (which also unscrambles it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penwick::support {

// The default scrambling key, written out.
inline const std::string kKey = "!#$%&()*+,-./:;<=>?@[]";
inline constexpr size_t kRecordBytes = 2650;

inline std::string Scrambled(std::string_view text, size_t width, const std::string& key = kKey) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  for (size_t i = 0; i < width; ++i) field[i] = static_cast<char>(field[i] ^ key[i % key.size()]);
  return field;
}

inline std::string StoredRecord(std::string_view date, std::string_view heading, std::string_view text,
                                const std::string& key = kKey) {
  return Scrambled(date, 8, key) + Scrambled(heading, 20, key) + Scrambled(text, 2622, key);
}

struct PlainFields {
  std::string date, heading, text;  // padded to their widths
};

// The fields of a stored record (kRecordBytes from stored), in the clear.
inline PlainFields Unscrambled(std::string_view stored, const std::string& key = kKey) {
  return {Scrambled(stored.substr(0, 8), 8, key), Scrambled(stored.substr(8, 20), 20, key),
          Scrambled(stored.substr(28, 2622), 2622, key)};
}

}  // namespace penwick::support
