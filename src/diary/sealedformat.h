// The sealed diary format: records of a fixed size encrypted and authenticated with a key
// derived from the diary's password. Pure byte work on records in memory; the file, the lock
// and the record numbers belong to the diary layer.
//
// Header record (record 1), kSealedRecordSize bytes:
//   0   8   magic "\x89PWSEAL\x1a"
//   8   4   format version (little endian)
//   12  4   Argon2id operations limit (little endian)
//   16  8   Argon2id memory limit in bytes (little endian)
//   24  16  salt
//   40  16  diary id (random)
//   56  32  password check: keyed BLAKE2b of bytes 0-55
//   88  24  nonce
//   112 2666 the three header fields (2650 bytes) sealed, then their 16-byte tag
// Entry record: nonce (24) | the three fields and 88 zero bytes, sealed (2738) | tag (16).
// Entry records are bound to the diary id and the version through the associated data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "diary/diaryerror.h"
#include "diary/record.h"

namespace penwick {

inline constexpr int kSealedRecordSize = 2778;
inline constexpr uint32_t kSealedVersion = 1;
inline constexpr size_t kSealedMagicSize = 8;
inline constexpr char kSealedMagic[kSealedMagicSize + 1] = "\x89PWSEAL\x1a";

struct SealLimits {
  uint32_t opslimit = 0;
  uint64_t memlimit = 0;  // bytes
};

// Header bytes 0 to 87 (magic, version, limits, salt, diary id, password check): two headers
// that agree on them give the same keys, so their diaries' entry records can lie in one file.
inline constexpr size_t kSealedKeyingSize = 88;

// What a sealing codec's key derivation may cost: the limits its new headers get, and the most
// a stored header may ask for before it is refused as damaged, so that a damaged or hostile
// file cannot make opening it take minutes or gigabytes.
struct SealCost {
  SealLimits limits;
  uint64_t maxMemlimit = 0;  // bytes
  uint64_t maxWork = 0;      // as SealWork counts it
};

// The work of a key derivation: the operations limit times the memory limit.
constexpr uint64_t SealWork(const SealLimits& limits) { return limits.opslimit * limits.memlimit; }

// The program's: Argon2id with 64 MiB and the operations that take about half a second on the
// development machine; headers up to 1 GiB and four times that work are accepted.
inline constexpr SealLimits kSealLimits{27, 64ull << 20};
inline constexpr SealCost kSealCost{kSealLimits, 1ull << 30, 4 * SealWork(kSealLimits)};

// The smallest limits the library takes, and nothing more accepted: what tests and fuzzing
// seal with, so that no key takes half a second and no header asks for more.
inline constexpr SealLimits kSmallSealLimits{1, 8192};
inline constexpr SealCost kSmallSealCost{kSmallSealLimits, kSmallSealLimits.memlimit,
                                         SealWork(kSmallSealLimits)};

// Whether the bytes start with the sealed magic: such a file is read as a sealed diary.
bool HasSealedMagic(const char* bytes, size_t size);

enum class SealStatus {
  Ok,
  WrongPassword,   // the password check does not match
  Damaged,         // fails authentication, or holds what no sealed diary holds
  UnknownVersion,  // a sealed header of a version this program does not read
  HeaderDamaged,   // the password opens entries, but the header's check or fields are damaged
};

// The keys of one open sealed diary, in memory of their own that is locked against swapping,
// left out of core dumps and fenced by guard pages (the library's secure allocation). Wiped when
// dropped and when destroyed.
class SealedKey {
 public:
  SealedKey() = default;
  SealedKey(const SealedKey&) = delete;
  SealedKey& operator=(const SealedKey&) = delete;
  ~SealedKey();
  void Wipe();
  bool Held() const { return held_; }
  // Holds the same key as other (nothing when other holds none). ENOMEM when no secure memory
  // is to be had.
  DiaryError CopyFrom(const SealedKey& other);

