#include "diary/recordmerge.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diary/parallel.h"
#include "diary/record.h"
#include "diary/sealedformat.h"

namespace penwick {

namespace {

// The first hash bytes spread well already: they are what the table is indexed by.
uint64_t SlotKey(const RecordHash& hash) {
  // Copied out because a byte array need not be aligned for a 64-bit read. The value depends on
  // the machine's byte order, which is harmless as it only picks a slot in memory.
  uint64_t key;
  std::memcpy(&key, hash.data(), sizeof key);
  return key;
}

std::string KindName(DiaryKind kind) { return kind == DiaryKind::Sealed ? "sealed" : "scrambled"; }

}  // namespace

RecordHash HashRecord(std::string_view stored) {
  RecordHash hash;
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(stored.data()),
                     stored.size(), nullptr, 0);
  return hash;
}

DiaryError HashRecords(const char* stored, size_t recordSize, size_t n, RecordHash* hashes) {
  // Done before the work is shared out, so that the helper threads find the library ready. A
  // repeated call returns 1, which is no failure.
  if (sodium_init() < 0) return PENWICK_ERROR(ENOMEM);
  ForEachIndex(
      n, [&](size_t i) { hashes[i] = HashRecord(std::string_view(stored + i * recordSize, recordSize)); });
  return {};
}

