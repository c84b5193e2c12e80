/*
 * Fallbacks for codecs with no cheaper way: each call decodes the whole record into a local buffer
 * and takes from it the fields it needs.
 */
#include "diary/codec.h"

#include <cstring>

namespace penwick {

namespace {

class DecodingMatcher : public RecordMatcher {
 public:
  DecodingMatcher(const RecordCodec& codec, std::string_view what) : codec_(codec), what_(what) {}
  bool Matches(int32_t record, const char* stored) const override {
    RecordBuffer plain;
    if (!codec_.Decode(record, stored, plain)) return false;
    std::string_view bytes(plain.bytes, sizeof plain.bytes);
    // Searched one field at a time, so a text running over from one field into the next is not
    // found.
    return bytes.substr(FieldOffset(Field::Heading), kHeadingWidth).find(what_) != std::string_view::npos ||
           bytes.substr(FieldOffset(Field::Text), kTextWidth).find(what_) != std::string_view::npos;
  }

 private:
  // Held by reference, so the codec must outlive the matcher.
  const RecordCodec& codec_;
  std::string what_;
};

}  // namespace

bool RecordCodec::DecodeHead(int32_t record, const char* stored, std::string& date,
                             std::string& heading) const {
  RecordBuffer plain;
  bool good = Decode(record, stored, plain);
  // Filled in even when decoding failed: the caller must go by the result.
  date = FieldText(plain, Field::Date);
  heading = FieldText(plain, Field::Heading);
  return good;
}

bool RecordCodec::DecodeDate(int32_t record, const char* stored, char* date) const {
  RecordBuffer plain;
  bool good = Decode(record, stored, plain);
  // Exactly kDateWidth bytes, with no terminating null added.
  std::memcpy(date, plain.bytes + FieldOffset(Field::Date), kDateWidth);
  return good;
}

std::unique_ptr<RecordMatcher> RecordCodec::MatcherFor(std::string_view what) const {
  return std::make_unique<DecodingMatcher>(*this, what);
}

}  // namespace penwick
