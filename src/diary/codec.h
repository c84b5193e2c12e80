// How records lie in a diary file. A codec turns the record buffer (three fields in the clear)
// into the bytes of one stored record and back; the diary file is a run of such records, each
// RecordSize() bytes, record 1 the header. The scrambling codec is the diary's own; another
// codec may store more bytes per record (a nonce and a tag around a ciphertext, say), and can
// say that a record is damaged. The diary, the list, search and deletion take the record size
// from the codec and never look inside a record themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "diary/diaryerror.h"
#include "diary/record.h"

namespace penwick {

// Tells of stored records whether their heading or text holds a search text. A search calls
// Matches from several threads at once.
class RecordMatcher {
 public:
  virtual ~RecordMatcher() = default;
  virtual bool Matches(int32_t record, const char* stored) const = 0;
  // True when every record matches, damaged or not, so that none needs to be read.
  virtual bool MatchesEvery() const { return false; }
};

class RecordCodec {
 public:
  virtual ~RecordCodec() = default;
  // Bytes of one stored record.
  virtual size_t RecordSize() const = 0;
  // Whether records are sealed under a diary's password (rather than scrambled).
  virtual bool IsSealed() const { return false; }
  // Whether a partial record at the end of the file counts as a record (a damaged one) rather
  // than being rounded to the nearest whole number of records.
  virtual bool CountsPartialRecord() const { return false; }
  // Whether decoding a record costs so much more than reading it that the records of a block
  // are better decoded on several threads (Decode and Matches must then be safe to call at once).
  virtual bool DecodesInParallel() const { return false; }
  // The stored form of plain as record number record (from 1): RecordSize() bytes into stored.
  // Fails when the codec cannot write records now (a sealed diary's key is not held).
  virtual DiaryError Encode(int32_t record, const RecordBuffer& plain, char* stored) const = 0;
  // The fields of the stored record. False when the record is damaged; plain is then blank.
  virtual bool Decode(int32_t record, const char* stored, RecordBuffer& plain) const = 0;
  // Date and heading alone, for the entry list; by default through Decode.
  virtual bool DecodeHead(int32_t record, const char* stored, std::string& date, std::string& heading) const;
  // The date field alone (kDateWidth bytes into date), for a pass over the dates; by default
  // through Decode. Called from several threads at once.
  virtual bool DecodeDate(int32_t record, const char* stored, char* date) const;
  // Whether a stored record holds each field at its offset in the plain record, encoded on
  // its own: then one field can be read and decoded without the rest (DecodeField).
  virtual bool FieldsApart() const { return false; }
  // Decodes the stored bytes of one field in place (a codec whose fields lie apart).
  virtual void DecodeField(Field, char*) const {}
  // A test for a search text, the empty text held by every record. By default each record is
  // decoded and its padded heading and text searched; damaged records never match.
  virtual std::unique_ptr<RecordMatcher> MatcherFor(std::string_view what) const;
};

}  // namespace penwick
