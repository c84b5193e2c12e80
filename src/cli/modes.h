// The routines of the command-line modes, one file each, as the table of commandline.cpp lists
// them.
#pragma once

#include "cli/commandline.h"

namespace penwick {

int RunHelpMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
int RunVersionMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
// --export-diary and --import-diary (diarytransfer.cpp).
int RunWholeDiaryMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
// --seal and --unseal (sealcommand.cpp).
int RunSealMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
// --change-password (changepassword.cpp).
int RunChangePasswordMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
// --merge-driver and --merge (mergedriver.cpp, mergecopy.cpp).
int RunMergeDriverMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
int RunMergeCopyMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
// --sync (sync.cpp).
int RunSyncMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
// --add (addentry.cpp) and --info (diaryfigures.cpp).
int RunAddMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);
int RunInfoMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);

}  // namespace penwick
