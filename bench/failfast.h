// Calls into the diary layer for the benchmarks, which cannot go on after a failure: it is
// told with its report and the run ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diary/diary.h"
#include "diary/diaryerror.h"

namespace penwick::bench {

inline void Must(const DiaryError& failure) {
  if (!failure) return;
  std::fprintf(stderr, "diary failure: %s\n", failure.Report().c_str());
  std::exit(1);
}

// Whether the diary opened: false when another process holds it.
inline bool Opened(Diary& diary, const std::string& path) {
  bool opened = false;
  Must(diary.Open(path, opened));
  return opened;
}

inline int32_t Records(const Diary& diary) {
  int32_t count = 0;
  Must(diary.RecordCount(count));
  return count;
}

}  // namespace penwick::bench
