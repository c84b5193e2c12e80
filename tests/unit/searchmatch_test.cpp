#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/scramble.h"
#include "diary/search.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string date, heading, text;
};

std::string Padded(std::string value, size_t width) {
  value.resize(width, ' ');
  return value;
}

// What a search must find: each padded field on its own, the date never.
std::vector<int32_t> Reference(const std::vector<Entry>& entries, const std::string& what) {
  std::vector<int32_t> found;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (Padded(entries[i].heading, kHeadingWidth).find(what) != std::string::npos ||
        Padded(entries[i].text, kTextWidth).find(what) != std::string::npos)
      found.push_back(static_cast<int32_t>(i) + 2);
  }
  return found;
}

class SearchMatchTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = temp.Path(); }
  void TearDown() override { diary.Close(); }
  // A header record, then the entries as records 2, 3, ...
  void MakeDiary(const std::vector<Entry>& stored) {
    diary.Close();
    entries = stored;
    std::ofstream out(dir + "/work.cat", std::ios::binary | std::ios::trunc);
    for (const Entry& e : std::vector<Entry>{{"12/01/93", "pw", "a diary"}}) {
      out << support::Scrambled(e.date, kDateWidth) << support::Scrambled(e.heading, kHeadingWidth)
          << support::Scrambled(e.text, kTextWidth);
    }
    for (const Entry& e : stored)
      out << support::Scrambled(e.date, kDateWidth) << support::Scrambled(e.heading, kHeadingWidth)
          << support::Scrambled(e.text, kTextWidth);
    out.close();
    ASSERT_TRUE(support::Opened(diary, dir + "/work.cat"));
  }
  std::vector<int32_t> Find(const std::string& what) { return support::Found(diary, what).matches.All(); }
  support::TempDir temp{"match"};
  std::string dir;
  std::vector<Entry> entries;
  ScramblingCodec codec;
  Diary diary{codec};
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// The search text at every offset 0..40 from the start and from the end of the text field, and
// at every offset of the heading where it fits, among look-alikes that share its first, middle
// and last bytes but differ elsewhere or in one of those.
TEST_F(SearchMatchTest, FindsMatchesAtEveryOffsetAcrossBlockEdges) {
  for (size_t m : {1u, 2u, 3u, 15u, 16u, 17u, 31u, 32u, 33u}) {
    std::string what;
    for (size_t i = 0; i < m; ++i) what += static_cast<char>('a' + i % 7);
    std::string lastWrong = what, middleWrong = what, innerWrong = what;
    lastWrong[m - 1] = 'X';
    middleWrong[m / 2] = 'X';
    if (m > 3) innerWrong[1] = 'X';  // first, middle and last still right
    std::vector<Entry> stored;
    std::vector<int32_t> expected;
    auto put = [&](const std::string& heading, const std::string& text, bool hit) {
      stored.push_back({"01/02/93", heading, text});
      if (hit) expected.push_back(static_cast<int32_t>(stored.size()) + 1);
    };
    for (size_t off = 0; off <= 40; ++off) {
      const std::string before = Repeat('.', off);
      const size_t back = kTextWidth - m - off;
      put("", before + what + Repeat('.', kTextWidth - off - m), true);
      put("", Repeat('.', back) + what + Repeat('.', off), true);
      for (const std::string* wrong : {&lastWrong, &middleWrong, &innerWrong}) {
        if (*wrong == what) continue;
        put("", before + *wrong + Repeat('.', kTextWidth - off - m), false);
        put("", Repeat('.', back) + *wrong + Repeat('.', off), false);
      }
      if (off + m <= kHeadingWidth) {
        put(before + what + Repeat('.', kHeadingWidth - off - m), Repeat('.', kTextWidth), true);
        put(before + lastWrong + Repeat('.', kHeadingWidth - off - m), Repeat('.', kTextWidth), false);
      }
    }
    MakeDiary(stored);
    ASSERT_EQ(Reference(entries, what), expected) << "table fault, length " << m;
    EXPECT_EQ(Find(what), expected) << "search of length " << m;
  }
}

struct Case {
  const char* name;
  std::vector<Entry> stored;
  std::string what;
  std::vector<int32_t> expected;
};

