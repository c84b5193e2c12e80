// penwick --merge FILE.cat OTHER.cat: the entries of another copy of a diary (a file-sync
// tool's conflict copy) that FILE.cat holds fewer times, appended to it as one change under its
// lock. OTHER.cat is only read. There is no base, so an entry deleted in one copy comes back.
#pragma once

#include "app/sealcommand.h"

namespace penwick {

// Whether the arguments start this mode (argv[1] is --merge).
bool IsMergeCopyMode(int argc, char** argv);
// The whole run of the mode; status 2 for arguments that do not fit.
CommandResult RunMergeCopyMode(int argc, char** argv);

}  // namespace penwick
