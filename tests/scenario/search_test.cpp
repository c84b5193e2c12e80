#include "app/search.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/commands.h"
#include "app/state.h"
#include "services/keyboard.h"
#include "sessionfixture.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"
#include "support/harness.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

struct Stored {
  std::string date, heading, text;
};

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

class SearchTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    FreshRecords();
    dir = temp.Path();
  }
  void TearDown() override { session->diary.Close(); }
  void MakeDiary(const std::vector<Stored>& stored) {
    std::ofstream out(dir + "/work.cat", std::ios::binary);
    out << support::StoredRecord("12/01/93", "pw", "a diary");
    for (const Stored& s : stored) out << support::StoredRecord(s.date, s.heading, s.text);
    out.close();
    ASSERT_TRUE(support::Opened(session->diary, dir + "/work.cat"));
  }
  // Types the search text; the script ends in the entry list when something matched.
  std::optional<ProgramEnd> Search(const std::string& typed) {
    backend.Text(typed);
    backend.Key(key::kEnter);
    return Run([&] { result = SearchEntries(*session); });
  }

  bool Shows(const std::string& text) {
    for (int r = 1; r <= 50; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }

  support::TempDir temp{"search"};
  std::string dir;
  Place result = Place::End;
};

// clang-format off
const std::vector<Stored> kThree = {
    {"12/21/93", "Red", "alpha"},
    {"12/22/93", "Green", "beta and more"},
    {"01/05/94", "Blue sky", "gamma"},
};
// clang-format on

TEST_F(SearchTest, ListsTheMatchingEntriesOldestFirst) {
  MakeDiary(kThree);
  struct Case {
    std::string typed;
    std::vector<int32_t> records;
  } cases[] = {
      {"Red", {2}},         {"a", {2, 3, 4}}, {"and more", {3}},  // a run of characters with a blank inside
      {"\"ed  \"", {2}},                                          // the heading's padding blanks match
      {"\"a   \"", {2, 4}},                                       // and so do the text's
      {"\" \"", {2, 3, 4}},                                       // every field is padded
      {"y", {4}},
  };
  for (const Case& c : cases) {
    FreshRecords();
    ResetWindows();
    auto end = Search(c.typed);
    ASSERT_TRUE(end.has_value()) << c.typed;
    EXPECT_EQ(end->status, kExitScriptEnded);
    EXPECT_EQ(session->entries.matchRecords.All(), c.records) << c.typed;
    ASSERT_EQ(session->entries.entryList.size(), c.records.size());
    EXPECT_EQ(session->entries.entryListLength, static_cast<int>(c.records.size()));
    for (size_t m = 0; m < c.records.size(); ++m) {
      const Stored& s = kThree[static_cast<size_t>(c.records[m]) - 2];
      EXPECT_EQ(session->entries.entryList[m],
                " " + std::to_string(m + 1) + "   " + s.date + "  " + Padded(s.heading, 20));
    }
    EXPECT_TRUE(session->entries.searchMark);
    EXPECT_TRUE(session->entry.askOnSave);
    // The prompt window is gone; the one open window is the entry list's.
    EXPECT_EQ(OpenWindowCount(), 1);
    EXPECT_TRUE(Shows("Select Entry"));
    EXPECT_FALSE(Shows("Enter string to search for: "));
    // The working fields hold the last entry read.
    EXPECT_EQ(session->entry.loadedDate, "01/05/94");
    EXPECT_EQ(session->entry.loadedHeading, Padded("Blue sky", 20));
  }
}

TEST_F(SearchTest, EmptyTextListsEveryEntryNumberedFromOne) {
  std::vector<Stored> many;
  for (int i = 1; i <= 160; ++i) many.push_back({"03/04/95", "Day " + std::to_string(i), "text"});
  MakeDiary(many);
  session->entries.entryList = {"stale"};
  ASSERT_TRUE(Search("").has_value());
  // Every entry matches: one run of records, whatever the diary's size.
  EXPECT_EQ(session->entries.matchRecords.RunCount(), 1u);
  ASSERT_EQ(session->entries.matchRecords.Count(), 160);
  for (int32_t m = 1; m <= 160; ++m) EXPECT_EQ(session->entries.matchRecords.At(m), m + 1);
  ASSERT_EQ(session->entries.entryList.size(), 25u);  // the page shown
  EXPECT_EQ(session->entries.entryList[9], " 10   03/04/95  " + Padded("Day 10", 20));
  EXPECT_EQ(session->entries.entryList[24], " 25   03/04/95  " + Padded("Day 25", 20));

  // The last page, after six MOREs: matches 151 to 160.
  FreshRecords();
  ResetWindows();
  backend.Key(key::kEnter);
  for (int i = 0; i < 6; ++i) {
    backend.Text("Q");
    backend.Key(key::kEnter);
  }
  Run([&] { result = SearchEntries(*session); });
  ASSERT_EQ(session->entries.entryList.size(), 10u);
  EXPECT_EQ(session->entries.listStart, 150);
  EXPECT_EQ(session->entries.entryList[0], " 151   03/04/95  " + Padded("Day 151", 20));
  EXPECT_EQ(session->entries.entryList[9], " 160   03/04/95  " + Padded("Day 160", 20));
  EXPECT_TRUE(Shows(" 160   03/04/95  Day 160"));
}

// The first and last moment at which the notice is on the screen, sampled every tick.
struct NoticeWatch {
  int64_t first = -1, last = -1;
  int id;
  NoticeWatch() {
    id = AddTickHandler([this] {
      if (TextAt(0, 7, 9, 21) != "No matches were found") return;
      if (first < 0) first = TickMs();
      last = TickMs();
    });
  }
  ~NoticeWatch() { RemoveTickHandler(id); }
};

TEST_F(SearchTest, NoMatchShowsTheNoticeForOneSecond) {
  struct Case {
    std::vector<Stored> stored;
    std::string typed;
  } cases[] = {
      {{}, ""},                            // no entries at all
      {kThree, "red"},                     // case matters
      {kThree, "RED"}, {kThree, "12/21"},  // the date is not searched
      {kThree, "93"},  {kThree, "diary"},  // nor is the header record
  };
  for (const Case& c : cases) {
    FreshRecords();
    ResetWindows();
    session->diary.Close();
    MakeDiary(c.stored);
    NoticeWatch watch;
    auto end = Search(c.typed);
    EXPECT_FALSE(end.has_value()) << c.typed;
    EXPECT_EQ(result, Place::MainMenu);
    ASSERT_GE(watch.first, 0) << c.typed;
    // Sampled once a tick, the second is seen for up to two ticks less.
    EXPECT_LE(watch.last - watch.first, 1000);
    EXPECT_GT(watch.last - watch.first, 1000 - 2 * 55);
    EXPECT_EQ(OpenWindowCount(), 0);
    EXPECT_TRUE(session->entries.matchRecords.Empty());
    EXPECT_FALSE(session->entries.searchMark);
    EXPECT_FALSE(session->entry.askOnSave);
  }
}

TEST_F(SearchTest, WaitSecondsBlocksForWholeSecondsAndKeepsKeys) {
  int64_t start = NowMs();
  WaitSeconds(0);
  EXPECT_EQ(NowMs(), start);
  for (int n : {1, 3}) {
    backend.Pause(200);
    backend.Key('k');
    start = NowMs();
    WaitSeconds(n);
    EXPECT_EQ(NowMs() - start, 1000 * n);
    ASSERT_TRUE(PeekKeyReady());
    EXPECT_EQ(GetKey(), 'k');
  }
}

}  // namespace
