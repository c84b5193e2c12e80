/*
 * Turns plain record fields into sealed records and back, on buffers the caller owns. A header
 * starts with a preamble of limits, salt, id and check; the password and that preamble give three
 * keys, one for the check, one for the header fields and one for the entries. SealHeader and
 * OpenHeader run this costly derivation and leave the result in a SealedKey, which the entry and
 * reseal calls then use without the password. Decryption goes into a local buffer that is copied
 * out on success and wiped either way. Key functions call EnsureSodium before they touch the
 * library.
 */
#include "diary/sealedformat.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace penwick {
namespace {

constexpr size_t kSaltOffset = 24, kIdOffset = 40, kCheckOffset = 56, kHeaderNonceOffset = 88;
constexpr size_t kHeaderSealedOffset = 112;
// Bytes 0 to 55. The check itself starts at 56, so it is computed over everything before it and
// never over itself.
constexpr size_t kPreambleSize = kCheckOffset;  // what the password check covers
constexpr size_t kCheckSize = 32;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t kEntryPlainSize = kSealedRecordSize - kNonceSize - kTagSize;
constexpr size_t kEntryAdSize = kSealedMagicSize + 4 + 16;
// 112 + 2650 + 16 = 2778: a header fills its record exactly. An entry has 2778 - 24 - 16 = 2738
// plain bytes, 88 more than its fields need.
static_assert(kHeaderSealedOffset + kPlainRecordSize + kTagSize == kSealedRecordSize);
static_assert(kEntryPlainSize >= kPlainRecordSize);
static_assert(crypto_pwhash_SALTBYTES == 16);
static_assert(kHeaderNonceOffset == kSealedKeyingSize);

// While this is empty, bytes come from the library's generator. The counter is shared by all
// draws, so the order of RandomBytes calls decides the bytes of a test's file.
std::optional<unsigned char> fixedRandom;  // the next byte of the test's counter

DiaryError EnsureSodium() {
  // sodium_init returns 1 when the library is already set up, so calling this repeatedly is fine;
  // a negative result alone is a failure.
  if (sodium_init() < 0) return PENWICK_ERROR(ENOMEM);
  return {};
}

void RandomBytes(unsigned char* out, size_t size) {
  if (!fixedRandom) {
    randombytes_buf(out, size);
    return;
  }
  // The counter is one byte and wraps from 255 to 0. From start 0, a new header gets salt 0 to 15,
  // id 16 to 31 and nonce 32 to 55.
  for (size_t i = 0; i < size; ++i) out[i] = (*fixedRandom)++;
}

// Lowest byte first: 27 in four bytes is 1B 00 00 00.
void PutLe(unsigned char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Reads from the highest byte down, shifting the earlier ones up, so 1B 00 00 00 gives 27 again.
uint64_t GetLe(const unsigned char* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// The memory limit is checked first: at most a cost's (far below 4 GiB), the work cannot overflow.
bool LimitsAccepted(const SealLimits& limits, const SealCost& cost) {
  // Under kSealCost the work may reach 4 * 27 * 64 MiB = 6912 MiB, so a header asking for the full
  // 1 GiB passes with an operations limit of 6 (6144) but not 7 (7168).
  return limits.opslimit >= crypto_pwhash_OPSLIMIT_MIN && limits.memlimit >= crypto_pwhash_MEMLIMIT_MIN &&
         limits.memlimit <= cost.maxMemlimit && SealWork(limits) <= cost.maxWork;
}

// Keys derived from the password for one diary, wiped on every way out of the scope.
struct DerivedKeys {
  unsigned char check[32], header[32], entries[32];
  DerivedKeys() = default;
  DerivedKeys(const DerivedKeys&) = delete;
  DerivedKeys& operator=(const DerivedKeys&) = delete;
  ~DerivedKeys() {
    sodium_memzero(check, sizeof check);
    sodium_memzero(header, sizeof header);
    sodium_memzero(entries, sizeof entries);
  }
};

// Argon2id over the password and salt, split into one key per use. Argon2id's working memory
// is the library's and is freed before this returns.
bool DeriveKeys(std::string_view password, const unsigned char* salt, const SealLimits& limits,
                DerivedKeys& keys) {
  unsigned char master[crypto_kdf_KEYBYTES];
  // The limits come from the header, so a diary opens with the cost it was made with, even if the
  // program's own limits change later.
  if (crypto_pwhash(master, sizeof master, password.data(), password.size(), salt, limits.opslimit,
                    static_cast<size_t>(limits.memlimit), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    sodium_memzero(master, sizeof master);
    return false;
  }
  static const char kContext[crypto_kdf_CONTEXTBYTES + 1] = "PWKSEAL1";
  // The numbers 1, 2 and 3 and the context select the subkeys. Changing any of them makes existing
  // diaries unreadable.
  crypto_kdf_derive_from_key(keys.check, sizeof keys.check, 1, kContext, master);
  crypto_kdf_derive_from_key(keys.header, sizeof keys.header, 2, kContext, master);
  crypto_kdf_derive_from_key(keys.entries, sizeof keys.entries, 3, kContext, master);
  sodium_memzero(master, sizeof master);
  return true;
}

// Bytes 0 to 55 must be final before this runs, as any later change to them makes the stored check
// fail.
void PasswordCheck(const DerivedKeys& keys, const unsigned char* record, unsigned char* check) {
  crypto_generichash(check, kCheckSize, record, kPreambleSize, keys.check, sizeof keys.check);
}

// Magic, version and diary id, as the header the key came from holds them.
void EntryAssociatedData(const unsigned char* preamble, unsigned char* ad) {
  std::memcpy(ad, preamble, kSealedMagicSize + 4);
  std::memcpy(ad + kSealedMagicSize + 4, preamble + kIdOffset, 16);
}

void SealHeaderFields(const unsigned char* headerKey, const unsigned char* plainFields, unsigned char* out) {
  // The nonce is drawn before encrypting because the call reads it from the record. A new one each
  // time lets ResealHeader use the same key again.
  RandomBytes(out + kHeaderNonceOffset, kNonceSize);
  // The associated data is everything before the nonce: a change to the limits, salt, id or
  // check is caught even where it would not change the key.
  crypto_aead_xchacha20poly1305_ietf_encrypt(out + kHeaderSealedOffset, nullptr, plainFields,
                                             kPlainRecordSize, out, kHeaderNonceOffset, nullptr,
                                             out + kHeaderNonceOffset, headerKey);
}

bool OpenHeaderFieldsWith(const unsigned char* headerKey, const unsigned char* in, char* plainFields) {
  unsigned char plain[kPlainRecordSize];
  bool good = crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, in + kHeaderSealedOffset,
                                                         kPlainRecordSize + kTagSize, in, kHeaderNonceOffset,
                                                         in + kHeaderNonceOffset, headerKey) == 0;
  // On failure plainFields keeps what it held.
  if (good) std::memcpy(plainFields, plain, kPlainRecordSize);
  sodium_memzero(plain, sizeof plain);
  return good;
}

}  // namespace

bool HasSealedMagic(const char* bytes, size_t size) {
  return size >= kSealedMagicSize && std::memcmp(bytes, kSealedMagic, kSealedMagicSize) == 0;
}

SealedKey::~SealedKey() {
  Wipe();
  sodium_free(bytes_);
}

void SealedKey::Wipe() {
  // The allocation stays for the next Take; held_ tells the other functions that there is no key
  // in it.
  if (bytes_ != nullptr) sodium_memzero(bytes_, sizeof *bytes_);
  held_ = false;
}

DiaryError SealedKey::Take(const unsigned char* headerKey, const unsigned char* entryKey,
                           const unsigned char* record) {
  // Failure is possible only on the first allocation, when nothing was held yet, so held_ is still
  // false then.
  if (bytes_ == nullptr) {
    if (DiaryError e = EnsureSodium()) return e;
    bytes_ = static_cast<Bytes*>(sodium_malloc(sizeof *bytes_));
    if (bytes_ == nullptr) return PENWICK_ERROR(ENOMEM);
  }
  std::memcpy(bytes_->key, entryKey, sizeof bytes_->key);
  std::memcpy(bytes_->headerKey, headerKey, sizeof bytes_->headerKey);
  std::memcpy(bytes_->preamble, record, sizeof bytes_->preamble);
  held_ = true;
  return {};
}

DiaryError SealedKey::CopyFrom(const SealedKey& other) {
  if (&other == this) return {};
  // Tested before other.bytes_ is read, which is null in a key that was never filled.
  if (!other.held_) {
    Wipe();
    return {};
  }
  return Take(other.bytes_->headerKey, other.bytes_->key, other.bytes_->preamble);
}

DiaryError SecretBytes::Assign(std::string_view bytes) {
  // This frees the old bytes, so the argument must not be a View of this same object.
  Wipe();
  if (bytes.empty()) return {};
  if (DiaryError e = EnsureSodium()) return e;
  data_ = static_cast<char*>(sodium_malloc(bytes.size()));
  if (data_ == nullptr) return PENWICK_ERROR(ENOMEM);
  std::memcpy(data_, bytes.data(), bytes.size());
  size_ = bytes.size();
  return {};
}

void SecretBytes::Wipe() {
  sodium_free(data_);  // zeroes the bytes first
  data_ = nullptr;
  size_ = 0;
}

DiaryError SealHeader(const char* plainFields, std::string_view password, const SealLimits& limits,
                      SealedKey& key, char* record, const char* keepIdOf) {
  if (DiaryError e = EnsureSodium()) return e;
  key.Wipe();
  auto* out = reinterpret_cast<unsigned char*>(record);
  // Clears the whole record before keepIdOf is read, so keepIdOf must not point to the record
  // being written.
  std::memset(out, 0, kSealedRecordSize);
  std::memcpy(out, kSealedMagic, kSealedMagicSize);
  PutLe(out + 8, kSealedVersion, 4);
  PutLe(out + 12, limits.opslimit, 4);
  PutLe(out + 16, limits.memlimit, 8);
  // Salt, limits and id must be in place before the keys are derived and the check is taken over
  // them.
  RandomBytes(out + kSaltOffset, 16);
  if (keepIdOf != nullptr)
    std::memcpy(out + kIdOffset, keepIdOf + kIdOffset, 16);
  else
    RandomBytes(out + kIdOffset, 16);
  DerivedKeys keys;
  if (!DeriveKeys(password, out + kSaltOffset, limits, keys)) return PENWICK_ERROR(ENOMEM);
  PasswordCheck(keys, out, out + kCheckOffset);
  SealHeaderFields(keys.header, reinterpret_cast<const unsigned char*>(plainFields), out);
  return key.Take(keys.header, keys.entries, out);
}

SealStatus ExamineHeader(const char* record, size_t size, const SealCost& cost) {
  const auto* in = reinterpret_cast<const unsigned char*>(record);
  if (size < kSealedRecordSize || !HasSealedMagic(record, size)) return SealStatus::Damaged;
  // Tested before the limits, so a header of another version is reported as such and not as
  // damaged.
  if (GetLe(in + 8, 4) != kSealedVersion) return SealStatus::UnknownVersion;
  SealLimits limits{static_cast<uint32_t>(GetLe(in + 12, 4)), GetLe(in + 16, 8)};
  return LimitsAccepted(limits, cost) ? SealStatus::Ok : SealStatus::Damaged;
}

DiaryError OpenHeader(const char* record, size_t size, const SealCost& cost, std::string_view password,
                      SealedKey& key, char* plainFields, SealStatus& status, std::string_view entries) {
  if (DiaryError e = EnsureSodium()) return e;
  key.Wipe();
  // If key derivation fails after this, status still says Ok, so a caller must look at the
  // returned error first.
  status = ExamineHeader(record, size, cost);
  if (status != SealStatus::Ok) return {};
  const auto* in = reinterpret_cast<const unsigned char*>(record);
  SealLimits limits{static_cast<uint32_t>(GetLe(in + 12, 4)), GetLe(in + 16, 8)};
  DerivedKeys keys;
  if (!DeriveKeys(password, in + kSaltOffset, limits, keys)) return PENWICK_ERROR(ENOMEM);
  unsigned char check[kCheckSize];
  PasswordCheck(keys, in, check);
  // The result is kept, since it later separates a damaged header from a wrong password.
  const bool checked = sodium_memcmp(check, in + kCheckOffset, kCheckSize) == 0;
  if (checked && OpenHeaderFieldsWith(keys.header, in, plainFields))
    return key.Take(keys.header, keys.entries, in);
  // The entries' associated data holds only magic, version and id: an entry that opens under
  // this key proves the password whatever else of the header is damaged.
  if (DiaryError e = key.Take(keys.header, keys.entries, in)) return e;
  // The key is held but still unproven here, because OpenEntry takes a SealedKey. It is wiped
  // below if no entry opens.
  std::vector<char> scratch(kPlainRecordSize);
  bool proven = false;
  // Stops at the first entry that opens and ignores an incomplete record at the end: 6000 bytes
  // give two tries, at 0 and 2778.
  for (size_t at = 0; !proven && at + kSealedRecordSize <= entries.size(); at += kSealedRecordSize)
    proven = OpenEntry(key, entries.data() + at, scratch.data());
  sodium_memzero(scratch.data(), scratch.size());
  if (proven) {
    std::memset(plainFields, ' ', kPlainRecordSize);
    status = SealStatus::HeaderDamaged;
    return {};
  }
  key.Wipe();
  // A damaged salt, limit or id also fails the check and keeps entries from opening, so it ends as
  // WrongPassword.
  status = checked ? SealStatus::Damaged : SealStatus::WrongPassword;
  return {};
}

DiaryError ResealHeader(const SealedKey& key, const char* plainFields, char* record) {
  if (!key.held_) return PENWICK_ERROR(EINVAL);
  auto* out = reinterpret_cast<unsigned char*>(record);
  // The preamble is copied back unchanged, so the derived keys stay valid and entries need no
  // resealing; just the nonce and the sealed fields differ.
  std::memcpy(out, key.bytes_->preamble, sizeof key.bytes_->preamble);
  SealHeaderFields(key.bytes_->headerKey, reinterpret_cast<const unsigned char*>(plainFields), out);
  return {};
}

bool OpenHeaderFields(const SealedKey& key, const char* record, char* plainFields) {
  if (!key.held_) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(record);
  // A header with another salt, id or check is turned away before any decryption.
  if (std::memcmp(in, key.bytes_->preamble, sizeof key.bytes_->preamble) != 0) return false;
  return OpenHeaderFieldsWith(key.bytes_->headerKey, in, plainFields);
}

DiaryError SealEntry(const SealedKey& key, const char* plainFields, char* record) {
  if (!key.held_) return PENWICK_ERROR(EINVAL);
  auto* out = reinterpret_cast<unsigned char*>(record);
  // Zeroed so that the 88 bytes after the fields are the padding OpenEntry insists on.
  unsigned char plain[kEntryPlainSize] = {};
  std::memcpy(plain, plainFields, kPlainRecordSize);
  unsigned char ad[kEntryAdSize];
  EntryAssociatedData(key.bytes_->preamble, ad);
  // All entries of a diary share one key, so each sealing needs its own nonce, even when the same
  // entry is written again.
  RandomBytes(out, kNonceSize);
  crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceSize, nullptr, plain, kEntryPlainSize, ad, sizeof ad,
                                             nullptr, out, key.bytes_->key);
  sodium_memzero(plain, sizeof plain);
  return {};
}

bool OpenEntry(const SealedKey& key, const char* record, char* plainFields) {
  if (!key.held_) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(record);
  unsigned char plain[kEntryPlainSize];
  unsigned char ad[kEntryAdSize];
  EntryAssociatedData(key.bytes_->preamble, ad);
  bool good = crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, in + kNonceSize,
                                                         kEntryPlainSize + kTagSize, ad, sizeof ad, in,
                                                         key.bytes_->key) == 0;
  // The padding is always written as zeros; anything else is not a record this program made.
  for (size_t i = kPlainRecordSize; good && i < kEntryPlainSize; ++i) good = plain[i] == 0;
  if (good) std::memcpy(plainFields, plain, kPlainRecordSize);
  sodium_memzero(plain, sizeof plain);
  return good;
}

std::vector<unsigned char> SealedKeyAccess::Held(const SealedKey& key) {
  // A key that never allocated reads as zeros. Otherwise the memory is copied whatever held_ says,
  // which lets a test see what Wipe left.
  if (key.bytes_ == nullptr) return std::vector<unsigned char>(sizeof(SealedKey::Bytes), 0);
  const auto* at = reinterpret_cast<const unsigned char*>(key.bytes_);
  return std::vector<unsigned char>(at, at + sizeof(SealedKey::Bytes));
}

FixedSealRandomForTest::FixedSealRandomForTest(unsigned char start) { fixedRandom = start; }
// Returns to the library's generator, not to an earlier counter, so these objects must not be
// nested.
FixedSealRandomForTest::~FixedSealRandomForTest() { fixedRandom.reset(); }

}  // namespace penwick
