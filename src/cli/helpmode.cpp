#include <cstring>

#include "cli/modes.h"
#include "platform/programend.h"

namespace penwick {

namespace {

// --help and --version take nothing after them: the first argument there is named.
int RefuseExtra(char** argv, const CommandIo& io) {
  std::fprintf(io.err, "penwick: unexpected argument '%s' after %s\n", argv[2], argv[1]);
  std::fputs(UsageText().c_str(), io.err);
  return kExitBadSetting;
}

}  // namespace

int RunHelpMode(int argc, char** argv, const Settings&, const CommandIo& io) {
  if (argc != 2) return RefuseExtra(argv, io);
  WriteOut(io, UsageText());
  return kExitOk;
}

int RunVersionMode(int argc, char** argv, const Settings&, const CommandIo& io) {
  if (argc != 2) return RefuseExtra(argv, io);
  WriteOut(io, std::string("penwick ") + PENWICK_VERSION + "\n");
  return kExitOk;
}

}  // namespace penwick
