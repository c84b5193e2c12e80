// Whole-diary exports, written entry by entry: the plain-text journal format ("jrnl"), JSON
// and Markdown, each a writer of the formats table (diaryformats.h).
#pragma once

#include <string>

#include "formats/diaryformats.h"
#include "formats/entryshape.h"

namespace penwick {

// The name of a format of the table; false for another name.
bool ParseDiaryFormat(const std::string& name, DiaryFormat& format);

std::unique_ptr<FormatWriter> MakeJrnlWriter(const DiaryHead& head);
std::unique_ptr<FormatWriter> MakeJsonWriter(const DiaryHead& head);
std::unique_ptr<FormatWriter> MakeMarkdownWriter(const DiaryHead& head);
// One line an entry: its date, two blanks, the heading padded to 20, two blanks, the start of
// its text; cut to head.columns.
std::unique_ptr<FormatWriter> MakeListWriter(const DiaryHead& head);

// The writer of a format that is written (every one but those the table reads only).
class DiaryWriter {
 public:
  DiaryWriter(DiaryFormat format, const DiaryHead& head) : writer_(RowOf(format).writer(head)) {}
  void Begin(std::string& out) { writer_->Begin(out); }
  void Add(const ExportedEntry& entry, std::string& out) { writer_->Add(entry, out); }
  void Finish(std::string& out) { writer_->Finish(out); }

 private:
  std::unique_ptr<FormatWriter> writer_;
};

// The body as jrnl lines: broken at blanks into lines of at most 79 columns, the blank at each
// break dropped, so that joining the lines with one blank gives the body back. A word longer
// than a line keeps a line of its own, and no line but the first starts with a time stamp.
std::string WrapBody(const std::string& body);

// A JSON string, quotes included, appended to out: the bytes the JSON library writes for it.
// Printable ASCII is written here, `"` and `\` escaped; every other run of bytes (control codes,
// UTF-8 beyond ASCII) is the library's to escape. utf8 must be valid UTF-8.
void AppendJsonString(std::string& out, std::string_view utf8);

// Whether text starts with the shape of a jrnl time stamp, "[dddd-dd-dd dd:dd]".
bool StartsWithStamp(std::string_view text);

inline constexpr int kJrnlWidth = 79;
inline constexpr char kUntitled[] = "Untitled";

}  // namespace penwick
