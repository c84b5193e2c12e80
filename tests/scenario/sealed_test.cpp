// Sealed diaries in the running program: every command behaves on a sealed diary exactly as on
// its scrambled twin (the same frames on screen, the same contents afterwards), and damaged
// records are named, never shown.
#include <fstream>
#include <functional>

#include "app/state.h"
#include "sealedfixture.h"
#include "support/diarycalls.h"

namespace penwick::apptest {
namespace {

struct Outcome {
  int status;
  std::vector<std::vector<std::string>> frames;
  std::vector<Rec> diary;
  std::string printed, exported;
};

// The same key script on a scrambled diary and on the same diary sealed.
TEST_F(SealedTest, EveryCommandShowsTheSameOnASealedDiary) {
  struct Case {
    const char* command;
    const char* shown;  // what the script must reach
    std::function<void(AppTest&)> keys;
  };
  auto open = [](AppTest& t) { t.OpenDiary(1, "pw"); };
  const Case cases[] = {
      {"entry and save (append)", "a new entry typed in",
       [&](AppTest& t) {
         open(t);
         t.NewEntry("Fresh", "a new entry typed in");
         t.Command('F', 'S');
         t.Exit();
       }},
      {"open and save over it", "Overwrite current entry(Y or N)",
       [&](AppTest& t) {
         open(t);
         t.Command('F', 'O');
         t.backend.Key(key::kDown);
         t.backend.Key(key::kEnter);
         t.backend.Text(" more");
         t.backend.Key(key::kEscape);
         t.Command('F', 'S');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEnter);
         t.Answer("Y");
         t.Exit();
       }},
      {"delete", " 3   12/13/93  heading 3",
       [&](AppTest& t) {
         open(t);
         t.Command('E', 'D');
         t.backend.Key(key::kDown);
         t.backend.Key(key::kEnter);
         t.Command('F', 'O');
         t.backend.Key(key::kEscape);
         t.Exit();
       }},
      {"search with matches, then open one", " 4   12/14/93  heading 4",
       [&](AppTest& t) {
         open(t);
         t.Command('E', 'S');
         t.Answer("entry");
         t.backend.Key(key::kDown);
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
         t.Exit();
       }},
      {"search without matches", "No matches were found",
       [&](AppTest& t) {
         open(t);
         t.Command('E', 'S');
         t.Answer("nowhere");
         t.Exit();
       }},
      {"diary info", "Description: test diary",
       [&](AppTest& t) {
         open(t);
         t.Command('E', 'I');
         t.backend.Key(key::kEnter);
         t.Exit();
       }},
      {"export and import", "enter filename to import: ",
       [&](AppTest& t) {
         open(t);
         t.Command('F', 'O');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
         t.Command('A', 'E');
         t.Answer("out.txt");
         t.Command('A', 'I');
         t.Answer("out.txt");
         t.backend.Key(key::kEnter);
         t.Answer("imported");
         t.backend.Key(key::kEscape);
         t.Command('F', 'S');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEnter);
         t.Answer("N");
         t.Exit();
       }},
      {"print the diary and an entry", "Open",
       [&](AppTest& t) {
         open(t);
         t.Command('P', 'D');
         t.Command('F', 'O');
         t.backend.Key(key::kEnter);
         t.backend.Key(key::kEscape);
         t.Command('P', 'E');
         t.Exit();
       }},
      {"lock screen", "Incorrect password",
       [&](AppTest& t) {
         open(t);
         t.backend.Keys({key::kLeft, key::kLeft, key::kEnter});  // Blank: left of Help, left of File
         t.Answer("wrong");
         t.Answer("pw");
         t.Exit();
       }},
      {"three wrong passwords", "Enter password for work.cat", [&](AppTest& t) {
         t.OpenDiary(1, "pW");
         t.Answer("p w");
         t.Answer("");
       }}};
  const std::vector<Rec> records = Diary("pw", 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Outcome runs[2];
    for (int sealed = 0; sealed < 2; ++sealed) {
      NewScript();
      backend.SetClock(WallClock{1993, 12, 21, 2, 10, 30, 0});
      backend.printerStatus[0] = 144;
      std::filesystem::remove("out.txt");
      if (sealed)
        WriteSealedDiary("work.cat", "pw", records);
      else
        WriteDiary("work.cat", records);
      c.keys(*this);
      runs[sealed].status = Run().status;
      // Only a sealed diary derives a key, and says so while it does.
      for (const auto& frame : backend.frames) {
        if (sealed && frame[10].find("Checking password...") != std::string::npos) continue;
        if (runs[sealed].frames.empty() || runs[sealed].frames.back() != frame)
          runs[sealed].frames.push_back(frame);
      }
      runs[sealed].diary = sealed ? ReadSealedDiary("work.cat", "pw") : ReadDiary("work.cat");
      runs[sealed].printed = backend.printed;
      runs[sealed].exported = FileBytes("out.txt");
      if (sealed) {
        const std::string bytes = FileBytes("work.cat");
        EXPECT_EQ(bytes.compare(0, 8, kSealedMagic), 0);
        EXPECT_EQ(bytes.size() % kSealedRecordSize, 0u);
        EXPECT_FALSE(session->sealing.Unlocked());  // the key is gone with the diary
        // The key kept for an unsaved entry is gone at the end, as is the password.
        EXPECT_FALSE(session->sealedOrigin.Held());
        EXPECT_TRUE(session->program.currentPassword.empty());
      }
    }
    EXPECT_TRUE(Seen(c.shown));
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(runs[1].diary, runs[0].diary);
    EXPECT_EQ(runs[1].printed, runs[0].printed);
    EXPECT_EQ(runs[1].exported, runs[0].exported);
    ASSERT_EQ(runs[1].frames.size(), runs[0].frames.size());
    for (size_t f = 0; f < runs[0].frames.size(); ++f)
      EXPECT_EQ(runs[1].frames[f], runs[0].frames[f]) << "frame " << f;
  }
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// Entry 2 changed on disk, and a cut-off record at the end: both named in the list, neither
// shown; search passes them by; both can be deleted; the other entries stay usable.
TEST_F(SealedTest, DamagedEntriesAreNamedNeverShownAndCanBeDeleted) {
  const std::vector<Rec> records = Diary("pw", 4);
  WriteSealedDiary("work.cat", "pw", records);
  std::string bytes = FileBytes("work.cat");
  bytes[2 * kSealedRecordSize + 500] ^= 0x20;  // entry 2's text
  bytes += std::string(100, 'x');              // a partial fifth entry
  std::ofstream("work.cat", std::ios::binary | std::ios::trunc) << bytes;
  const std::string damaged = std::string(8, ' ') + "  (damaged entry)     ";

  OpenDiary(1, "pw");
  Command('F', 'O');
  backend.Keys({key::kDown, key::kEnter});  // entry 4
  backend.Key(key::kEscape);
  Command('F', 'O');
  backend.Keys({key::kDown, key::kDown, key::kDown, key::kEnter});  // entry 2: refused, and the list again
  backend.Key(key::kEnter);                                         // the notice
  backend.Key(key::kEscape);
  Command('E', 'S');
  Answer("entry");
  backend.Key(key::kEscape);
  Command('E', 'D');
  backend.Key(key::kEnter);  // the partial record, newest
  Command('E', 'D');
  backend.Keys({key::kDown, key::kDown, key::kEnter});  // entry 2
  Command('F', 'O');
  backend.Key(key::kEscape);
  Exit();
  EXPECT_EQ(Run().status, 0);

  EXPECT_TRUE(SeenAt(12, 37, " 5   " + damaged));
  EXPECT_TRUE(SeenAt(15, 37, " 2   " + damaged));
  EXPECT_TRUE(Seen("text of entry 4"));
  EXPECT_TRUE(Seen("This entry is damaged and cannot be read"));
  for (const auto& frame : backend.frames)
    for (const std::string& row : frame) EXPECT_EQ(row.find("text of entry 2"), std::string::npos);
  // Search lists entries 1, 3 and 4 only, oldest first.
  EXPECT_TRUE(SeenAt(12, 37, " 1   " + records[1].date + "  heading 1"));
  EXPECT_TRUE(SeenAt(13, 37, " 2   " + records[3].date + "  heading 3"));
  EXPECT_TRUE(SeenAt(14, 37, " 3   " + records[4].date + "  heading 4"));
  EXPECT_FALSE(SeenAt(15, 37, " 4   "));

  const std::vector<Rec> left = ReadSealedDiary("work.cat", "pw");
  EXPECT_EQ(left, (std::vector<Rec>{records[0], records[1], records[3], records[4]}));
  EXPECT_EQ(FileBytes("work.cat").size(), 4u * kSealedRecordSize);
}

TEST_F(SealedTest, AHeaderThatCannotBeReadSendsBackToTheList) {
  struct Case {
    const char* what;
    size_t at;
    const char* notice;
    bool asksPassword;
  };
  const Case cases[] = {
      {"another version", 8, "Diary is sealed in an unknown format", false},
      // With no entry to prove the password, a damaged header cannot be opened at all.
      {"sealed header fields", 2000, "Diary file is damaged or empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewScript();
    WriteSealedDiary("work.cat", "pw", Diary("pw", 0));
    std::string bytes = FileBytes("work.cat");
    bytes[c.at] ^= 0x02;
    std::ofstream("work.cat", std::ios::binary | std::ios::trunc) << bytes;
    backend.Keys({key::kDown, key::kEnter});
    if (c.asksPassword) Answer("pw");
    backend.Key(key::kEnter);   // the notice
    backend.Key(key::kEscape);  // the list
    EXPECT_EQ(Run().status, 0);
    EXPECT_TRUE(Seen(c.notice));
    EXPECT_EQ(Seen("Enter password for"), c.asksPassword);
    EXPECT_FALSE(Seen("File  Edit"));
    EXPECT_EQ(FileBytes("work.cat"), bytes);
  }
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// A damaged header is told from a wrong password wherever an entry proves the password: the
// diary opens with the typed password (the lock screen takes it) and its entries read and save.
// A damaged salt changes the key, so it still reads as a wrong password.
TEST_F(SealedTest, ADamagedHeaderIsToldFromAWrongPassword) {
  struct Case {
    const char* what;
    size_t at;
    bool opens;
  };
  const Case cases[] = {
      {"password check", 60, true},
      {"sealed header fields", 2000, true},
      {"salt", 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewScript();
    WriteSealedDiary("work.cat", "pw", Diary("pw", 2));
    std::string bytes = FileBytes("work.cat");
    bytes[c.at] ^= 0x01;
    std::ofstream("work.cat", std::ios::binary | std::ios::trunc) << bytes;
    OpenDiary(1, "pw");
    if (c.opens) {
      backend.Key(key::kEnter);  // the notice
      Command('F', 'O');
      backend.Key(key::kEnter);  // the newest entry
      backend.Text("More ");
      backend.Key(key::kEscape);
      Command('F', 'S');
      backend.Keys({key::kEnter, key::kEnter});
      Answer("N");
      backend.Text("H");  // Blank: the lock screen
      backend.Key(key::kEnter);
      Answer("pw");
      Exit();
    } else {
      Answer("pw");
      Answer("pw");
    }
    const int status = Run().status;
    EXPECT_EQ(Seen("Diary is sealed but its header is damaged"), c.opens);
    if (!c.opens) {
      EXPECT_EQ(status, 1);
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Seen("More text of entry 2"));
    EXPECT_TRUE(Seen("Penwick diary"));  // the credits: the lock screen let Exit through
    // The entries and the new one open with the diary's key; the damaged header stays as it was.
    const std::string now = FileBytes("work.cat");
    ASSERT_EQ(now.size(), 4u * kSealedRecordSize);
    EXPECT_TRUE(now.compare(0, kSealedRecordSize, bytes, 0, kSealedRecordSize) == 0);
    SealedKey key;
    std::string fields(kPlainRecordSize, ' ');
    ASSERT_EQ(support::OpenedHeader(now.data(), now.size(), kSmallSealCost, "pw", key, fields.data(),
                                    std::string_view(now).substr(kSealedRecordSize)),
              SealStatus::HeaderDamaged);
    ASSERT_TRUE(OpenEntry(key, now.data() + 3 * kSealedRecordSize, fields.data()));
    EXPECT_EQ(Trimmed(fields.substr(28)), "More text of entry 2");
  }
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

// The key derivation says what it does below the prompt, at each attempt, and the row is the
// window's again once it is done.
TEST_F(SealedTest, EachAttemptShowsCheckingPasswordWhileTheKeyIsDerived) {
  WriteSealedDiary("work.cat", "pw", Diary("pw", 1));
  OpenDiary(1, "wrong");
  Answer("pw");
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_TRUE(SeenInOrder({{11, 9, "Checking password..."},
                           {10, 9, "Enter password for work.cat"},
                           {11, 9, "Checking password..."},
                           {11, 8, std::string(47, ' ')}}));
  int shown = 0;
  for (const auto& frame : backend.frames)
    shown += frame[10].find("Checking password...") != std::string::npos;
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace penwick::apptest
