// The command-line modes that seal a diary (its records encrypted under its password) and
// unseal it again, in place and in one step each.
#pragma once

#include <string>

#include "cli/passwordprompt.h"
#include "platform/settings.h"

namespace penwick {

enum class SealMode { Seal, Unseal };

struct CommandResult {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// --seal or --unseal of the diary file at path, with the scrambling key of the installation.
CommandResult SealDiaryCommand(SealMode mode, const std::string& path, const PasswordSource& source,
                               const std::string& scramblingKey);

// --change-password of the diary file at path (changepassword.cpp): the old password and the
// new one twice from source.
CommandResult ChangePasswordCommand(const std::string& path, const PasswordSource& source,
                                    const std::string& scramblingKey);

// Whether the arguments name --seal or --unseal.
bool IsSealingMode(int argc, char** argv);

// The command line of a sealing mode: "--seal FILE" or "--unseal FILE", with "--password-fd N"
// before or after. False when the arguments name no sealing mode (they are then not looked at
// further); otherwise the result is the whole run, status 2 for arguments that do not fit.
bool RunSealingMode(int argc, char** argv, const Settings& settings, CommandResult& result);

}  // namespace penwick
