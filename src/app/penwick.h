// The program from its start to its end, on whatever backend is given: the terminal in
// main(), the memory backend in scenario tests.
#pragma once

#include <optional>
#include <string>

#include "host/settings.h"
#include "pc/machine.h"

namespace penwick {

struct RunResult {
  int status;
  std::string message;  // to print after the terminal is restored, or empty
};

// Checks the installation settings (the scrambling key of PENWICK_KEY); false with a
// one-line message when one is bad. main() calls it before it takes over the terminal.
bool CheckSettings(const Settings& settings, std::string& error);

// PENWICK_MOUSE: 1 asks the terminal for mouse reports, 0 does not, and unset or empty asks
// for them except under GNU screen (STY set), which while they are on holds a lone Escape
// until the next key; anything else is refused with a message.
bool MouseSettingFrom(const Settings& settings, bool& on, std::string& error);
// PENWICK_PASTE: 0 leaves bracketed paste off; unset, empty or 1 asks for it; anything else is
// refused with a message.
bool PasteSettingFrom(const Settings& settings, bool& on, std::string& error);

class Session;

// Builds a session of its own on backend for the run.
RunResult RunPenwick(Backend& backend, Settings settings = ReadSettings());
// Runs on a session the caller has built (a test, to look at it afterwards).
RunResult RunPenwick(Session& session);

}  // namespace penwick
