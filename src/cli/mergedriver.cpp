// --merge-driver BASE OURS THEIRS: git's merge driver for diaries. Git runs it as
// "--merge-driver %O %A %B" from the work tree's top, with three scratch files whose names say
// nothing of the diary; the merge replaces OURS (%A). Status 0: merged, nothing printed. Status
// 1: not merged, OURS as it was, one line on standard error; git then reports a conflict.
#include <cstdio>

#include "cli/modes.h"
#include "diary/diarymerge.h"
#include "diary/sealing.h"
#include "host/programend.h"

namespace penwick {

int RunMergeDriverMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  const std::vector<std::string>& files = arguments.values;
  const MergeOutcome outcome = MergeDiaryFiles(files[0], files[1], files[2], SealCostOf(settings));
  if (outcome.status != 0) std::fprintf(io.err, "penwick: %s\n", outcome.message.c_str());
  return outcome.status;
}

}  // namespace penwick
