// The command-line modes that seal a diary (its records encrypted under its password) and
// unseal it again, in place and in one step each.
#pragma once

#include <string>

#include "cli/passwordprompt.h"
#include "diary/sealedformat.h"
#include "host/settings.h"

namespace penwick {

enum class SealMode { Seal, Unseal };

struct CommandResult {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// --seal or --unseal of the diary file at path, with the scrambling key of the installation;
// sealed headers are made and opened at cost.
CommandResult SealDiaryCommand(SealMode mode, const std::string& path, const PasswordSource& source,
                               const std::string& scramblingKey, const SealCost& cost);

// --change-password of the diary file at path (changepassword.cpp): the old password and the
// new one twice from source.
CommandResult ChangePasswordCommand(const std::string& path, const PasswordSource& source,
                                    const std::string& scramblingKey, const SealCost& cost);

}  // namespace penwick
