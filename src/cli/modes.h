// The routines of the command-line modes, one file each, as the table of commandline.cpp lists
// them.
#pragma once

#include "cli/commandline.h"

namespace penwick {

int RunHelpMode(int argc, char** argv, const Settings& settings, const CommandIo& io);
int RunVersionMode(int argc, char** argv, const Settings& settings, const CommandIo& io);
// --export-diary and --import-diary (diarytransfer.cpp).
int RunWholeDiaryMode(int argc, char** argv, const Settings& settings, const CommandIo& io);
// --seal and --unseal (sealcommand.cpp).
int RunSealMode(int argc, char** argv, const Settings& settings, const CommandIo& io);
// --change-password (changepassword.cpp).
int RunChangePasswordMode(int argc, char** argv, const Settings& settings, const CommandIo& io);
int RunMergeDriverMode(int argc, char** argv, const Settings& settings, const CommandIo& io);
int RunMergeCopyMode(int argc, char** argv, const Settings& settings, const CommandIo& io);

}  // namespace penwick
