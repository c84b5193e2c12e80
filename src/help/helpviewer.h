// The help viewer: the help kit's call (kit/helpcall.h) that a session installs.
#pragma once

#include <string>

namespace penwick {

// Shows the help file named (named != 0) or the list of help topics, in colour (0: 112) with
// title; returns with the screen and the cursor as they were.
void ShowHelp(int colour, const std::string& title, int named, const std::string& name);

}  // namespace penwick
