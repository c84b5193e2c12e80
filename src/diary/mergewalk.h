// The three-way merge's reading of git's three versions (diary/recordmerge.h): one walk through
// the three files side by side, comparing bytes. Copies of a diary share most of their records,
// in the same order, each side's changes (records written over, deleted, added at the end)
// between long runs that match the base: a record that stands byte for byte the same in all
// three at the places the walk has reached is known without a hash, and only the rest is hashed.
// Where the three part, the walk finds the nearest record the three hold again a little way
// ahead; it never decides what the merge keeps, so the merged bytes are those of hashing every
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "diary/recordmerge.h"

namespace penwick {

// One file's entry records: how many, and a reader of n of them from entry first (from 0) into
// out, n * recordSize bytes; it answers 0 or the errno of the read (a file cut short: EIO).
struct WalkedFile {
  size_t entries = 0;
  std::function<int(size_t first, size_t n, char* out)> read;
};

// Gives every entry record of base, ours and theirs to merge (a three-way one), in file order,
// ready for Plan. 0, or the errno of a read or of the hashing.
int WalkThreeWay(const WalkedFile& base, const WalkedFile& ours, const WalkedFile& theirs, size_t recordSize,
                 RecordMerge& merge);

// A quick 64-bit fingerprint of a record's bytes: equal records give equal fingerprints; unequal
// ones rarely do, and are then told apart by their bytes or their hash.
uint64_t RecordFingerprint(const char* stored, size_t size);

}  // namespace penwick
