#include "app/state.h"
#include "appfixture.h"

namespace penwick::apptest {
namespace {

using EntryListTest = AppTest;

// The line of entry k of Diary(): number, three blanks, date, two blanks, heading of 20.
std::string Line(int k) {
  Rec r = Diary("", k)[k];
  r.heading.resize(20, ' ');
  return " " + std::to_string(k) + "   " + r.date + "  " + r.heading;
}

// The list window stands at row 9, column 35: title on row 10, item i on row 11 + i from
// column 37, and the bottom frame right after the last item.
TEST_F(EntryListTest, NewestFirstInPagesOfTwentyFive) {
  struct Case {
    int entries, page;
    int newest, shown;  // the number of the first line's entry and how many lines
    bool more;
  };
  const Case cases[] = {
      {3, 1, 3, 3, false},   {25, 1, 25, 25, false}, {26, 1, 26, 25, true},  {26, 2, 1, 1, false},
      {50, 1, 50, 25, true}, {50, 2, 25, 25, false}, {160, 6, 35, 25, true}, {160, 7, 10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, page " << c.page);
    NewScript();
    WriteDiary("work.cat", Diary("pw", c.entries));
    OpenDiary(1, "pw");
    Command('F', 'O');
    for (int p = 1; p < c.page; ++p) {
      backend.Text("Q");  // the hotkey of MORE
      backend.Key(key::kEnter);
    }
    EXPECT_EQ(Run().status, kExitScriptEnded);  // ends waiting in the list
    EXPECT_NE(At(10, 37, 37).find("Select Entry"), std::string::npos);
    for (int i = 1; i <= c.shown; ++i) {
      std::string line = Line(c.newest - i + 1);
      EXPECT_EQ(At(11 + i, 37, static_cast<int>(line.size())), line) << i;
    }
    int items = c.shown + (c.more ? 1 : 0);
    if (c.more) {
      EXPECT_EQ(At(11 + items, 37, 18), "      *** MORE ***");
    }
    EXPECT_EQ(static_cast<unsigned char>(At(12 + items, 35, 1)[0]), 200);  // the bottom left corner
    EXPECT_EQ(session->entries.entryListLength, c.entries);
  }
}

// A diary of 1.7 million records (4.5 GB, all holes but three records): each page is read from
// the end of the file when it is shown, past the 4 GiB mark, and nothing else is read. What
// lies in a hole reads as zero bytes, which unscramble to the key (shown without its "&").
TEST_F(EntryListTest, ASparseDiaryOfGigabytesListsItsNewestPagesAndOpensTheLastEntry) {
  constexpr int64_t kRecords = 1700000;
  WriteDiary("work.cat", Diary("pw", 1));
  {
    const std::string last = RecordBytes({"12/31/93", "far away", "the very last entry"});
    std::fstream out("work.cat", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((kRecords - 1) * 2650);
    out.write(last.data(), static_cast<std::streamsize>(last.size()));
    ASSERT_TRUE(out.good());
  }
  const std::string hole = " 1699998   " + kKey.substr(0, 4) + kKey.substr(5, 3) + "  " + kKey.substr(0, 4);
  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Text("Q");
  backend.Key(key::kEnter);  // the second page
  backend.Key(key::kEscape);
  Command('F', 'O');
  backend.Key(key::kEnter);  // opens the newest entry
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_TRUE(Seen(" 1699999   12/31/93  far away            "));
  EXPECT_TRUE(Seen(hole));
  EXPECT_TRUE(Seen(" 1699974   ")) << "the first page's last line";
  EXPECT_TRUE(Seen(" 1699973   ")) << "the second page's first line";
  EXPECT_EQ(session->entry.currentRecord, kRecords);
  EXPECT_EQ(At(9, 7, 19), "the very last entry");
}

// A line of a later page names the record counted from the end of the file: the first line of
// page 2 of 30 entries is entry 5, for Delete as for Open.
TEST_F(EntryListTest, ALineOfTheSecondPageDeletesAndOpensItsOwnEntry) {
  const std::vector<Rec> before = Diary("pw", 30);
  WriteDiary("work.cat", before);
  OpenDiary(1, "pw");
  Command('E', 'D');
  backend.Text("Q");
  backend.Key(key::kEnter);
  backend.Key(key::kEnter);  // line 26: entry 5
  Command('F', 'O');
  backend.Text("Q");
  backend.Key(key::kEnter);
  backend.Key(key::kEnter);  // line 26 of the 29 left: entry 4
  EXPECT_EQ(Run().status, kExitScriptEnded);
  std::vector<Rec> after = before;
  after.erase(after.begin() + 5);
  EXPECT_EQ(ReadDiary("work.cat"), after);
  EXPECT_EQ(session->entry.currentRecord, 5);
  EXPECT_EQ(Trimmed(session->entry.entryText), "text of entry 4");
}

TEST_F(EntryListTest, EnterOnAnEmptyListOpensAndDeletesNothing) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Key(key::kEnter);
  Command('E', 'D');
  backend.Key(key::kEnter);
  Exit();
  EXPECT_EQ(Run().status, 0);
  EXPECT_TRUE(Seen("Select Entry"));
  EXPECT_FALSE(Seen("Press Escape to exit edit mode"));
  EXPECT_EQ(ReadDiary("work.cat"), Diary("pw", 0));
}

TEST_F(EntryListTest, DeletionRemovesTheChosenRecordAndTheNextListShowsTheRest) {
  struct Case {
    int entries, line;
    std::vector<int> kept;  // entry numbers left, oldest first
  };
  const Case cases[] = {{3, 1, {1, 2}}, {3, 3, {2, 3}}, {3, 2, {1, 3}}, {1, 1, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, line " << c.line);
    NewScript();
    const std::vector<Rec> before = Diary("pw", c.entries);
    WriteDiary("work.cat", before);
    OpenDiary(1, "pw");
    Command('E', 'D');
    for (int i = 1; i < c.line; ++i) backend.Key(key::kDown);
    backend.Key(key::kEnter);
    Command('F', 'O');
    EXPECT_EQ(Run().status, kExitScriptEnded);
    std::string expected = RecordBytes(before[0]);
    for (int k : c.kept) expected += RecordBytes(before[k]);
    EXPECT_TRUE(FileBytes("work.cat") == expected);
    EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
    // The new list: the remaining entries, renumbered from the oldest.
    int left = static_cast<int>(c.kept.size());
    for (int i = 1; i <= left; ++i) {
      std::string line = At(11 + i, 37, 5);
      EXPECT_EQ(line, " " + std::to_string(left - i + 1) + "   ") << i;
    }
    EXPECT_EQ(static_cast<unsigned char>(At(12 + left, 35, 1)[0]), 200);
  }
}

}  // namespace
}  // namespace penwick::apptest
