/*
 * Lays three fixed-width fields end to end in a record buffer, with no terminator or length
 * stored: the date at 0, the heading at 8, the text at 28.
 */
#include "diary/record.h"

#include <algorithm>

namespace penwick {

int FieldOffset(Field field) {
  switch (field) {
    case Field::Date: return 0;
    case Field::Heading: return kDateWidth;
    case Field::Text: return kDateWidth + kHeadingWidth;
  }
  return 0;
}

int FieldWidth(Field field) {
  switch (field) {
    case Field::Date: return kDateWidth;
    case Field::Heading: return kHeadingWidth;
    case Field::Text: return kTextWidth;
  }
  return 0;
}

// Text longer than the field is cut without notice, and the remainder is overwritten with blanks,
// so nothing of an earlier, longer value stays behind.
void StoreField(RecordBuffer& record, Field field, std::string_view text) {
  char* at = record.bytes + FieldOffset(field);
  size_t width = static_cast<size_t>(FieldWidth(field));
  size_t n = std::min(text.size(), width);
  std::memcpy(at, text.data(), n);
  std::memset(at + n, ' ', width - n);
}

std::string FieldText(const RecordBuffer& record, Field field) {
  return std::string(record.bytes + FieldOffset(field), static_cast<size_t>(FieldWidth(field)));
}

std::string RemoveBlanks(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  return kept;
}

}  // namespace penwick
