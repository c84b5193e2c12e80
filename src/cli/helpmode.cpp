/*
 * Prints the usage text or the version line and reports success, without looking at the mode's
 * arguments or settings.
 */
#include <cstring>

#include "cli/modes.h"
#include "host/programend.h"

namespace penwick {

int RunHelpMode(const ModeArguments&, const Settings&, const CommandIo& io) {
  WriteOut(io, UsageText());
  return kExitOk;
}

int RunVersionMode(const ModeArguments&, const Settings&, const CommandIo& io) {
  WriteOut(io, std::string("penwick ") + PENWICK_VERSION + "\n");
  return kExitOk;
}

}  // namespace penwick
