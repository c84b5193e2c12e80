// Whole-diary exports, written entry by entry: the plain-text journal format ("jrnl"), JSON
// and Markdown. Each call appends UTF-8 text to `out`, which the caller sends on and empties,
// so that a diary of any size takes the memory of one entry.
#pragma once

#include <string>

#include "app/entryshape.h"

namespace penwick {

enum class DiaryFormat { Jrnl, Json, Markdown };

// "jrnl", "json" or "markdown"; false for another name.
bool ParseDiaryFormat(const std::string& name, DiaryFormat& format);

// The header record's fields as UTF-8, trailing blanks removed; name without ".cat".
struct DiaryHead {
  std::string name;
  std::string created;
  std::string description;
};

class DiaryWriter {
 public:
  DiaryWriter(DiaryFormat format, DiaryHead head) : format_(format), head_(std::move(head)) {}
  void Begin(std::string& out);
  void Add(const ExportedEntry& entry, std::string& out);
  void Finish(std::string& out);

 private:
  DiaryFormat format_;
  DiaryHead head_;
  bool first_ = true;
};

// The body as jrnl lines: broken at blanks into lines of at most 79 columns, the blank at each
// break dropped, so that joining the lines with one blank gives the body back. A word longer
// than a line keeps a line of its own, and no line but the first starts with a time stamp.
std::string WrapBody(const std::string& body);

// Whether text starts with the shape of a jrnl time stamp, "[dddd-dd-dd dd:dd]".
bool StartsWithStamp(std::string_view text);

inline constexpr int kJrnlWidth = 79;
inline constexpr char kUntitled[] = "Untitled";

}  // namespace penwick
