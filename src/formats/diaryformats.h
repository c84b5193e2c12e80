// The whole-diary formats, one row each. --format, the usage text and every message that
// names formats come from this table, so that a new format is one row and its reader or
// writer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "formats/diaryreaders.h"
#include "formats/entryshape.h"

namespace penwick {

enum class DiaryFormat { Jrnl, Json, Markdown, List };

// The header record's fields as UTF-8, trailing blanks removed; name without ".cat". And the
// columns a line of the list may take.
struct DiaryHead {
  std::string name;
  std::string created;
  std::string description;
  int columns = 79;
};

// One export under way: each call appends UTF-8 text to out, which the caller sends on and
// empties, so that a diary of any size takes the memory of one entry.
class FormatWriter {
 public:
  virtual ~FormatWriter() = default;
  virtual void Begin(std::string& out) = 0;
  virtual void Add(const ExportedEntry& entry, std::string& out) = 0;
  virtual void Finish(std::string& out) = 0;
};

using WriterMaker = std::unique_ptr<FormatWriter> (*)(const DiaryHead& head);
using FormatReader = ReadEnd (*)(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad);

struct DiaryFormatRow {
  DiaryFormat format;
  const char* name;     // as --format takes it
  WriterMaker writer;   // nullptr: the format is not written
  FormatReader reader;  // nullptr: the format is not read
};

// Every format, the default first.
std::span<const DiaryFormatRow> DiaryFormats();
const DiaryFormatRow& RowOf(DiaryFormat format);
// The row named name, or nullptr.
const DiaryFormatRow* FindDiaryFormat(std::string_view name);

enum class FormatUse { Write, Read };
// The names of the formats that can be used so, in table order, joined by separator (the
// last two by lastSeparator): "jrnl|json|markdown", "jrnl, json or markdown".
std::string FormatNames(FormatUse use, std::string_view separator, std::string_view lastSeparator);

}  // namespace penwick
