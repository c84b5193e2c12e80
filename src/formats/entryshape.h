// How a diary entry's fields become the fields of an interchange file (UTF-8 text, full dates)
// and back. Pure: no files, no clock; today's year is passed in where the two-digit-year rule
// needs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dates/civildate.h"

namespace penwick {

// An entry as the export writers take it. Text is UTF-8 with trailing blanks removed.
struct ExportedEntry {
  CivilDate date;  // 1900-01-01 when the stored date is no calendar date
  bool calendarDate = true;
  std::string storedDate;  // the 8 stored characters, as UTF-8
  std::string title;
  std::string body;
};

// An entry as it goes into a record: code page 437 bytes, cut to the field widths. `notes`
// names what was changed on the way (empty when nothing was).
struct ImportedEntry {
  std::string date;  // MM/DD/YY
  std::string heading;
  std::string text;
  std::vector<std::string> notes;
  // A title longer than the heading, whole (the heading holds its first characters): it goes at
  // the start of the text when the body is finished, so that nothing of it is lost.
  std::string titleInText;
};

// Every byte through the code page 437 table, 0x01-0x1F and 0x7F as their glyphs, so that
// any record gives valid UTF-8 and comes back byte for byte (0x00 comes back as a blank).
std::string RecordTextToUtf8(std::string_view bytes);
// The same, appended to out.
void AppendRecordTextAsUtf8(std::string_view bytes, std::string& out);

// Decodes UTF-8 into code page 437 bytes, appending to out until it holds `limit` bytes; a
// further character other than a blank sets `cut`. A character without a code page 437 form
// becomes its nearest characters (NearestCp437), or '?' without any, and sets `mapped`. False
// when the text is not valid UTF-8.
bool Utf8ToRecordText(std::string_view utf8, std::string& out, size_t limit, bool& mapped, bool& cut);

// The fields of an entry record (date 8, heading 20, text up to 2622 bytes, padding
// included) as an export writes them.
ExportedEntry ShapeForExport(std::string_view storedDate, std::string_view heading, std::string_view text,
                             int thisYear);
// The same into entry, whose strings keep their memory from one entry to the next.
void ShapeForExport(std::string_view storedDate, std::string_view heading, std::string_view text,
                    int thisYear, ExportedEntry& entry);

// Builds the text of an imported entry from UTF-8 pieces: lines are joined with one blank and
// the result is cut to the text field's width. The pieces are decoded as they come, so that a
// body of any length takes no more memory than the field.
class BodyBuilder {
 public:
  // False when the line is not valid UTF-8.
  bool AddLine(std::string_view utf8);
  // The whole body, lines split at CR LF, LF or CR.
  bool AddText(std::string_view utf8);
  // Text was lost before it reached the builder.
  void MarkCut() { cut_ = true; }
  // Moves the text and its notes into entry, after the entry's titleInText and a blank.
  void Finish(ImportedEntry& entry);

 private:
  std::string text_;
  bool started_ = false, cut_ = false, mapped_ = false;
};

// The heading from UTF-8: line ends become blanks. A title longer than the heading gives the
// heading its first characters and is kept whole in titleInText. False when it is not valid
// UTF-8.
bool ShapeHeading(std::string_view utf8, ImportedEntry& entry);

}  // namespace penwick
