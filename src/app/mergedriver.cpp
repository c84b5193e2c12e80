/*
 * Hands the three paths to MergeDiaryFiles in the order given and passes a non-zero status on
 * unchanged, with the message as error text.
 */
#include "app/mergedriver.h"

#include <cstring>

#include "diary/diarymerge.h"
#include "platform/programend.h"

namespace penwick {

bool IsMergeDriverMode(int argc, char** argv) {
  return argc > 1 && std::strcmp(argv[1], "--merge-driver") == 0;
}

CommandResult RunMergeDriverMode(int argc, char** argv) {
  // Three paths after the program name and mode word make 5.
  if (argc != 5) return {kExitBadSetting, "", "Usage: penwick --merge-driver BASE OURS THEIRS\n"};
  const MergeOutcome outcome = MergeDiaryFiles(argv[2], argv[3], argv[4]);
  if (outcome.status != 0) return {outcome.status, "", "penwick: " + outcome.message + "\n"};
  return {kExitOk, "", ""};
}

}  // namespace penwick
