// The help call: shows a named help file or the list of help topics, and returns with the
// screen and the cursor as they were.
#pragma once

#include <string>

namespace penwick {

void ShowHelp(int colour, const std::string& title, int named, const std::string& name);

}  // namespace penwick
