// Merging copies of one diary record by record, with no password and no key: a record is a
// unit, and two records hold the same entry exactly when their stored bytes are equal. Records
// are known by a 32-byte BLAKE2b hash of those bytes, so a merge holds hashes and counts,
// never records. Pure work on bytes in memory; reading and writing the files is diarymerge.h's.
//
// Three-way (a base and two sides): a record with b, o and t copies in base, ours and theirs
// gets min(b, o, t) + max(0, o - b) + max(0, t - b) copies, so nothing either side wrote is
// lost and what both removed stays removed. Ours' copies come first in ours' order, the surplus
// dropped from the last; then theirs' added copies (its last t - b) in theirs' order.
// Two-way (no base, a sync tool's conflict copy): ours is kept whole, and each record gets
// theirs' copies beyond the number ours holds, in theirs' order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diary/diaryerror.h"
#include "diary/sealedformat.h"

namespace penwick {

inline constexpr size_t kRecordHashSize = 32;
using RecordHash = std::array<unsigned char, kRecordHashSize>;

RecordHash HashRecord(std::string_view stored);
// Hashes of n records of recordSize bytes each, lying one after the other from stored; a big
// block is shared out over a few threads. Fails (ENOMEM) only when the library cannot start.
DiaryError HashRecords(const char* stored, size_t recordSize, size_t n, RecordHash* hashes);

enum class DiaryKind { Empty, Scrambled, Sealed };

struct DiaryShape {
  DiaryKind kind = DiaryKind::Empty;
  size_t recordSize = 0;
  int64_t records = 0;  // the header included
};

// Tells a diary's kind from its first bytes (its first record, or the whole file when shorter)
// and its length. A scrambled diary's first bytes are its created date, ASCII XORed with ASCII;
// a sealed one starts with the sealed magic, and its header asks for no more than cost accepts.
// Empty when it may be merged; otherwise why not, as the end of a sentence naming the file ("is
// not a diary ...").
std::string ShapeOfDiary(std::string_view head, int64_t length, const SealCost& cost, DiaryShape& shape);

// Whether the records of two diaries can lie in one file: the same kind, and for sealed ones
// the same key, which they have exactly when the header agrees from the magic to the password
// check (version, limits, salt, id). Empty when they can; otherwise why not, as a sentence
// about the two named a and b.
std::string WhyNotOneDiary(const DiaryShape& a, std::string_view headerA, const DiaryShape& b,
                           std::string_view headerB, std::string_view nameA, std::string_view nameB);

// The merged header: the side that changed it; the same change on both sides is no conflict.
// Without a base (a diary added on both sides) the two must be equal.
enum class HeaderPick { Ours, Theirs, Conflict };
HeaderPick PickHeader(const std::string_view* base, std::string_view ours, std::string_view theirs);

class RecordMerge {
 public:
  explicit RecordMerge(bool threeWay) : threeWay_(threeWay) {}

  // Every entry record of each file, in file order (the base's order does not matter).
  void CountBase(const RecordHash& hash);
  void AddOurs(const RecordHash& hash);
  void AddTheirs(const RecordHash& hash);
  // Three-way: the next record of ours and the next of theirs, which are byte for byte a record
  // of the base as well, known so without a hash. Such a triple of a record that no other record
  // of the three files holds is kept and adds nothing, as its counts (1, 1, 1 more) say; one that
  // another record holds must be folded into that record's counts before Plan.
  void AddAligned();
  // Folds the aligned triple of ours' record at oursIndex and theirs' at theirsIndex into the
  // counts of its record, which hash names.
  void FoldAligned(size_t oursIndex, size_t theirsIndex, const RecordHash& hash);

  // Once every record is in: which of ours stay, and which of theirs are added, by their
  // position among the side's entries (from 0).
  void Plan();
  bool KeepsOurs(size_t i) const { return keepOurs_[i]; }
  bool AddsTheirs(size_t i) const { return addTheirs_[i]; }
  size_t OursCount() const { return keepOurs_.size(); }
  size_t TheirsCount() const { return addTheirs_.size(); }
  size_t OursKept() const { return oursKept_; }
  size_t TheirsAdded() const { return theirsAdded_; }

 private:
  struct Counts {
    uint32_t base = 0, ours = 0, theirs = 0;
  };
  // The index of an aligned triple not folded into any record's counts.
  static constexpr uint32_t kAligned = UINT32_MAX;
  uint32_t Intern(const RecordHash& hash);
  void Grow();

  bool threeWay_;
  std::vector<RecordHash> hashes_;       // the distinct records seen
  std::vector<Counts> counts_;           // theirs, by the same index
  std::vector<uint32_t> slots_;          // open addressing on the hashes: index + 1, 0 when free
  std::vector<uint32_t> ours_, theirs_;  // each side's records as indices, until Plan
  std::vector<bool> keepOurs_, addTheirs_;
  size_t oursKept_ = 0, theirsAdded_ = 0;
};

}  // namespace penwick
