// The program from its start to its end, on whatever backend is given: the terminal in
// main(), the memory backend in scenario tests.
#pragma once

#include <string>

#include "platform/platform.h"

namespace penwick {

struct RunResult {
  int status;
  std::string message;  // to print after the terminal is restored, or empty
};

// Loads the installation settings (the scrambling key from PENWICK_KEY); false with a
// one-line message when one is bad. main() calls it before it takes over the terminal.
bool CheckSettings(std::string& error);

RunResult RunPenwick(Backend& backend);

}  // namespace penwick
