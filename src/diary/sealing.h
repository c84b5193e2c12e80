// The sealed diary's record codec: every record encrypted and authenticated under a key
// derived from the diary's password (the bytes are described in doc/sealed-format.md). It
// holds the key from Unlock (or Begin) until Lock, and only then can it read or write.
#pragma once

#include <string_view>

#include "diary/codec.h"
#include "diary/sealedformat.h"
#include "host/settings.h"

namespace penwick {

// The key-derivation cost the settings ask for: the program's, or the smallest for a test.
const SealCost& SealCostOf(const Settings& settings);

class SealingCodec : public RecordCodec {
 public:
  // New headers get cost's limits, and stored headers are examined and opened against it.
  explicit SealingCodec(const SealCost& cost) : cost_(cost) {}

  size_t RecordSize() const override { return kSealedRecordSize; }
  bool IsSealed() const override { return true; }
  // A partial record at the end of a sealed file is an entry of its own, and a damaged one.
  bool CountsPartialRecord() const override { return true; }
  // Authenticated decryption is the whole cost of a pass over a sealed diary.
  bool DecodesInParallel() const override { return true; }

  // What can be told of a stored header before any password: Ok when a password may be tried.
  SealStatus Examine(const char* header, size_t size) const;
  // Checks the password against the stored header; on Ok the key is held and headerFields
  // holds record 1 in the clear. entries (stored entry records) prove the password when the
  // header is damaged: HeaderDamaged, the key held and headerFields blank. The answer is in
  // status; the call fails only when out of memory.
  DiaryError Unlock(const char* header, size_t size, std::string_view password, RecordBuffer& headerFields,
                    SealStatus& status, std::string_view entries = {});
  // Starts a new sealed diary for these header fields: its header record (kSealedRecordSize
  // bytes) with a fresh salt and diary id; the key is held. Fails only when out of memory.
  DiaryError Begin(const RecordBuffer& headerFields, std::string_view password, char* header);
  // The same with the diary id of an existing header record (a new password for that diary).
  DiaryError Rekey(const RecordBuffer& headerFields, std::string_view password, const char* oldHeader,
                   char* header);
  // Drops the key (wiped); reading and writing records is refused until the next Unlock.
  void Lock() { key_.Wipe(); }
  bool Unlocked() const { return key_.Held(); }
  const SealedKey& Key() const { return key_; }
  // Holds key again: the file opened anew has the header that key was opened with.
  DiaryError Adopt(const SealedKey& key) { return key_.CopyFrom(key); }

  // Without a key held, no record is written (EINVAL) and none reads as whole.
  DiaryError Encode(int32_t record, const RecordBuffer& plain, char* stored) const override;
  bool Decode(int32_t record, const char* stored, RecordBuffer& plain) const override;

 private:
  SealCost cost_;
  SealedKey key_;
};

}  // namespace penwick
