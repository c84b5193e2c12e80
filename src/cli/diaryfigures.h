// A diary's figures, as --info prints them: one pass over its records, on several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "diary/diary.h"
#include "formats/entryshape.h"

namespace penwick {

struct DiaryFigures {
  int64_t entries = 0;
  std::optional<CivilDate> first, last;  // the earliest and the latest date of an entry
  int64_t thisYear = 0, lastThirtyDays = 0, words = 0;
  int longestRun = 0, currentRun = 0;  // days in a row with an entry
  int64_t undated = 0, damaged = 0;    // undated counts the damaged too
  int64_t bytes = 0;
};

// The figures of the open diary on day today (the two-digit-year rule's and the runs' day).
DiaryError CountDiaryFigures(const Diary& diary, const CivilDate& today, DiaryFigures& figures);

// One "name: value" line each: entries, first, last, this year, last 30 days, words, longest
// run, current run, undated, bytes.
std::string FiguresText(const DiaryFigures& figures);

}  // namespace penwick
