// The record buffer: one diary record's three fields in the clear, each cut or blank-padded
// to its width. In the header record the fields hold the created date, the password and the
// description; in an entry record the date, the heading and the text.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace penwick {

enum class Field { Date, Heading, Text };
inline constexpr int kDateWidth = 8, kHeadingWidth = 20, kTextWidth = 2622;
inline constexpr int kPlainRecordSize = kDateWidth + kHeadingWidth + kTextWidth;

struct RecordBuffer {
  char bytes[kPlainRecordSize];
  RecordBuffer() { std::memset(bytes, ' ', sizeof bytes); }
};

int FieldOffset(Field field);
int FieldWidth(Field field);
void StoreField(RecordBuffer& record, Field field, std::string_view text);
std::string FieldText(const RecordBuffer& record, Field field);

// A copy of text with every blank removed, wherever it stands: the header's password field as
// the password it holds.
std::string RemoveBlanks(std::string_view text);

}  // namespace penwick
