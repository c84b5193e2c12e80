// A failure of the diary layer, handed back as a value: the errno, and the routine and line
// where it was found. The screens end the program with its one-line fatal report, the command
// line prints that report and ends with its status; the diary layer itself never ends the program.
#pragma once

#include <string>

#include "host/programend.h"

namespace penwick {

// The diary is part of the program's main module: its failures are reported as that module's.
inline constexpr char kDiaryModule[] = "PENWICK1";

struct [[nodiscard]] DiaryError {
  int err = 0;  // 0: nothing failed
  const char* routine = "";
  int line = 0;

  explicit operator bool() const { return err != 0; }
  // "<message> in module PENWICK1 at address <routine>:<line>".
  std::string Report() const { return FatalReport(err, kDiaryModule, routine, line); }
};

// The failure err at this place: reports name the routine and line that found it.
#define PENWICK_ERROR(err) (::penwick::DiaryError{(err), __func__, __LINE__})

}  // namespace penwick
