// The help call: shows a named help file or the list of help topics, and returns with the
// screen and the cursor as they were. The help kit lies above the controls that ask for it, so
// the run's owner installs it (the session installs the help viewer), as it installs the
// backend; with none installed, asking for help does nothing.
#pragma once

#include <string>

namespace penwick {

using HelpCall = void (*)(int colour, const std::string& title, int named, const std::string& name);

// Installs the help call of the current window stack's run; nullptr removes it.
void InstallHelpCall(HelpCall call);
HelpCall InstalledHelpCall();
// Shows help through the installed call.
void CallHelp(int colour, const std::string& title, int named, const std::string& name);

}  // namespace penwick
