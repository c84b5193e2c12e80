// --merge-driver BASE OURS THEIRS: git's merge driver for diaries. Git runs it as
// "--merge-driver %O %A %B" from the work tree's top, with three scratch files whose names say
// nothing of the diary; the merge replaces OURS (%A). Status 0: merged, nothing printed. Status
// 1: not merged, OURS as it was, one line on standard error; git then reports a conflict.
#include <cstdio>

#include "cli/modes.h"
#include "diary/diarymerge.h"
#include "platform/programend.h"

namespace penwick {

int RunMergeDriverMode(int argc, char** argv, const Settings&, const CommandIo& io) {
  if (argc != 5) {
    std::fprintf(io.err, "penwick: --merge-driver takes BASE OURS THEIRS\n");
    std::fputs(UsageText().c_str(), io.err);
    return kExitBadSetting;
  }
  const MergeOutcome outcome = MergeDiaryFiles(argv[2], argv[3], argv[4]);
  if (outcome.status != 0) std::fprintf(io.err, "penwick: %s\n", outcome.message.c_str());
  return outcome.status;
}

}  // namespace penwick
