#include "diary/scramble.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
  bool MatchesEvery() const override { return what_.empty(); }

 private:
  // Whether the text at i, unscrambled, is what.
  bool SameAt(const unsigned char* f, size_t i) const {
    for (size_t j = 0; j < what_.size(); ++j)
      if (static_cast<char>(f[i + j] ^ static_cast<unsigned char>(pad_[i + j])) != what_[j]) return false;
    return true;
  }

  // Tests the positions of a mask (bit j: position i + j) in full.
  bool AnyAt(const unsigned char* f, size_t i, uint32_t mask) const {
    for (; mask != 0; mask &= mask - 1)
      if (SameAt(f, i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
    return false;
  }

  // An exact, case-sensitive run anywhere in the scrambled field of n bytes. Many positions at
  // a time are tested for the first, a middle and the last byte of what together, which few
  // positions of ordinary text pass; only those are compared in full. The three tests are
  // always made: a branch on the first two alone mispredicts on common letters.
  bool Holds(const char* field, size_t n) const {
    const size_t m = what_.size();
    if (m == 0) return true;
    if (m > n) return false;
    const unsigned char* f = reinterpret_cast<const unsigned char*>(field);
    size_t i = 0;
#if defined(__x86_64__)
    if (wide_) {
      if (HoldsWide(f, n, i)) return true;
    } else
#endif
    {
      for (; i + m - 1 + 16 <= n; i += 16) {
        Bytes16 a, b, c, x, y, z;
        std::memcpy(&a, f + i, 16);
        std::memcpy(&b, f + i + mid_, 16);
        std::memcpy(&c, f + i + m - 1, 16);
        std::memcpy(&x, first_.data() + i, 16);
        std::memcpy(&y, middle_.data() + i, 16);
        std::memcpy(&z, last_.data() + i, 16);
        Bytes16 hit = (a == x) & (b == y) & (c == z);
        uint64_t halves[2];
        std::memcpy(halves, &hit, 16);
        if ((halves[0] | halves[1]) == 0) continue;
        for (size_t j = 0; j < 16; ++j)
          if (hit[j] && SameAt(f, i + j)) return true;
      }
    }
    for (; i + m <= n; ++i)
      if (f[i] == static_cast<unsigned char>(first_[i]) && SameAt(f, i)) return true;
    return false;
  }

#if defined(__x86_64__)
  // Thirty-two positions at a time; i ends at the first position not tested.
  __attribute__((target("avx2"))) bool HoldsWide(const unsigned char* f, size_t n, size_t& i) const {
    const size_t m = what_.size();
    const auto* e0 = reinterpret_cast<const __m256i*>(first_.data());
    const auto* e1 = reinterpret_cast<const __m256i*>(middle_.data());
    const auto* e2 = reinterpret_cast<const __m256i*>(last_.data());
    for (; i + m - 1 + 32 <= n; i += 32) {
      const auto* at = reinterpret_cast<const __m256i*>(f + i);
      const auto* atMiddle = reinterpret_cast<const __m256i*>(f + i + mid_);
      const auto* atLast = reinterpret_cast<const __m256i*>(f + i + m - 1);
      const size_t block = i / 32;
      __m256i hit = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(at), _mm256_loadu_si256(e0 + block)),
                           _mm256_cmpeq_epi8(_mm256_loadu_si256(atMiddle), _mm256_loadu_si256(e1 + block))),
          _mm256_cmpeq_epi8(_mm256_loadu_si256(atLast), _mm256_loadu_si256(e2 + block)));
      const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit));
      if (mask != 0 && AnyAt(f, i, mask)) return true;
    }
    return false;
  }

#endif

  std::string what_;
  std::string pad_;                    // the key laid out over a whole text field
  std::string first_, middle_, last_;  // what[0], what[mid], what[m - 1] scrambled as from position i
  size_t mid_ = 0;
#if defined(__x86_64__)
  bool wide_ = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif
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

bool ScramblingKeyFrom(const Settings& settings, std::string& key, std::string& error) {
  return ScramblingKeyFrom(settings.key ? settings.key->c_str() : nullptr, key, error);
}

void ScrambleField(char* field, int width, std::string_view key) {
  if (key.empty()) return;
  // The key restarts at its first byte in every field. A short key is laid over the field in
  // blocks of whole keys of at least 64 bytes, a loop that compiles to vector operations (a
  // big import scrambles every byte it writes).
  const size_t n = key.size(), size = static_cast<size_t>(std::max(width, 0));
  // A field no longer than the key (a date, a heading) takes the key's first bytes.
  if (n > 64 || size <= n) {
    for (size_t i = 0; i < size; ++i) field[i] = static_cast<char>(field[i] ^ key[i % n]);
    return;
  }
  char pad[128];
  size_t block = n;
  while (block < 64) block += n;
  for (size_t i = 0; i < block; ++i) pad[i] = key[i % n];
  size_t at = 0;
  for (; at + block <= size; at += block)
    for (size_t i = 0; i < block; ++i) field[at + i] = static_cast<char>(field[at + i] ^ pad[i]);
  for (size_t i = 0; at < size; ++at, ++i) field[at] = static_cast<char>(field[at] ^ pad[i]);
}

DiaryError ScramblingCodec::Encode(int32_t, const RecordBuffer& plain, char* stored) const {
  std::memcpy(stored, plain.bytes, kPlainRecordSize);
  ScrambleAll(stored, key_);
  return {};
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

bool ScramblingCodec::DecodeDate(int32_t, const char* stored, char* date) const {
  std::memcpy(date, stored + FieldOffset(Field::Date), kDateWidth);
  ScrambleField(date, kDateWidth, key_);
  return true;
}

std::unique_ptr<RecordMatcher> ScramblingCodec::MatcherFor(std::string_view what) const {
  return std::make_unique<ScrambledMatcher>(what, key_);
}

}  // namespace penwick
