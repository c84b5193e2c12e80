// Merging diary files record by record (diary/recordmerge.h), for the two ways a diary comes
// back from another machine: a three-way merge of git's three versions into ours, and the
// entries of a file-sync tool's conflict copy added to the diary. Neither decodes a record, so
// neither needs a password or the scrambling key. Each file is read in blocks of records: the
// base once, the others once to hash their records and once more to copy the ones that go in.
// Every file is outside input: its kind and length are checked before any record is used.
#pragma once

#include <cstdint>
#include <string>

#include "diary/sealedformat.h"

namespace penwick {

// The merge driver's scratch file, beside the file it replaces.
inline constexpr char kMergeScratchPrefix[] = ".penwick-merge-";

struct MergeOutcome {
  int status = 0;       // 0 done; 1 not merged, and no file changed
  std::string message;  // one line when status is 1, without the program's name
  int64_t added = 0;    // entries added to the diary
};

// The three-way merge of git's base, ours and theirs (an empty base: the diary was added on
// both sides), written over ours in one step with its mode, owner and group kept, through a
// scratch file beside it. The header comes from the side that changed it; both changed it
// differently is status 1. Also 1 for a file that is not a diary, files of different kinds,
// and sealed files under different keys. A sealed header is accepted as cost accepts it.
MergeOutcome MergeDiaryFiles(const std::string& base, const std::string& ours, const std::string& theirs,
                             const SealCost& cost);

// Appends to the diary at path each entry record of other that the diary holds fewer times, in
// other's order, under the diary's lock and as one change (diary/append.h); other is only
// read. The diary keeps its own header. Status 1, nothing written, when the two cannot lie in
// one file.
MergeOutcome AddMissingEntries(const std::string& path, const std::string& other, const SealCost& cost);

}  // namespace penwick
