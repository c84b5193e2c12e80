#include "diary/scramble.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace penwick {

namespace {

bool IsKeyCharacter(unsigned char c) {
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return c >= 0x21 && c <= 0x7e && !alnum;
}

void ScrambleAll(char* record, std::string_view key) {
  for (Field field : {Field::Date, Field::Heading, Field::Text})
    ScrambleField(record + FieldOffset(field), FieldWidth(field), key);
}

typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// The search text as it would stand scrambled at each position of a field: byte i of a field
// is byte i of its text XOR key byte i mod 22 (the key restarts in every field, so one layout
// serves the heading and the text). A field is then searched as it lies in the file.
class ScrambledMatcher : public RecordMatcher {
 public:
  ScrambledMatcher(std::string_view what, std::string_view key) : what_(what), pad_(kTextWidth, '\0') {
    for (size_t i = 0; i < pad_.size() && !key.empty(); ++i) pad_[i] = key[i % key.size()];
    const size_t m = what_.size(), n = pad_.size();
    if (m == 0 || m > n) return;
    mid_ = m / 2;
    first_.resize(n);
    middle_.resize(n);
    last_.resize(n);
    for (size_t i = 0; i + m <= n; ++i) {
      first_[i] = static_cast<char>(what_[0] ^ pad_[i]);
      middle_[i] = static_cast<char>(what_[mid_] ^ pad_[i + mid_]);
      last_[i] = static_cast<char>(what_[m - 1] ^ pad_[i + m - 1]);
    }
  }

  // Blanks that pad a field belong to it and match like any other character.
  bool Matches(int32_t, const char* stored) const override {
    const char* heading = stored + FieldOffset(Field::Heading);
    return Holds(heading, kHeadingWidth) || Holds(stored + FieldOffset(Field::Text), kTextWidth);
  }

 private:
  // Whether the text at i, unscrambled, is what.
  bool SameAt(const unsigned char* f, size_t i) const {
    for (size_t j = 0; j < what_.size(); ++j)
      if (static_cast<char>(f[i + j] ^ static_cast<unsigned char>(pad_[i + j])) != what_[j]) return false;
    return true;
  }

  // An exact, case-sensitive run anywhere in the scrambled field of n bytes. Sixteen positions
  // at a time are tested for the first, a middle and the last byte of what together, which few
  // positions of ordinary text pass; only those are compared in full.
  bool Holds(const char* field, size_t n) const {
    const size_t m = what_.size();
    if (m == 0) return true;
    if (m > n) return false;
    const unsigned char* f = reinterpret_cast<const unsigned char*>(field);
    const unsigned char* e0 = reinterpret_cast<const unsigned char*>(first_.data());
    const unsigned char* e1 = reinterpret_cast<const unsigned char*>(middle_.data());
    const unsigned char* e2 = reinterpret_cast<const unsigned char*>(last_.data());
    size_t i = 0;
    for (; i + m - 1 + 16 <= n; i += 16) {
      Bytes16 a, b, c, x, y, z;
      std::memcpy(&a, f + i, 16);
      std::memcpy(&b, f + i + mid_, 16);
      std::memcpy(&c, f + i + m - 1, 16);
      std::memcpy(&x, e0 + i, 16);
      std::memcpy(&y, e1 + i, 16);
      std::memcpy(&z, e2 + i, 16);
      Bytes16 hit = (a == x) & (b == y) & (c == z);
      uint64_t halves[2];
      std::memcpy(halves, &hit, 16);
      if ((halves[0] | halves[1]) == 0) continue;
      for (size_t j = 0; j < 16; ++j)
        if (hit[j] && SameAt(f, i + j)) return true;
    }
    for (; i + m <= n; ++i)
      if (f[i] == e0[i] && SameAt(f, i)) return true;
    return false;
  }

  std::string what_;
  std::string pad_;                    // the key laid out over a whole text field
  std::string first_, middle_, last_;  // what[0], what[mid], what[m - 1] scrambled as from position i
  size_t mid_ = 0;
};

}  // namespace

bool ScramblingKeyFrom(const char* environmentValue, std::string& key, std::string& error) {
  if (environmentValue == nullptr) {
    key = kDefaultScramblingKey;
    return true;
  }
  std::string_view value(environmentValue);
  bool good = value.size() == 22 && std::all_of(value.begin(), value.end(), [](char c) {
                return IsKeyCharacter(static_cast<unsigned char>(c));
              });
  if (!good) {
    // The value itself is never repeated: it is the key.
    error = "PENWICK_KEY must be exactly 22 printable ASCII punctuation characters";
    return false;
  }
  key = value;
  return true;
}

void ScrambleField(char* field, int width, std::string_view key) {
  if (key.empty()) return;
  // The key restarts at its first byte in every field.
  for (int i = 0, k = 0; i < width; ++i) {
    field[i] = static_cast<char>(field[i] ^ key[static_cast<size_t>(k)]);
    if (++k == static_cast<int>(key.size())) k = 0;
  }
}

void ScramblingCodec::Encode(int32_t, const RecordBuffer& plain, char* stored) const {
  std::memcpy(stored, plain.bytes, kPlainRecordSize);
  ScrambleAll(stored, key_);
}

bool ScramblingCodec::Decode(int32_t, const char* stored, RecordBuffer& plain) const {
  std::memcpy(plain.bytes, stored, kPlainRecordSize);
  ScrambleAll(plain.bytes, key_);
  return true;
}

bool ScramblingCodec::DecodeHead(int32_t, const char* stored, std::string& date, std::string& heading) const {
  date.assign(stored + FieldOffset(Field::Date), kDateWidth);
  heading.assign(stored + FieldOffset(Field::Heading), kHeadingWidth);
  ScrambleField(date.data(), kDateWidth, key_);
  ScrambleField(heading.data(), kHeadingWidth, key_);
  return true;
}

std::unique_ptr<RecordMatcher> ScramblingCodec::MatcherFor(std::string_view what) const {
  return std::make_unique<ScrambledMatcher>(what, key_);
}

}  // namespace penwick
