/*
 * Copies environment variables into one Settings record, and answers the settings in force: an
 * installed scope's, else a record read once.
 */
#include "host/settings.h"

#include <cstdlib>

namespace penwick {

namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  // Unset gives nothing, while a variable set to empty gives an empty string, so callers can tell
  // the two apart.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

Settings ReadSettings() {
  Settings settings;
  settings.key = Variable("PENWICK_KEY");
  settings.help = Variable("HELP");
  settings.printer = Variable("PENWICK_PRINTER");
  settings.home = Variable("HOME");
  settings.term = Variable("TERM");
  settings.stateHome = Variable("XDG_STATE_HOME");
  settings.mouse = Variable("PENWICK_MOUSE");
  settings.paste = Variable("PENWICK_PASTE");
  settings.colours = Variable("PENWICK_COLOURS");
  settings.colourTerm = Variable("COLORTERM");
  settings.screen = Variable("STY");
  settings.tmux = Variable("TMUX");
  settings.gitSshCommand = Variable("GIT_SSH_COMMAND");
  settings.gitSsh = Variable("GIT_SSH");
  return settings;
}

const Settings& CurrentSettings() {
  if (SettingsScope::Installed()) return SettingsScope::Get("settings");
  // Filled at the first call that finds no scope installed; later changes to the environment do
  // not reach it.
  static const Settings fromStart = ReadSettings();
  return fromStart;
}

}  // namespace penwick
