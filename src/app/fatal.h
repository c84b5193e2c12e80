// A failure of the diary layer met by the screens ends the program with its one-line fatal
// report: thrown to the top level, which restores the terminal and keeps an unsaved entry.
#pragma once

#include "diary/diaryerror.h"
#include "host/programend.h"

namespace penwick {

inline void EndIfFailed(const DiaryError& failure) {
  if (failure) FatalError(failure.err, kDiaryModule, failure.routine, failure.line);
}

}  // namespace penwick
