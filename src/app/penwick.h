// The program from its start to its end, on whatever backend is given: the terminal in
// main(), the memory backend in scenario tests.
#pragma once

#include <string>

#include "platform/platform.h"

struct RunResult {
  int status;
  std::string message;  // to print after the terminal is restored, or empty
};

RunResult RunPenwick(Backend& backend);