 private:
  friend DiaryError SealHeader(const char*, std::string_view, const SealLimits&, SealedKey&, char*,
                               const char*);
  friend DiaryError OpenHeader(const char*, size_t, const SealCost&, std::string_view, SealedKey&, char*,
                               SealStatus&, std::string_view);
  friend DiaryError SealEntry(const SealedKey&, const char*, char*);
  friend bool OpenEntry(const SealedKey&, const char*, char*);
  friend DiaryError ResealHeader(const SealedKey&, const char*, char*);
  friend bool OpenHeaderFields(const SealedKey&, const char*, char*);
  friend class SealedKeyAccess;
  struct Bytes {
    unsigned char key[32];        // entries
    unsigned char headerKey[32];  // the sealed header fields
    unsigned char preamble[88];   // the header up to its fields' nonce
  };
  DiaryError Take(const unsigned char* headerKey, const unsigned char* entryKey, const unsigned char* record);
  Bytes* bytes_ = nullptr;  // from the secure allocator, made on first use
  bool held_ = false;
};

// Bytes kept in the library's secure memory (locked, out of core dumps), wiped when dropped.
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { Wipe(); }
  // Holds a copy of bytes; ENOMEM when no secure memory is to be had.
  DiaryError Assign(std::string_view bytes);
  void Wipe();
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// Makes a new header record (fresh salt and diary id) for the plain header fields and the
// password, and leaves the diary's key in key. Fails (ENOMEM) only when the library cannot
// derive or hold a key. With keepIdOf (a header record), the diary id is that header's: the
// same diary under a new password.
DiaryError SealHeader(const char* plainFields, std::string_view password, const SealLimits& limits,
                      SealedKey& key, char* record, const char* keepIdOf = nullptr);

// What can be told of a header record before any password is tried: Ok, Damaged (not a sealed
// header, or limits beyond what cost accepts) or UnknownVersion.
SealStatus ExamineHeader(const char* record, size_t size, const SealCost& cost);

// Checks the password against a header record; on Ok the key is held and plainFields (2650
// bytes) holds the created date, the original password field and the description. When the
// header's check or its sealed fields do not open, the key is tried on entries (whole stored
// entry records, as many as given): one that opens proves the password right, and the answer
// is HeaderDamaged with the key held and plainFields blank. A header that cost does not accept
// is not tried. The answer is in status; the call fails (ENOMEM) only when the library cannot
// derive or hold a key.
DiaryError OpenHeader(const char* record, size_t size, const SealCost& cost, std::string_view password,
                      SealedKey& key, char* plainFields, SealStatus& status, std::string_view entries = {});

// How many entry records a damaged header's password is tried on.
inline constexpr int kHeaderProofEntries = 100;

// Seals the three fields of an entry (2650 bytes) into a record, with a fresh nonce. EINVAL
// when key holds no key.
DiaryError SealEntry(const SealedKey& key, const char* plainFields, char* record);

// Opens an entry record: true with the three fields when it authenticates under key (never
// when key holds no key).
bool OpenEntry(const SealedKey& key, const char* record, char* plainFields);

// The header record of the open diary with new header fields (same salt, id and check; EINVAL
// when key holds no key), and its fields read back: false when the record is not the one the
// key was opened with, fails authentication, or key holds no key.
DiaryError ResealHeader(const SealedKey& key, const char* plainFields, char* record);
bool OpenHeaderFields(const SealedKey& key, const char* record, char* plainFields);

// A test seam, undone when it goes out of scope: salts, diary ids and nonces come from a
// counter (bytes 0, 1, 2, ... from start), so that a sealed file is the same on every run.
class FixedSealRandomForTest {
 public:
  explicit FixedSealRandomForTest(unsigned char start = 0);
  ~FixedSealRandomForTest();
  FixedSealRandomForTest(const FixedSealRandomForTest&) = delete;
  FixedSealRandomForTest& operator=(const FixedSealRandomForTest&) = delete;
};

// Read-only look at a key's bytes for the test that checks the wiping.
class SealedKeyAccess {
 public:
  // Every byte the key holds, its header part included.
  static std::vector<unsigned char> Held(const SealedKey& key);
  static const unsigned char* Bytes(const SealedKey& key) { return key.bytes_->key; }
  static const unsigned char* HeaderBytes(const SealedKey& key) { return key.bytes_->headerKey; }
};

}  // namespace penwick
