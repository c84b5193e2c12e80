#include "diary/mergewalk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace penwick {

namespace {

// Records of each file in memory at once (about 1.4 MB of a scrambled diary), and how far ahead
// of its place the walk looks for the three files to meet again.
constexpr size_t kBuffered = 512;
constexpr size_t kAhead = 128;

// One file's records from the walk's place on, read in large blocks, each with its fingerprint
// once it is asked for.
class Window {
 public:
  Window(const WalkedFile& file, size_t size)
      : file_(file),
        size_(size),
        capacity_(std::min(kBuffered, file.entries)),
        bytes_(capacity_ * size),
        prints_(capacity_),
        known_(capacity_) {}

  size_t Entries() const { return file_.entries; }

  // Holds records from .. from + n - 1 (those the file has); from never goes back. 0 or errno.
  int Hold(size_t from, size_t n) {
    const size_t end = std::min(from + n, file_.entries);
    if (end <= start_ + held_) return 0;
    // What is held from `from` on moves to the front; the rest of the room is read anew.
    const size_t keep = start_ + held_ > from ? start_ + held_ - from : 0;
    if (keep > 0 && from > start_) {
      std::memmove(bytes_.data(), bytes_.data() + (from - start_) * size_, keep * size_);
      std::copy_n(prints_.begin() + static_cast<std::ptrdiff_t>(from - start_), keep, prints_.begin());
      std::copy_n(known_.begin() + static_cast<std::ptrdiff_t>(from - start_), keep, known_.begin());
    }
    start_ = from;
    held_ = keep;
    const size_t more = std::min(capacity_ - held_, file_.entries - (start_ + held_));
    if (int err = file_.read(start_ + held_, more, bytes_.data() + held_ * size_)) return err;
    std::fill_n(known_.begin() + static_cast<std::ptrdiff_t>(held_), more, 0);
    held_ += more;
    return 0;
  }

  // Record i, held.
  const char* At(size_t i) const { return bytes_.data() + (i - start_) * size_; }
  uint64_t Print(size_t i) {
    const size_t k = i - start_;
    if (!known_[k]) {
      prints_[k] = RecordFingerprint(At(i), size_);
      known_[k] = 1;
    }
    return prints_[k];
  }

 private:
  const WalkedFile& file_;
  const size_t size_, capacity_;
  std::vector<char> bytes_;
  std::vector<uint64_t> prints_;
  std::vector<unsigned char> known_;
  size_t start_ = 0, held_ = 0;
};

// An aligned triple: its fingerprint, and ours' and theirs' record (the base's is not needed).
struct Aligned {
  uint64_t print;
  uint32_t ours, theirs;
};

class Walk {
 public:
  Walk(const WalkedFile& base, const WalkedFile& ours, const WalkedFile& theirs, size_t size,
       RecordMerge& merge)
      : files_{&base, &ours, &theirs},
        windows_{{base, size}, {ours, size}, {theirs, size}},
        size_(size),
        merge_(merge) {}

  int Run() {
    while (at_[0] < windows_[0].Entries() && at_[1] < windows_[1].Entries() &&
           at_[2] < windows_[2].Entries()) {
      for (int f = 0; f < 3; ++f)
        if (int err = windows_[f].Hold(at_[f], kAhead)) return err;
      const char* base = windows_[0].At(at_[0]);
      if (std::memcmp(base, windows_[1].At(at_[1]), size_) == 0 &&
          std::memcmp(base, windows_[2].At(at_[2]), size_) == 0) {
        aligned_.push_back(
            {windows_[0].Print(at_[0]), static_cast<uint32_t>(at_[1]), static_cast<uint32_t>(at_[2])});
        merge_.AddAligned();
        for (size_t& at : at_) ++at;
        continue;
      }
      // The files part here. What lies before the place where they meet again is hashed; where
      // they do not meet within reach, half of that reach of each is.
      size_t meet[3];
      const bool met = Meet(meet);
      for (int f = 0; f < 3; ++f) {
        const size_t to = met ? meet[f] : std::min(at_[f] + kAhead / 2, windows_[f].Entries());
        if (int err = Hash(f, to)) return err;
      }
    }
    // What one file holds beyond the end of another.
    for (int f = 0; f < 3; ++f)
      while (at_[f] < windows_[f].Entries()) {
        if (int err = windows_[f].Hold(at_[f], kAhead)) return err;
        if (int err = Hash(f, std::min(at_[f] + kAhead, windows_[f].Entries()))) return err;
      }
    return FoldAligned();
  }

