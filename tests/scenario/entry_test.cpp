/*
 * Plays scripted keys through the whole program to check what saving an entry does to the diary
 * file: when it appends and when it writes over the opened record. Each test writes its diaries,
 * queues its keys with helpers such as Command and Answer, and only then calls Run, so one key too
 * many or too few shifts those after it. Results are read from the file, the screens seen and the
 * session. Diary(password, n) is a header followed by n entries: entry k has index k and is record
 * k + 1.
 */
#include <cerrno>
#include <functional>

#include "app/state.h"
#include "appfixture.h"
#include "host/files.h"
#include "kit/windows.h"

namespace penwick::apptest {
namespace {

using EntryTest = AppTest;

// The first list is taken by value, so the caller's own stays as it was and can be used for other
// expectations.
std::vector<Rec> With(std::vector<Rec> records, const std::vector<Rec>& more) {
  records.insert(records.end(), more.begin(), more.end());
  return records;
}

TEST_F(EntryTest, NewEntryIsAppendedByEverySave) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  NewEntry("abc", "hello world");
  Command('F', 'S');
  // Asks nothing and appends again: the lone header grows to three records, the last two equal.
  Command('F', 'S');
  Exit();
  EXPECT_EQ(Run().status, 0);
  const Rec typed = {"12/21/93", "abc", "hello world"};
  EXPECT_EQ(ReadDiary("work.cat"), With(Diary("pw", 0), {typed, typed}));
  // The form, then the heading over the box while it edits, then the reminder after it.
  EXPECT_TRUE(SeenInOrder({{7, 9, "Enter the entry date: "},
                           {7, 32, "12/21/93"},
                           {9, 9, "Enter Heading(10 spaces): ? "},
                           {6, 15, std::string(23, ' ') + "abc" + std::string(24, ' ')},
                           {4, 27, "Press Escape to exit edit mode"},
                           {4, 27, "You have not saved this entry"}}));
  // The form must not come back after the reminder: it was answered when the entry was begun.
  EXPECT_FALSE(SeenInOrder({{4, 27, "You have not saved this entry"}, {7, 9, "Enter the entry date: "}}));
  EXPECT_FALSE(Seen("Overwrite current entry"));
}

TEST_F(EntryTest, OpenedEntryIsOverwrittenOnlyOnYes) {
  struct Case {
    const char* answer;
    bool overwrites;
  };
  // Only a single Y, large or small, overwrites; an empty line and the whole word count as no.
  const Case cases[] = {{"Y", true}, {"y", true}, {"N", false}, {"", false}, {"yes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    NewScript();
    WriteDiary("work.cat", Diary("pw", 3));
    OpenDiary(1, "pw");
    Command('F', 'O');
    backend.Key(key::kEnter);  // the top line: the newest entry, record 4
    backend.Text("new ");
    backend.Key(key::kEscape);
    Command('F', 'S');
    // The two Enters accept the date and heading the form offers, those of the opened entry.
    backend.Key(key::kEnter);
    backend.Key(key::kEnter);
    Answer(c.answer);
    Command('F', 'S');  // the form is shown once: this one appends without asking
    Exit();
    EXPECT_EQ(Run().status, 0);
    const Rec edited = {"12/13/93", "heading 3", "new text of entry 3"};
    std::vector<Rec> expected = Diary("pw", 3);
    if (c.overwrites)
      expected[3] = edited;
    else
      expected.push_back(edited);
    // The second save appends for every answer, so Y leaves 4 + 1 = 5 records and the others 4 + 2
    // = 6.
    expected.push_back(edited);
    EXPECT_EQ(ReadDiary("work.cat"), expected);
    EXPECT_TRUE(SeenAt(7, 32, "12/13/93"));
    EXPECT_TRUE(SeenAt(9, 9, "Enter heading: "));
    EXPECT_TRUE(SeenAt(9, 32, "heading 3           "));
    EXPECT_TRUE(SeenAt(11, 9, "Overwrite current entry(Y or N): "));
  }
}

TEST_F(EntryTest, TextCarriedToAnotherDiaryIsAppendedThere) {
  WriteDiary("a.cat", Diary("a", 1));
  WriteDiary("b.cat", Diary("b", 1));
  OpenDiary(1, "a");
  NewEntry("carry", "carried text");
  Command('E', 'A');
  OpenDiary(2, "b");
  Command('F', 'C');  // goes on editing the carried text at once
  backend.Key(key::kEscape);
  Command('F', 'S');
  backend.Key(key::kEnter);
  backend.Key(key::kEnter);
  Exit();
  EXPECT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("a.cat"), Diary("a", 1));
  EXPECT_EQ(ReadDiary("b.cat"), With(Diary("b", 1), {{"12/21/93", "carry", "carried text"}}));
  // No entry was read since the start: the form offers the entry's own date and heading.
  EXPECT_TRUE(SeenAt(7, 32, "12/21/93"));
  EXPECT_TRUE(SeenAt(9, 32, "carry               "));
  EXPECT_FALSE(Seen("Overwrite current entry"));
}

// Answering Y writes over a record only while it holds the entry in memory.
TEST_F(EntryTest, YesAppendsWhenTheRecordNoLongerHoldsTheEntry) {
  struct Case {
    const char* name;
    std::function<void(EntryTest&)> keys;
    const char* diary;
    std::vector<Rec> expected;
  };
  // Fits only a save that shows the form and then the question. Each case visits the Open list
  // just before, which makes the save ask.
  auto saveYes = [](EntryTest& t) {
    t.Command('F', 'S');
    t.backend.Key(key::kEnter);
    t.backend.Key(key::kEnter);
    t.Answer("Y");
  };
  const std::vector<Rec> three = Diary("pw", 3);
  const Case cases[] = {
      {"nothing opened",
       [&](EntryTest& t) {
         t.OpenDiary(2, "pw");
         t.NewEntry("fresh", "fresh text");
         // Leaving the list by Escape reads no entry, yet the next save asks about overwriting. Y
         // then has no record to write over and appends.
         t.Command('F', 'O');
         t.backend.Key(key::kEscape);
         saveYes(t);
       },
       "work.cat", With(three, {{"12/21/93", "fresh", "fresh text"}})},
      {"diary switched",
       [&](EntryTest& t) {
         t.OpenDiary(2, "pw");
         t.Command('F', 'O');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
         t.Command('E', 'A');
         t.OpenDiary(1, "b");
         // This save asks for date and heading only, and appends. The later one does put the
         // question, but the entry was read from work.cat, so Y appends here as well: three[3]
         // stands twice in b.cat.
         t.Command('F', 'S');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEnter);
         t.Command('F', 'O');
         t.backend.Key(key::kEscape);
         saveYes(t);
       },
       "b.cat", With(Diary("b", 1), {three[3], three[3]})},
      {"new entry written after opening",
       [&](EntryTest& t) {
         t.OpenDiary(2, "pw");
         t.Command('F', 'O');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
         // Replaces the text in memory, so record 4 no longer holds it. The form still offers the
         // date and heading of entry 3, the last one read, and the appended record carries them
         // with the new text.
         t.NewEntry("other", "other text");
         t.Command('F', 'O');
         t.backend.Key(key::kEscape);
         saveYes(t);
       },
       "work.cat", With(three, {{three[3].date, three[3].heading, "other text"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScript();
    WriteDiary("work.cat", three);
    WriteDiary("b.cat", Diary("b", 1));
    c.keys(*this);
    Exit();
    EXPECT_EQ(Run().status, 0);
    EXPECT_EQ(ReadDiary(c.diary), c.expected);
  }
}

// Y writes over the opened entry's own record wherever deletions moved it, and appends it once
// it is itself deleted (its text kept); the records read back.
TEST_F(EntryTest, YesFollowsTheOpenedEntryThroughDeletions) {
  const std::vector<Rec> three = Diary("pw", 3);
  const Rec edited{three[2].date, three[2].heading, "edited " + three[2].text};
  struct Case {
    const char* name;
    std::vector<int> deleteKeys;  // in the Delete list, newest first
    std::vector<Rec> expected;
  } cases[] = {
      {"an earlier entry deleted", {key::kDown, key::kDown, key::kEnter}, {three[0], edited, three[3]}},
      {"the opened entry deleted", {key::kDown, key::kEnter}, {three[0], three[1], three[3], edited}},
      {"a later entry deleted", {key::kEnter}, {three[0], three[1], edited}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScript();
    WriteDiary("work.cat", three);
    OpenDiary(1, "pw");
    Command('F', 'O');
    backend.Keys({key::kDown, key::kEnter});  // entry 2, record 3
    backend.Text("edited ");
    backend.Key(key::kEscape);
    Command('E', 'D');
    for (int k : c.deleteKeys) backend.Key(k);
    Command('F', 'S');
    backend.Keys({key::kEnter, key::kEnter});
    Answer("Y");
    Exit();
    EXPECT_EQ(Run().status, 0);
    EXPECT_EQ(ReadDiary("work.cat"), c.expected);
  }
}

TEST_F(EntryTest, AFailedWriteEndsTheProgramWithItsReportAndKeepsTheDiary) {
  WriteDiary("work.cat", Diary("pw", 1));
  OpenDiary(1, "pw");
  NewEntry("abc", "lost");
  Command('F', 'S');
  RunResult result;
  {
    // Created after the diary is written and alive for the run alone, so the checks below read the
    // file without it.
    FileFaultForTest fault(FileCall::Write, 1, ENOSPC);
    result = Run();
  }
  EXPECT_EQ(result.status, 1);
  // rfind from position 0 compares the beginning only; the address at the end may vary.
  EXPECT_EQ(result.message.rfind("Disk full in module PENWICK1 at address ", 0), 0u) << result.message;
  EXPECT_FALSE(session->diary.IsOpen());
  EXPECT_EQ(ReadDiary("work.cat"), Diary("pw", 1));
}

TEST_F(EntryTest, EntriesAndDiarySwitchesKeepOneFrameAndOneEntryWindow) {
  WriteDiary("a.cat", Diary("a", 1));
  OpenDiary(1, "a");
  // A window left behind by any of these ten entries or five switches would raise the count and
  // the bytes checked below.
  for (int i = 0; i < 5; ++i) {
    NewEntry("first", "one");
    NewEntry("second", "two");
    Command('E', 'A');
    OpenDiary(1, "a");
  }
  Command('F', 'C');
  backend.Key(key::kEscape);
  EXPECT_EQ(Run().status, kExitScriptEnded);  // ends waiting on the menu bar
  EXPECT_EQ(OpenWindowCount(), 2);
  // 7338 + 6306 = 13644 bytes. Both windows are still open because no Exit was queued.
  EXPECT_EQ(WindowStackBytesUsed(), (6 + 2 * 47 * 78) + (6 + 2 * 42 * 75));
  EXPECT_EQ(At(1, 34, 11), "  Penwick  ");
  EXPECT_EQ(At(4, 27, 29), "You have not saved this entry");
}

}  // namespace
}  // namespace penwick::apptest