TEST_F(SearchMatchTest, HandWrittenCasesMatchTheFieldsOneByOne) {
  const std::string fullHeading = "ABCDEFGHIJKLMNOPQRST";  // 20, no blank
  const std::string fullText = Repeat('x', kTextWidth);
  const std::string high = "caf\x82 na\xefve \xff\x80\x01 end";
  // clang-format off
  const std::vector<Case> cases = {
      {"empty search matches every entry",
       {{"01/01/93", "", ""}, {"01/02/93", fullHeading, fullText}, {"01/03/93", "a", "b"}},
       "", {2, 3, 4}},
      {"one blank matches padding of either field",
       {{"01/01/93", fullHeading, fullText}, {"01/02/93", "short", fullText},
        {"01/03/93", fullHeading, "short"}, {"01/04/93", fullHeading, fullText.substr(1) + " "}},
       " ", {3, 4, 5}},
      {"trailing blanks of the search are padding",
       {{"01/01/93", "abc", fullText}, {"01/02/93", Repeat('y', 17) + "abc", fullText}},
       "abc ", {2}},
      {"heading as padded matches a 20 character search",
       {{"01/01/93", "abc", ""}, {"01/02/93", "abcd", ""}},
       "abc" + Repeat(' ', 17), {2}},
      {"case matters",
       {{"01/01/93", "Apple", "APPLE pie"}, {"01/02/93", "x", "an apple"}},
       "apple", {3}},
      {"no match across heading and text",
       {{"01/01/93", Repeat('h', 18) + "ab", "cd and more"}, {"01/02/93", "", "abcd"}},
       "abcd", {3}},
      {"padded heading does not run into the text",
       {{"01/01/93", "ab", "cd"}},
       "ab" + Repeat(' ', 18) + "cd", {}},
      {"search longer than the heading found only in text",
       {{"01/01/93", "twenty-one characters", ""}, {"01/02/93", "", "  twenty-one characters!"}},
       "twenty-one characters", {3}},
      {"search longer than the heading does not spill into the text",
       {{"01/01/93", fullHeading, "UVWXYZ"}},
       fullHeading + "UV", {}},
      {"date never searched",
       {{"12/01/93", "Hello", "text"}, {"07/04/93", "x", "12/01/93"}},
       "12/01", {3}},
      {"date and heading do not join",
       {{"12/01/93", "Hello", "text"}},
       "93He", {}},
      {"whole text field as the search",
       {{"01/01/93", "", fullText}, {"01/02/93", "", fullText.substr(1) + "y"}},
       fullText, {2}},
      {"last byte of the text field",
       {{"01/01/93", "", fullText.substr(1) + "Z"}, {"01/02/93", "", "Z" + fullText.substr(1)},
        {"01/03/93", "", fullText}},
       "xZ", {2}},
      {"last byte of the heading",
       {{"01/01/93", Repeat('h', 19) + "Q", ""}, {"01/02/93", Repeat('h', 20), "Q"}},
       "hQ", {2}},
      {"bytes above 127",
       {{"01/01/93", "", high}, {"01/02/93", "\xff\x80", ""}, {"01/03/93", "", "\x7f\x80\xff"}},
       "\xff\x80", {2, 3}},
      {"one character never present",
       {{"01/01/93", fullHeading, fullText}, {"01/02/93", "", ""}},
       "z", {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    MakeDiary(c.stored);
    ASSERT_EQ(Reference(entries, c.what), c.expected) << "table fault: " << c.name;
    EXPECT_EQ(Find(c.what), c.expected) << c.name;
  }
}

TEST_F(SearchMatchTest, LeavesTheLastEntrysDateAndHeading) {
  MakeDiary({{"01/01/93", "first", "needle"}, {"02/02/93", "last one", "hay"}});
  for (const char* what : {"needle", ""}) {  // the empty text reads no record but the last
    SCOPED_TRACE(what);
    EntrySearch search = support::Found(diary, what);
    const std::vector<int32_t> expected = *what ? std::vector<int32_t>{2} : std::vector<int32_t>{2, 3};
    EXPECT_EQ(search.matches.All(), expected);
    EXPECT_TRUE(search.anyEntries);
    EXPECT_EQ(search.lastDate, "02/02/93");
    EXPECT_EQ(search.lastHeading, Padded("last one", kHeadingWidth));
  }
  MakeDiary({});
  EXPECT_FALSE(support::Found(diary, "needle").anyEntries);
  EXPECT_TRUE(support::Found(diary, "").matches.Empty());
}

// A big diary is read and matched on several threads, a block of records each; the matches
// still come back once each and in file order, at the blocks' edges and in a cut-off last record.
TEST_F(SearchMatchTest, ManyBlocksOnSeveralThreadsGiveTheMatchesInFileOrder) {
  std::vector<Entry> stored;
  std::vector<int32_t> expected;
  for (int32_t k = 0; k < 9000; ++k) {
    const int32_t record = k + 2, inBlock = k % Diary::kScanBlockRecords;
    const bool hit = inBlock == 0 || inBlock == Diary::kScanBlockRecords - 1 || k % 97 == 5 || k == 8999;
    stored.push_back({"01/01/93", "entry", hit ? "hay needle hay" : "hay needl hay"});
    if (hit) expected.push_back(record);
  }
  MakeDiary(stored);
  EXPECT_EQ(Find("needle"), expected);
  EXPECT_EQ(support::Found(diary, "needl").matches.Count(), 9000);
  // The last record cut short, still counted: its missing bytes read as blanks.
  diary.Close();
  std::filesystem::resize_file(dir + "/work.cat", 9001 * 2650 - 1000);
  ASSERT_TRUE(support::Opened(diary, dir + "/work.cat"));
  EXPECT_EQ(Find("needle"), expected);
}

// Matches are kept as runs of consecutive records, so that a search that matches everything
// costs one run; the index-th match is found in the runs.
TEST(RecordRunsTest, ConsecutiveRecordsShareARun) {
  struct Case {
    std::vector<int32_t> added;
    size_t runs;
  };
  const Case cases[] = {
      {{}, 0}, {{2}, 1}, {{2, 3, 4, 5}, 1}, {{2, 4, 6}, 3}, {{2, 3, 7, 8, 9, 100}, 3}, {{5, 6, 8, 9}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.added));
    RecordRuns runs;
    for (int32_t r : c.added) runs.Add(r);
    EXPECT_EQ(runs.RunCount(), c.runs);
    EXPECT_EQ(runs.Count(), static_cast<int32_t>(c.added.size()));
    EXPECT_EQ(runs.All(), c.added);
    EXPECT_EQ(runs.At(0), 0);
    EXPECT_EQ(runs.At(runs.Count() + 1), 0);
  }
  RecordRuns every;
  every.AddRun(2, 1000000);
  every.AddRun(1000002, 5);  // goes on from the last record: still one run
  EXPECT_EQ(every.RunCount(), 1u);
  EXPECT_EQ(every.Count(), 1000005);
  EXPECT_EQ(every.At(1), 2);
  EXPECT_EQ(every.At(1000005), 1000006);
}

// Fields from a small alphabet with long runs, so that many window positions pass the quick
// first/middle/last test; searches cut from the fields (some with one byte changed, some across
// the heading/text join) and random ones.
TEST_F(SearchMatchTest, AgreesWithPlainFindOnGeneratedDiaries) {
  std::mt19937 random(20240611);
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const std::string alphabet = "aab ";
  auto field = [&](size_t length) {
    std::string s;
    while (s.size() < length) {
      char c = alphabet[below(alphabet.size())];
      s.append(std::min(length - s.size(), 1 + below(below(4) == 0 ? 40 : 3)), c);
    }
    return s;
  };
  for (int diary = 0; diary < 6; ++diary) {
    std::vector<Entry> stored;
    for (int i = 0; i < 30; ++i) {
      size_t textLength = below(3) == 0 ? kTextWidth : below(3) == 0 ? below(80) : below(kTextWidth);
      stored.push_back({"03/04/93", field(below(kHeadingWidth + 1)), field(textLength)});
    }
    MakeDiary(stored);
    for (int search = 0; search < 60; ++search) {
      std::string what;
      const Entry& from = stored[below(stored.size())];
      std::string whole = Padded(from.heading, kHeadingWidth) + Padded(from.text, kTextWidth);
      switch (below(4)) {
        case 0: {  // from inside one field or across the join
          size_t length = below(41);
          size_t start = below(whole.size() - length + 1);
          if (below(3) == 0) start = kHeadingWidth - std::min<size_t>(length, kHeadingWidth) / 2;
          what = whole.substr(start, length);
          break;
        }
        case 1: {  // as above, one byte changed
          size_t length = 1 + below(40);
          what = whole.substr(below(whole.size() - length + 1), length);
          what[below(length)] = "ab X"[below(4)];
          break;
        }
        default: what = field(1 + below(24));
      }
      SCOPED_TRACE("diary " + std::to_string(diary) + ", search \"" + what + "\"");
      EXPECT_EQ(Find(what), Reference(entries, what));
    }
  }
}

}  // namespace
