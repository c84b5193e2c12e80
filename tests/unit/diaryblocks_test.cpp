#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/scramble.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"
#include "support/filebytes.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

// Any bytes at all, different in every record, so that a record passed twice, shifted or
// taken from the wrong place in a block shows.
std::string RawRecord(int32_t record) {
  std::mt19937 random(static_cast<uint32_t>(record) * 7919u + 17u);
  std::string bytes(kPlainRecordSize, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

struct Seen {
  std::vector<int32_t> records;
  std::vector<std::string> bytes;
};

class DiaryBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.Path();
    path = dir + "/work.cat";
  }
  void TearDown() override { diary.Close(); }
  // Records 1 .. whole, then `part` bytes of the next one.
  void MakeFile(int32_t whole, size_t part = 0) {
    diary.Close();
    contents.clear();
    for (int32_t r = 1; r <= whole; ++r) contents += RawRecord(r);
    contents += RawRecord(whole + 1).substr(0, part);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    ASSERT_TRUE(support::Opened(diary, path));
  }
  // Record r as it must be read: what the file holds of it, blanks for the rest.
  std::string Expected(int32_t r) const {
    size_t at = static_cast<size_t>(r - 1) * kPlainRecordSize;
    std::string bytes = at < contents.size() ? contents.substr(at, kPlainRecordSize) : std::string();
    bytes.resize(kPlainRecordSize, ' ');
    return bytes;
  }
  Seen Blocks(int32_t first, int32_t count) {
    Seen seen;
    support::Ok(diary.ReadRecordBlocks(first, count, [&](int32_t r, const char* bytes) {
      seen.records.push_back(r);
      seen.bytes.emplace_back(bytes, kPlainRecordSize);
    }));
    return seen;
  }
  Seen Heads(int32_t first, int32_t count) {
    Seen seen;
    support::Ok(diary.ReadRecordHeads(
        first, count, [&](int32_t r, const std::string& date, const std::string& heading, bool damaged) {
          EXPECT_FALSE(damaged);
          seen.records.push_back(r);
          seen.bytes.push_back(date + heading);
        }));
    return seen;
  }
  // One field of each record as stored, read apart from the rest, in record order.
  Seen Fields(int32_t first, int32_t count, Field field) {
    Seen seen;
    std::vector<std::pair<int32_t, std::string>> blocks;
    std::mutex taken;
    const auto width = static_cast<size_t>(FieldWidth(field));
    support::Ok(
        diary.ScanStoredField(first, count, field, [&](size_t, int32_t record, int32_t n, const char* f) {
          std::lock_guard<std::mutex> lock(taken);
          for (int32_t i = 0; i < n; ++i) blocks.emplace_back(record + i, std::string(f + i * width, width));
        }));
    std::sort(blocks.begin(), blocks.end());
    for (auto& [record, bytes] : blocks) {
      seen.records.push_back(record);
      seen.bytes.push_back(std::move(bytes));
    }
    return seen;
  }
  // Reads first .. first + count - 1 in each way and checks every record against the file.
  void CheckRange(int32_t first, int32_t count) {
    SCOPED_TRACE("records " + std::to_string(first) + " + " + std::to_string(count));
    std::vector<int32_t> order;
    for (int32_t r = first; r < first + count; ++r) order.push_back(r);
    Seen blocks = Blocks(first, count);
    Seen heads = Heads(first, count);
    ASSERT_EQ(blocks.records, order);
    ASSERT_EQ(heads.records, order);
    for (size_t i = 0; i < order.size(); ++i) {
      const std::string want = Expected(order[i]);
      EXPECT_TRUE(blocks.bytes[i] == want) << "bytes of record " << order[i];
      EXPECT_EQ(heads.bytes[i], support::Unscrambled(want).date + support::Unscrambled(want).heading)
          << "date and heading of record " << order[i];
    }
    for (Field field : {Field::Date, Field::Heading, Field::Text}) {
      Seen fields = Fields(first, count, field);
      ASSERT_EQ(fields.records, order);
      for (size_t i = 0; i < order.size(); ++i)
        EXPECT_TRUE(fields.bytes[i] == Expected(order[i]).substr(static_cast<size_t>(FieldOffset(field)),
                                                                 static_cast<size_t>(FieldWidth(field))))
            << "field " << static_cast<int>(field) << " of record " << order[i];
    }
  }
  support::TempDir temp{"blocks"};
  std::string dir, path, contents;
  ScramblingCodec codec;
  Diary diary{codec};
};

TEST_F(DiaryBlocksTest, PassesEveryRecordOnceInOrderAcrossBlocks) {
  struct Range {
    int32_t first, count;
  };
  const std::vector<std::pair<int32_t, std::vector<Range>>> table = {
      {401, {{2, 401}, {1, 402}, {400, 3}}},
      {800, {{2, 800}, {2, 400}, {1, 400}, {401, 401}, {5, 0}}},
      {1001, {{2, 1001}, {1, 1002}, {399, 404}, {1002, 1}}},
  };
  for (const auto& [entries, ranges] : table) {
    MakeFile(entries + 1);
    for (const Range& range : ranges) CheckRange(range.first, range.count);
  }
}

// A file cut short: what it holds of the last record is passed, blanks for the rest and for
// records wholly past its end, and the file itself is neither read past nor grown.
TEST_F(DiaryBlocksTest, CutShortLastRecordReadsBlanksForWhatIsMissing) {
  for (int32_t whole : {4, 400, 401}) {
    for (size_t part : {1u, 8u, 27u, 1325u, 1326u, 2649u}) {
      SCOPED_TRACE(std::to_string(whole) + " records and " + std::to_string(part) + " bytes");
      MakeFile(whole, part);
      CheckRange(1, whole + 2);
      CheckRange(whole + 1, 1);
      const std::string after = support::FileBytes(path);
      EXPECT_TRUE(after == contents) << "file changed: " << after.size() << " bytes, was " << contents.size();
    }
  }
}

// A diary of 70,000 records, all holes but every 997th: one field of each read apart in the
// largest blocks, holes as the zero bytes they read as.
TEST_F(DiaryBlocksTest, ALongDiaryIsReadApartInLargeBlocks) {
  constexpr int32_t kRecords = 70000;
  diary.Close();
  {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << RawRecord(1);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(kRecords) * kPlainRecordSize);
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (int32_t r = 997; r <= kRecords; r += 997) {
      out.seekp(static_cast<std::streamoff>(r - 1) * kPlainRecordSize);
      out << RawRecord(r);
    }
  }
  ASSERT_TRUE(support::Opened(diary, path));
  Seen headings = Fields(2, kRecords - 1, Field::Heading);
  ASSERT_EQ(headings.records.size(), static_cast<size_t>(kRecords - 1));
  for (size_t i = 0; i < headings.records.size(); ++i) {
    const int32_t r = headings.records[i];
    ASSERT_EQ(r, static_cast<int32_t>(i) + 2);
    const std::string want =
        r % 997 == 0 ? RawRecord(r).substr(kDateWidth, kHeadingWidth) : std::string(kHeadingWidth, '\0');
    ASSERT_TRUE(headings.bytes[i] == want) << "record " << r;
  }
}

}  // namespace