 private:
  // The nearest record of the base, within reach, that ours and theirs hold within reach too,
  // byte for byte: the first place of each of the three. Never the places the walk is at, whose
  // bytes differ.
  bool Meet(size_t meet[3]) {
    std::unordered_map<uint64_t, size_t> first[2];
    for (int side = 0; side < 2; ++side) {
      Window& window = windows_[side + 1];
      const size_t from = at_[side + 1], end = std::min(from + kAhead, window.Entries());
      for (size_t i = from; i < end; ++i) first[side].emplace(window.Print(i), i);
    }
    const size_t end = std::min(at_[0] + kAhead, windows_[0].Entries());
    for (size_t i = at_[0]; i < end; ++i) {
      const uint64_t print = windows_[0].Print(i);
      auto o = first[0].find(print), t = first[1].find(print);
      if (o == first[0].end() || t == first[1].end()) continue;
      const char* base = windows_[0].At(i);
      if (std::memcmp(base, windows_[1].At(o->second), size_) != 0 ||
          std::memcmp(base, windows_[2].At(t->second), size_) != 0)
        continue;
      meet[0] = i;
      meet[1] = o->second;
      meet[2] = t->second;
      return true;
    }
    return false;
  }

  // Hashes file f's records from the walk's place up to to (held), in order, for the merge.
  int Hash(int f, size_t to) {
    const size_t n = to - at_[f];
    if (n == 0) return 0;
    hashes_.resize(n);
    if (DiaryError e = HashRecords(windows_[f].At(at_[f]), size_, n, hashes_.data())) return e.err;
    for (size_t k = 0; k < n; ++k) {
      hashedPrints_.push_back(windows_[f].Print(at_[f] + k));
      if (f == 0) merge_.CountBase(hashes_[k]);
      if (f == 1) merge_.AddOurs(hashes_[k]);
      if (f == 2) merge_.AddTheirs(hashes_[k]);
    }
    at_[f] = to;
    return 0;
  }

  // An aligned triple whose record was also hashed somewhere counts with that record: those
  // whose fingerprint a hashed record has are hashed too (read again from ours).
  int FoldAligned() {
    std::sort(hashedPrints_.begin(), hashedPrints_.end());
    std::vector<char> record(size_);
    for (const Aligned& a : aligned_) {
      if (!std::binary_search(hashedPrints_.begin(), hashedPrints_.end(), a.print)) continue;
      if (int err = files_[1]->read(a.ours, 1, record.data())) return err;
      merge_.FoldAligned(a.ours, a.theirs, HashRecord(std::string_view(record.data(), size_)));
    }
    return 0;
  }

  const WalkedFile* files_[3];
  Window windows_[3];
  const size_t size_;
  RecordMerge& merge_;
  size_t at_[3] = {0, 0, 0};
  std::vector<Aligned> aligned_;
  std::vector<uint64_t> hashedPrints_;
  std::vector<RecordHash> hashes_;
};

}  // namespace

uint64_t RecordFingerprint(const char* stored, size_t size) {
  // Four independent lanes of multiply and shift over 8-byte words, so that the processor
  // overlaps them; then the rest, and the lanes folded into one.
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
  uint64_t lanes[4] = {size, 0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL};
  size_t i = 0;
  for (; i + 32 <= size; i += 32)
    for (size_t l = 0; l < 4; ++l) {
      uint64_t word;
      std::memcpy(&word, stored + i + 8 * l, 8);
      lanes[l] = (lanes[l] ^ word) * kOdd;
      lanes[l] ^= lanes[l] >> 29;
    }
  for (size_t l = 0; i < size; i += 8, l = (l + 1) % 4) {
    uint64_t word = 0;
    std::memcpy(&word, stored + i, std::min<size_t>(8, size - i));
    lanes[l] = (lanes[l] ^ word) * kOdd;
    lanes[l] ^= lanes[l] >> 29;
  }
  uint64_t h = lanes[0];
  for (size_t l = 1; l < 4; ++l) {
    h = (h ^ lanes[l]) * kOdd;
    h ^= h >> 32;
  }
  return h;
}

int WalkThreeWay(const WalkedFile& base, const WalkedFile& ours, const WalkedFile& theirs, size_t recordSize,
                 RecordMerge& merge) {
  return Walk(base, ours, theirs, recordSize, merge).Run();
}

}  // namespace penwick
