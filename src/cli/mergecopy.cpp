// --merge FILE.cat OTHER.cat: the entries of another copy of a diary (a file-sync tool's
// conflict copy) that FILE.cat holds fewer times, appended to it as one change under its lock.
// OTHER.cat is only read. There is no common version, so an entry deleted in one copy comes
// back.
#include <cstdio>
#include <string>

#include "cli/modes.h"
#include "diary/diarymerge.h"
#include "diary/sealing.h"
#include "host/programend.h"

namespace penwick {

int RunMergeCopyMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  const std::string file = arguments.values[0], other = arguments.values[1];
  const MergeOutcome outcome = AddMissingEntries(file, other, SealCostOf(settings));
  if (outcome.status != 0) {
    std::fprintf(io.err, "penwick: %s\n", outcome.message.c_str());
    return outcome.status;
  }
  if (outcome.added == 0) {
    WriteOut(io, "penwick: no entries of " + other + " to add\n");
  } else {
    const char* entries = outcome.added == 1 ? " entry of " : " entries of ";
    WriteOut(io, "penwick: " + std::to_string(outcome.added) + entries + other + " added to " + file + "\n");
  }
  return kExitOk;
}

}  // namespace penwick
