/*
 * Holds one constant table tying each diary format to its name, writer and reader; lookups by
 * value or name and the joined name lists all scan it.
 */
#include "formats/diaryformats.h"

#include "formats/diarywriters.h"

namespace penwick {

namespace {

// ReadJson takes six parameters, and default arguments don't count in a function pointer's type,
// so this wrapper fits it to FormatReader.
ReadEnd ReadJsonWhole(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad) {
  return ReadJson(in, thisYear, take, bad, kJsonValueLimit, SpareJsonThreads());
}

constexpr DiaryFormatRow kFormats[] = {
    {DiaryFormat::Jrnl, "jrnl", MakeJrnlWriter, ReadJrnl},
    {DiaryFormat::Json, "json", MakeJsonWriter, ReadJsonWhole},
    {DiaryFormat::Markdown, "markdown", MakeMarkdownWriter, nullptr},
    {DiaryFormat::List, "list", MakeListWriter, nullptr},
};

bool Usable(const DiaryFormatRow& row, FormatUse use) {
  return use == FormatUse::Write ? row.writer != nullptr : row.reader != nullptr;
}

}  // namespace

std::span<const DiaryFormatRow> DiaryFormats() { return kFormats; }

const DiaryFormatRow& RowOf(DiaryFormat format) {
  for (const DiaryFormatRow& row : kFormats)
    if (row.format == format) return row;
  // Only a value without a row gets here; the first row keeps the reference valid.
  return kFormats[0];
}

// The whole name must match, case included: "JSON" finds nothing.
const DiaryFormatRow* FindDiaryFormat(std::string_view name) {
  for (const DiaryFormatRow& row : kFormats)
    if (name == row.name) return &row;
  return nullptr;
}

std::string FormatNames(FormatUse use, std::string_view separator, std::string_view lastSeparator) {
  std::vector<std::string_view> names;
  for (const DiaryFormatRow& row : kFormats)
    if (Usable(row, use)) names.emplace_back(row.name);
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    // With ", " and " or ", the two readable formats give "jrnl or json": the last separator wins.
    if (i > 0) joined += i + 1 == names.size() ? lastSeparator : separator;
    joined += names[i];
  }
  return joined;
}

}  // namespace penwick
