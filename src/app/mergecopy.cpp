/*
 * Turns the outcome of AddMissingEntries into an exit status and text, both returned to the caller
 * rather than printed here.
 */
#include "app/mergecopy.h"

#include <cstring>
#include <string>

#include "diary/diarymerge.h"
#include "platform/programend.h"

namespace penwick {

bool IsMergeCopyMode(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "--merge") == 0; }

CommandResult RunMergeCopyMode(int argc, char** argv) {
  // The program name and the mode word count too, so two file names make argc 4.
  if (argc != 4) return {kExitBadSetting, "", "Usage: penwick --merge FILE.cat OTHER.cat\n"};
  const std::string file = argv[2], other = argv[3];
  const MergeOutcome outcome = AddMissingEntries(file, other);
  if (outcome.status != 0) return {outcome.status, "", "penwick: " + outcome.message + "\n"};
  if (outcome.added == 0) return {kExitOk, "penwick: no entries of " + other + " to add\n", ""};
  // One added entry gives "1 entry of", two give "2 entries of".
  const std::string entries = outcome.added == 1 ? " entry of " : " entries of ";
  return {kExitOk, "penwick: " + std::to_string(outcome.added) + entries + other + " added to " + file + "\n",
          ""};
}

}  // namespace penwick
