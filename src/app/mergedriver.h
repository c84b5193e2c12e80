// penwick --merge-driver BASE OURS THEIRS: git's merge driver for diaries. Git runs it as
// "--merge-driver %O %A %B" from the work tree's top, with three scratch files; the merged diary
// replaces OURS (%A). Status 0: merged, nothing printed. Status 1: not merged, OURS as it was,
// one line on standard error; git then reports a conflict.
#pragma once

#include "app/sealcommand.h"

namespace penwick {

// Whether the arguments start this mode (argv[1] is --merge-driver).
bool IsMergeDriverMode(int argc, char** argv);
// The whole run of the mode; status 2 for arguments that do not fit.
CommandResult RunMergeDriverMode(int argc, char** argv);

}  // namespace penwick
