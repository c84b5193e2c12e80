// The installation's settings: the environment read once, at start, into one record. The
// session holds it, and the layers that need a setting read it from there; nothing else reads
// the environment (the terminal library's own reads of TERM and the like aside).
#pragma once

#include <optional>
#include <string>

#include "host/current.h"

namespace penwick {

// Each setting as the environment gave it; nothing when the variable is not set.
struct Settings {
  std::optional<std::string> key;         // PENWICK_KEY: the scrambling key
  std::optional<std::string> help;        // HELP: the directory of the help files
  std::optional<std::string> printer;     // PENWICK_PRINTER: where printing goes
  std::optional<std::string> home;        // HOME: where an unsaved entry goes when its diary's folder fails
  std::optional<std::string> term;        // TERM: the terminal's type
  std::optional<std::string> stateHome;   // XDG_STATE_HOME: where the program keeps state of its own
  std::optional<std::string> mouse;       // PENWICK_MOUSE
  std::optional<std::string> paste;       // PENWICK_PASTE
  std::optional<std::string> colours;     // PENWICK_COLOURS
  std::optional<std::string> colourTerm;  // COLORTERM: whether the terminal takes direct colour
  std::optional<std::string> screen;      // STY: set inside GNU screen
  std::optional<std::string> tmux;        // TMUX: set inside tmux
  // GIT_SSH_COMMAND and GIT_SSH: how the user has git reach a host by ssh, which --sync keeps.
  std::optional<std::string> gitSshCommand, gitSsh;

  // Never read from the environment, so that no user can weaken what sealed headers are
  // accepted with: a test sets it, and diaries are then sealed with the smallest key-derivation
  // limits and only those are accepted (no key takes half a second).
  bool smallSealLimits = false;
};

// The one place that reads the environment.
Settings ReadSettings();

// The value, or "" when it is not set: for the settings where empty and unset mean the same.
inline const std::string& ValueOr(const std::optional<std::string>& setting) {
  static const std::string kNone;
  return setting ? *setting : kNone;
}

// While a scope lives, its settings are the ones CurrentSettings() answers; the session
// installs its own, and main() one for the command-line modes and the terminal. With none (a
// tool or a test that builds no session), the settings read once when first asked for.
using SettingsScope = CurrentScope<const Settings>;
const Settings& CurrentSettings();

}  // namespace penwick