std::string ShapeOfDiary(std::string_view head, int64_t length, const SealCost& cost, DiaryShape& shape) {
  // A refused file leaves the shape Empty, just as a file of length 0 does; only the returned text
  // tells them apart.
  shape = DiaryShape();
  if (length == 0) return "";
  const bool sealed = HasSealedMagic(head.data(), head.size());
  if (sealed) {
    switch (ExamineHeader(head.data(), head.size(), cost)) {
      case SealStatus::Ok: break;
      case SealStatus::UnknownVersion: return "is sealed in a format this version cannot read";
      default: return "is not a diary of this program (its sealed header is damaged)";
    }
  } else {
    // A scrambled header starts with its created date: ASCII digits and '/' XORed with the
    // key's ASCII punctuation, never a byte of 128 or more.
    const std::string_view date = head.substr(0, kDateWidth);
    if (std::any_of(date.begin(), date.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      return "is not a diary of this program (it does not start as one)";
  }
  const size_t size = sealed ? kSealedRecordSize : kPlainRecordSize;
  // A scrambled file of 5300 bytes passes as 2 records, one of 5301 is refused.
  if (length % static_cast<int64_t>(size) != 0)
    return "is not a diary of this program (its length is not a whole number of records)";
  shape = {sealed ? DiaryKind::Sealed : DiaryKind::Scrambled, size, length / static_cast<int64_t>(size)};
  return "";
}

std::string WhyNotOneDiary(const DiaryShape& a, std::string_view headerA, const DiaryShape& b,
                           std::string_view headerB, std::string_view nameA, std::string_view nameB) {
  // An empty diary goes with either kind. Keying is compared only when both are sealed;
  // differences past that part of the header are left to PickHeader.
  if (a.kind == DiaryKind::Empty || b.kind == DiaryKind::Empty || a.kind == b.kind) {
    if (a.kind != DiaryKind::Sealed || b.kind != DiaryKind::Sealed) return "";
    if (headerA.substr(0, kSealedKeyingSize) == headerB.substr(0, kSealedKeyingSize)) return "";
    return std::string(nameA) + " and " + std::string(nameB) +
           " are sealed under different passwords (their salt, limits or diary id differ)";
  }
  return std::string(nameA) + " is " + KindName(a.kind) + " and " + std::string(nameB) + " is " +
         KindName(b.kind);
}

HeaderPick PickHeader(const std::string_view* base, std::string_view ours, std::string_view theirs) {
  // Equal headers are settled before the base is looked at, so they also pass without one; below
  // the null check the base may be dereferenced.
  if (ours == theirs) return HeaderPick::Ours;
  if (base == nullptr) return HeaderPick::Conflict;
  if (ours == *base) return HeaderPick::Theirs;
  if (theirs == *base) return HeaderPick::Ours;
  return HeaderPick::Conflict;
}

void RecordMerge::Grow() {
  // Sizes run 1024, 2048, 4096 and so on: they must stay powers of two for the mask to work. Every
  // index is placed anew because its slot depends on the mask.
  std::vector<uint32_t> slots(std::max<size_t>(1024, 2 * slots_.size()), 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t index = 0; index < hashes_.size(); ++index) {
    size_t at = SlotKey(hashes_[index]) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = index + 1;
  }
  slots_.swap(slots);
}

uint32_t RecordMerge::Intern(const RecordHash& hash) {
  // At most half full, so that a probe ends soon.
  if (2 * (hashes_.size() + 1) > slots_.size()) Grow();
  // Taken after a possible Grow, which changes the mask. The 513th distinct record is the first to
  // outgrow 1024 slots.
  const size_t mask = slots_.size() - 1;
  size_t at = SlotKey(hash) & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask)
    if (hashes_[slots_[at] - 1] == hash) return slots_[at] - 1;
  hashes_.push_back(hash);
  counts_.emplace_back();
  slots_[at] = static_cast<uint32_t>(hashes_.size());
  return static_cast<uint32_t>(hashes_.size() - 1);
}

void RecordMerge::CountBase(const RecordHash& hash) { ++counts_[Intern(hash)].base; }

void RecordMerge::AddOurs(const RecordHash& hash) {
  const uint32_t index = Intern(hash);
  ++counts_[index].ours;
  ours_.push_back(index);
}

void RecordMerge::AddTheirs(const RecordHash& hash) {
  const uint32_t index = Intern(hash);
  ++counts_[index].theirs;
  theirs_.push_back(index);
}

void RecordMerge::AddAligned() {
  ours_.push_back(kAligned);
  theirs_.push_back(kAligned);
}

void RecordMerge::FoldAligned(size_t oursIndex, size_t theirsIndex, const RecordHash& hash) {
  const uint32_t index = Intern(hash);
  Counts& c = counts_[index];
  ++c.base;
  ++c.ours;
  ++c.theirs;
  ours_[oursIndex] = index;
  theirs_[theirsIndex] = index;
}

void RecordMerge::Plan() {
  // Counts down, per record, the copies of one side still to take.
  std::vector<uint32_t> left(counts_.size());
  for (size_t i = 0; i < counts_.size(); ++i) {
    const Counts& c = counts_[i];
    // min(b, o, t) + max(0, o - b) of the merge's copies come from ours, the first of them.
    left[i] =
        threeWay_ ? std::min({c.base, c.ours, c.theirs}) + (c.ours > c.base ? c.ours - c.base : 0) : c.ours;
  }
  keepOurs_.assign(ours_.size(), false);
  oursKept_ = 0;
  for (size_t i = 0; i < ours_.size(); ++i) {
    // An aligned triple of its own: min(1, 1, 1) copies, that is ours' one.
    if (ours_[i] == kAligned) {
      keepOurs_[i] = true;
      ++oursKept_;
      continue;
    }
    if (left[ours_[i]] == 0) continue;
    --left[ours_[i]];
    keepOurs_[i] = true;
    ++oursKept_;
  }
  // Theirs adds its copies beyond the base's count (beyond ours' without a base): its last ones.
  for (size_t i = 0; i < counts_.size(); ++i) left[i] = threeWay_ ? counts_[i].base : counts_[i].ours;
  addTheirs_.assign(theirs_.size(), false);
  theirsAdded_ = 0;
  for (size_t i = 0; i < theirs_.size(); ++i) {
    if (theirs_[i] == kAligned) continue;  // no more copies than the base's one
    if (left[theirs_[i]] > 0) {
      --left[theirs_[i]];
      continue;
    }
    addTheirs_[i] = true;
    ++theirsAdded_;
  }
  std::vector<uint32_t>().swap(ours_);
  std::vector<uint32_t>().swap(theirs_);
}

}  // namespace penwick
