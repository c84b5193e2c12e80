// The whole-diary modes of the command line: --export-diary writes every entry to standard
// output in one of the interchange formats, --import-diary appends the entries of standard
// input. Both ask for the diary's password as --seal does and hold the diary's lock.
#pragma once

#include <cstdio>
#include <string>

#include "cli/commanddiary.h"
#include "cli/commandline.h"
#include "cli/exportfilter.h"
#include "cli/passwordprompt.h"
#include "formats/diarywriters.h"
#include "host/settings.h"

namespace penwick {

struct TransferRequest {
  bool import = false;
  std::string diary;  // the file's path as given
  DiaryFormat format = DiaryFormat::Jrnl;
  PasswordSource password;
  CivilDate today;  // of the two-digit-year rule and the filters' words
  ExportFilter filter;
};

// The request that a whole-diary mode's parsed arguments make on day today. False with a
// one-line message when the format cannot go that way, a filter's value is bad, or the import
// would read its password from its input.
bool TransferRequestOf(const ModeArguments& arguments, TransferRequest& request, std::string& error,
                       const CivilDate& today = LocalToday());

// The command line read by the modes' parser, as one of these modes' request.
bool ParseTransferArguments(int argc, char** argv, TransferRequest& request, std::string& error,
                            const CivilDate& today = LocalToday());

// Runs the request: the export goes to descriptor out, the import comes from descriptor in,
// messages go to err. The exit status: 0; 1 when the diary is in use, the password is wrong or
// a file cannot be read or written; 2 for bad input; 3 when a record was damaged.
int RunDiaryTransfer(const TransferRequest& request, const Settings& settings, int in, int out,
                     std::FILE* err);

}  // namespace penwick
