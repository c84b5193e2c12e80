// The diary's own record codec: every field XORed with the scrambling key, the key restarting
// at its first byte in every field. It hides a diary from a casual look; it is not encryption.
#pragma once

#include <string>
#include <string_view>

#include "diary/codec.h"
#include "host/settings.h"

namespace penwick {

inline constexpr std::string_view kDefaultScramblingKey = "!#$%&()*+,-./:;<=>?@[]";

// The key from the value of PENWICK_KEY (nullptr: not set, the default key). False with a
// one-line message naming the variable when the value is not 22 printable ASCII punctuation
// characters.
bool ScramblingKeyFrom(const char* environmentValue, std::string& key, std::string& error);
// The same from the installation's settings.
bool ScramblingKeyFrom(const Settings& settings, std::string& key, std::string& error);

// XORs width bytes of a field with the key; scrambling twice gives the text back.
void ScrambleField(char* field, int width, std::string_view key);

class ScramblingCodec : public RecordCodec {
 public:
  explicit ScramblingCodec(std::string_view key = kDefaultScramblingKey) : key_(key) {}
  const std::string& Key() const { return key_; }

  size_t RecordSize() const override { return kPlainRecordSize; }
  DiaryError Encode(int32_t record, const RecordBuffer& plain, char* stored) const override;
  bool Decode(int32_t record, const char* stored, RecordBuffer& plain) const override;
  bool DecodeHead(int32_t record, const char* stored, std::string& date, std::string& heading) const override;
  bool DecodeDate(int32_t record, const char* stored, char* date) const override;
  bool FieldsApart() const override { return true; }
  void DecodeField(Field field, char* bytes) const override { ScrambleField(bytes, FieldWidth(field), key_); }
  // Searches the fields as they lie in the file, with no pass to unscramble them first.
  std::unique_ptr<RecordMatcher> MatcherFor(std::string_view what) const override;

 private:
  std::string key_;
};

}  // namespace penwick
