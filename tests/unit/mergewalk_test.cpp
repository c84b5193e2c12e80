#include "diary/mergewalk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace penwick {
namespace {

constexpr size_t kSize = 32;  // small records: the walk takes any size
using Records = std::vector<std::string>;

std::string Record(const std::string& text) {
  std::string record = text;
  record.resize(kSize, ' ');
  return record;
}

WalkedFile InMemory(const std::string& bytes) {
  return {bytes.size() / kSize, [&bytes](size_t first, size_t n, char* out) {
            std::memcpy(out, bytes.data() + first * kSize, n * kSize);
            return 0;
          }};
}

std::string Joined(const Records& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return bytes;
}

// What the merge plans for each record of ours and theirs, as a string of 0 and 1.
std::string PlanOf(RecordMerge& merge) {
  merge.Plan();
  std::string plan;
  for (size_t i = 0; i < merge.OursCount(); ++i) plan += merge.KeepsOurs(i) ? '1' : '0';
  plan += '|';
  for (size_t i = 0; i < merge.TheirsCount(); ++i) plan += merge.AddsTheirs(i) ? '1' : '0';
  return plan;
}

// Every record hashed: the plan the walk must give.
std::string HashedPlan(const Records& b, const Records& o, const Records& t) {
  RecordMerge merge(true);
  for (const std::string& r : b) merge.CountBase(HashRecord(r));
  for (const std::string& r : o) merge.AddOurs(HashRecord(r));
  for (const std::string& r : t) merge.AddTheirs(HashRecord(r));
  return PlanOf(merge);
}

std::string WalkedPlan(const Records& b, const Records& o, const Records& t) {
  const std::string bb = Joined(b), ob = Joined(o), tb = Joined(t);
  RecordMerge merge(true);
  EXPECT_EQ(WalkThreeWay(InMemory(bb), InMemory(ob), InMemory(tb), kSize, merge), 0);
  return PlanOf(merge);
}

// Diaries longer than the walk holds at once, with records that recur (so that a record the walk
// finds in place in all three is also one that a change wrote elsewhere), changed on each side
// by records written over, single deletions and insertions, runs of them longer than the walk
// looks ahead, and additions at the end: the walk plans exactly what hashing every record plans.
TEST(MergeWalk, PlansWhatHashingEveryRecordPlans) {
  const unsigned seed = std::getenv("PW_MERGE_SEED") ? std::atoi(std::getenv("PW_MERGE_SEED")) : 20270105;
  SCOPED_TRACE("PW_MERGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int fresh = 0;
  auto text = [&] {
    return Record(below(4) == 0 ? "often " + std::to_string(below(8)) : "new " + std::to_string(++fresh));
  };
  auto change = [&](Records side) {
    for (size_t ops = below(12); ops > 0; --ops) {
      const size_t what = below(6), at = below(side.size() + 1), run = below(3) == 0 ? 1 + below(300) : 1;
      if (what == 0 || side.empty()) {
        side.push_back(text());
      } else if (what == 1) {
        side.erase(side.begin() + static_cast<long>(std::min(at, side.size() - 1)),
                   side.begin() + static_cast<long>(std::min(at + run, side.size())));
      } else if (what == 2) {
        for (size_t k = 0; k < run; ++k) side.insert(side.begin() + static_cast<long>(at), text());
      } else {
        side[std::min(at, side.size() - 1)] = text();
      }
    }
    return side;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Records b;
    for (size_t n = below(3000); n > 0; --n)
      b.push_back(below(5) == 0 ? text() : Record("old " + std::to_string(n)));
    const Records o = change(b), t = change(b);
    EXPECT_EQ(WalkedPlan(b, o, t), HashedPlan(b, o, t));
    EXPECT_EQ(WalkedPlan({}, o, t), HashedPlan({}, o, t));  // the diary added on both sides
    EXPECT_EQ(WalkedPlan(b, b, t), HashedPlan(b, b, t));
    if (HasFailure()) break;
  }
}

TEST(MergeWalk, AFailedReadEndsTheWalk) {
  const std::string bytes = Joined(Records(1000, Record("same")));
  WalkedFile failing = InMemory(bytes);
  failing.read = [](size_t first, size_t, char*) { return first >= 512 ? EIO : 0; };
  RecordMerge merge(true);
  EXPECT_EQ(WalkThreeWay(InMemory(bytes), failing, InMemory(bytes), kSize, merge), EIO);
}

}  // namespace
}  // namespace penwick
