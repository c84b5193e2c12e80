/*
 * Turns diary records into stored bytes and back under one held key, with the cryptography left to
 * free functions. Unlock, Begin and Rekey pass them key_ to fill, and Encode and Decode then work
 * with it, so a key must be held first.
 */
#include "diary/sealing.h"

#include <vector>

namespace penwick {

const SealCost& SealCostOf(const Settings& settings) {
  return settings.smallSealLimits ? kSmallSealCost : kSealCost;
}

SealStatus SealingCodec::Examine(const char* header, size_t size) const {
  return ExamineHeader(header, size, cost_);
}

DiaryError SealingCodec::Unlock(const char* header, size_t size, std::string_view password,
                                RecordBuffer& headerFields, SealStatus& status, std::string_view entries) {
  return OpenHeader(header, size, cost_, password, key_, headerFields.bytes, status, entries);
}

DiaryError SealingCodec::Begin(const RecordBuffer& headerFields, std::string_view password, char* header) {
  return SealHeader(headerFields.bytes, password, cost_.limits, key_, header);
}

DiaryError SealingCodec::Rekey(const RecordBuffer& headerFields, std::string_view password,
                               const char* oldHeader, char* header) {
  return SealHeader(headerFields.bytes, password, cost_.limits, key_, header, oldHeader);
}

DiaryError SealingCodec::Encode(int32_t record, const RecordBuffer& plain, char* stored) const {
  // The record number only picks the kind, 1 for the header and any other for an entry; it is not
  // passed on to the sealing call.
  return record == 1 ? ResealHeader(key_, plain.bytes, stored) : SealEntry(key_, plain.bytes, stored);
}

bool SealingCodec::Decode(int32_t record, const char* stored, RecordBuffer& plain) const {
  bool good =
      record == 1 ? OpenHeaderFields(key_, stored, plain.bytes) : OpenEntry(key_, stored, plain.bytes);
  // A failed open leaves a blank record, never half-decoded fields.
  if (!good) plain = RecordBuffer();
  return good;
}

}  // namespace penwick
