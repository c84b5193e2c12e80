// Passes over a big sealed diary (the entry list's heads and search), whose records are
// decrypted on several threads: every record in its order, damaged ones named, the same
// answers as decoding one record at a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "diary/diary.h"
#include "diary/parallel.h"
#include "diary/sealing.h"
#include "diary/search.h"
#include "support/diarycalls.h"
#include "support/filebytes.h"

namespace penwick {
namespace {

TEST(ForEachIndex, VisitsEveryIndexOnce) {
  for (size_t count : {0u, 1u, 31u, 32u, 63u, 64u, 65u, 257u, 400u}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> visits(count);
    ForEachIndex(count, [&](size_t i) { visits[i].fetch_add(1); });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1) << i;
  }
}

// The threads beside the caller are made once and kept: pass after pass runs on the same few
// threads. A call from inside a call, or beside one on another thread, does its work alone
// instead of waiting for them.
TEST(ForEachIndex, MakesItsThreadsOnceAndNeverWaitsForItself) {
  std::mutex mutex;
  std::set<pid_t> threads;
  for (int pass = 0; pass < 50; ++pass)
    ForEachIndex(400, [&](size_t) {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(gettid());
    });
  EXPECT_LE(threads.size(), 8u);

  std::vector<std::atomic<int>> visits(400 * 64);
  auto nested = [&](size_t i) { ForEachIndex(64, [&](size_t j) { visits[i * 64 + j].fetch_add(1); }); };
  std::thread beside([&] { ForEachIndex(200, [&](size_t i) { nested(200 + i); }); });
  ForEachIndex(200, nested);
  beside.join();
  for (size_t i = 0; i < visits.size(); ++i) ASSERT_EQ(visits[i].load(), 1) << i;
}

class SealedPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/penwick-sealedpass-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/work.cat";
  }
  void TearDown() override {
    diary.Close();
    std::filesystem::remove_all(dir_);
  }

  // A sealed diary of n entries; the entries in `damaged` have a byte changed on disk.
  void Make(int32_t n, const std::set<int32_t>& damaged) {
    RecordBuffer plain;
    StoreField(plain, Field::Date, "12/21/93");
    StoreField(plain, Field::Heading, "pw");
    std::string file(kSealedRecordSize, '\0');
    ASSERT_TRUE(support::Ok(sealing.Begin(plain, "pw", file.data())));
    std::string stored(kSealedRecordSize, '\0');
    for (int32_t k = 1; k <= n; ++k) {
      support::Ok(sealing.Encode(k + 1, Entry(k), stored.data()));
      if (damaged.count(k)) stored[100] = static_cast<char>(stored[100] ^ 1);
      file += stored;
    }
    std::ofstream(path_, std::ios::binary) << file;
    ASSERT_TRUE(support::Opened(diary, path_));
  }
  static RecordBuffer Entry(int32_t k) {
    RecordBuffer plain;
    StoreField(plain, Field::Date, "12/" + std::to_string(10 + k % 20) + "/93");
    StoreField(plain, Field::Heading, "day " + std::to_string(k));
    StoreField(plain, Field::Text, k % 7 == 0 ? "a needle here" : "only hay");
    return plain;
  }

  const std::string& Path() const { return path_; }

  SealingCodec sealing{kSmallSealCost};
  Diary diary{sealing};

 private:
  std::string dir_, path_;
};

TEST_F(SealedPassTest, HeadsComeInOrderWithTheDamagedOnesNamed) {
  // Two blocks of records; damaged ones at the ends of the blocks and of the threads' chunks.
  const std::set<int32_t> damaged = {1, 8, 9, 49, 50, 3199, 3200, 3201, 3499, 3500};
  Make(3500, damaged);
  int32_t expect = 2;
  support::Ok(diary.ReadRecordHeads(
      2, 3500, [&](int32_t record, const std::string& date, const std::string& heading, bool bad) {
        ASSERT_EQ(record, expect++);
        const int32_t k = record - 1;
        EXPECT_EQ(bad, damaged.count(k) == 1) << k;
        if (!bad) {
          EXPECT_EQ(date, FieldText(Entry(k), Field::Date));
          EXPECT_EQ(heading, FieldText(Entry(k), Field::Heading));
        } else {
          EXPECT_EQ(date + heading, std::string(28, ' '));
        }
      }));
  EXPECT_EQ(expect, 3502);
}

TEST_F(SealedPassTest, SearchFindsWhatOneRecordAtATimeFinds) {
  const std::set<int32_t> damaged = {7, 14, 401, 3199, 3206};  // needles among them
  Make(3500, damaged);
  EntrySearch found = support::Found(diary, "needle");
  std::vector<int32_t> expected;
  for (int32_t k = 7; k <= 3500; k += 7)
    if (!damaged.count(k)) expected.push_back(k + 1);
  EXPECT_EQ(found.matches.All(), expected);
  EXPECT_TRUE(found.anyEntries);
  EXPECT_EQ(found.lastHeading, FieldText(Entry(3500), Field::Heading));
  EXPECT_TRUE(support::Found(diary, "nowhere").matches.Empty());
  // The empty text is in every entry, but a damaged one holds no text.
  EXPECT_EQ(support::Found(diary, "").matches.Count(), 3500 - static_cast<int32_t>(damaged.size()));
}

TEST_F(SealedPassTest, WithTheKeyDroppedNothingIsWrittenAndNothingReads) {
  Make(3, {});
  const std::string before = support::FileBytes(Path());
  sealing.Lock();
  // Each write is refused as a failure of the diary naming the sealing routine; the file stays.
  for (int32_t record : {1, 2, 4}) {
    const DiaryError failed = diary.WriteRecord(record, Entry(9));
    ASSERT_TRUE(failed) << record;
    EXPECT_EQ(failed.err, EINVAL);
    EXPECT_EQ(failed.Report().rfind("Bad file name in module PENWICK1 at address ", 0), 0u)
        << failed.Report();
    EXPECT_NE(failed.Report().find(record == 1 ? "ResealHeader:" : "SealEntry:"), std::string::npos)
        << failed.Report();
  }
  EXPECT_EQ(support::FileBytes(Path()), before);
  // No record opens without the key: each reads as damaged, blank, and no search finds it.
  RecordBuffer plain;
  StoreField(plain, Field::Heading, "left over");
  EXPECT_FALSE(support::ReadWhole(diary, 2, plain));
  EXPECT_EQ(FieldText(plain, Field::Heading), std::string(kHeadingWidth, ' '));
  EXPECT_TRUE(support::Found(diary, "").matches.Empty());
}

}  // namespace
}  // namespace penwick
