/*
 * Checks that the lock screen hides the diary on text page 1 and gives page 0 back unchanged once
 * the right password is typed. The fixture draws a known screen and records its rows, each test
 * queues typing and pauses, and Lock plays them. MessageWatch samples page 1 on each tick
 * meanwhile, to measure how long a refusal stays up.
 */
#include "app/commands.h"
#include "services/clock.h"
#include "services/keyboard.h"
#include "sessionfixture.h"
#include "support/harness.h"

using namespace penwick;

namespace {

class LockScreenTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    FreshRecords();
    ResetClock();
    session->program.currentPassword = "secret";
    // A normal screen to come back to: text, a cursor somewhere, colours, a hidden cursor.
    PrintAt(10, 5, "the diary behind the lock", 30);
    LocateCursor(12, 30);
    SetColour(7, 1);
    SetCursorVisible(false);
    SetCursorShape(6, 7);
    // Taken after all the drawing above. Screen rows count from 1, so row r is kept at index r -
    // 1.
    for (int r = 1; r <= 50; ++r) before.push_back(Row(r));
  }
  // Undoes the clock started by the last test, which makes this call with 1 at the end.
  void TearDown() override { SetClock(2, 60, 49, 0, 0); }

  // An empty result means the lock was opened; a filled one means the script ran out while still
  // locked.
  std::optional<ProgramEnd> Lock() {
    return Run([&] { EXPECT_EQ(LockScreen(*session), Place::MainMenu); });
  }
  void ExpectNormalScreenBack() {
    EXPECT_EQ(ActivePage(), 0);
    EXPECT_EQ(TheScreen().visualPage, 0);
    for (int r = 1; r <= 50; ++r) EXPECT_EQ(Row(r), before[static_cast<size_t>(r) - 1]) << "row " << r;
    EXPECT_EQ(Attr(10, 5), 30);
    EXPECT_EQ(CursorRow(), 12);
    EXPECT_EQ(CursorCol(), 30);
    EXPECT_EQ(CurrentForeground(), 7);
    EXPECT_EQ(CurrentBackground(), 1);
    EXPECT_FALSE(CursorVisible());
    int start, end;
    GetCursorShape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
  }

  std::vector<std::string> before;
};

// When "Incorrect password" was first and last on page 1, sampled every tick.
struct MessageWatch {
  std::vector<std::pair<int64_t, int64_t>> shown;
  bool on = false;
  int id;
  MessageWatch() {
    // The handler keeps a pointer to this object, so the destructor has to remove it before the
    // object goes.
    id = AddTickHandler([this] {
      bool now = TextAt(1, 20, 25, 18) == "Incorrect password";
      // A new showing starts only if the text was absent at the tick before; two messages without
      // a gap would count as one.
      if (now && !on) shown.push_back({TickMs(), TickMs()});
      if (now) shown.back().second = NowMs();
      on = now;
    });
  }
  ~MessageWatch() { RemoveTickHandler(id); }
};

// Sampled once a tick, a showing of ms milliseconds is seen for up to two ticks less.
void ExpectShownFor(const std::pair<int64_t, int64_t>& shown, int ms) {
  EXPECT_LE(shown.second - shown.first, ms);
  // For 2000 ms the measured span must lie above 1890 and at most at 2000.
  EXPECT_GT(shown.second - shown.first, ms - 2 * 55);
}

TEST_F(LockScreenTest, ThePromptIsBlackOnBlackOnPageOne) {
  backend.Text("secr");
  auto end = Lock();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, kExitScriptEnded);
  EXPECT_EQ(ActivePage(), 1);
  EXPECT_EQ(TheScreen().visualPage, 1);
  EXPECT_EQ(At(1, 1, 5, 1), "secr ");
  EXPECT_EQ(Attr(1, 1, 1), 0);
  EXPECT_EQ(Attr(1, 4, 1), 0);
  // The normal screen's text must still stand on page 0 while page 1 is shown.
  EXPECT_EQ(Row(10, 0), before[9]);
}

TEST_F(LockScreenTest, RightPasswordUnlocksAtOnce) {
  struct Case {
    std::string password, typed;
  } cases[] = {
      {"secret", "secret"},
      {"", ""},  // a diary without a password: Enter alone
      {"two words", "two words"},
  };
  for (const Case& c : cases) {
    session->program.currentPassword = c.password;
    // Cleared for each case, so a bell is charged to the password that caused it.
    backend.bells = 0;
    backend.Text(c.typed);
    backend.Key(key::kEnter);
    EXPECT_FALSE(Lock().has_value()) << c.password;
    EXPECT_EQ(backend.bells, 0);
    ExpectNormalScreenBack();
  }
}

TEST_F(LockScreenTest, AWrongLineBeepsAndShowsTheMessageForTwoSeconds) {
  MessageWatch watch;
  backend.Text("Secret");
  backend.Key(key::kEnter);
  // A key would cut the message short, so typing waits until it has gone by itself.
  backend.Pause(2500);  // longer than the message stays
  backend.Text("secret");
  backend.Key(key::kEnter);
  EXPECT_FALSE(Lock().has_value());
  EXPECT_EQ(backend.bells, 1);
  ASSERT_EQ(watch.shown.size(), 1u);
  ExpectShownFor(watch.shown[0], 2000);
  // The message is wiped in black.
  EXPECT_EQ(At(20, 25, 22, 1), std::string(22, ' '));
  EXPECT_EQ(Attr(20, 25, 1), 0);
  ExpectNormalScreenBack();
}

TEST_F(LockScreenTest, ThereIsNoLimitOfAttempts) {
  // The line is read as a value: the quoted blank counts, a trailing blank does not.
  const char* wrong[] = {"wrong0", "SECRET", "\"secret \"", "secre", "wrong4"};
  // Without quotes the trailing blank is dropped, so "secret " opens the lock below; within quotes
  // it belongs to the value, which then differs from the password.
  for (const char* w : wrong) {
    backend.Text(w);
    backend.Key(key::kEnter);
    backend.Pause(2500);
  }
  backend.Text("secret ");
  backend.Key(key::kEnter);
  MessageWatch watch;
  EXPECT_FALSE(Lock().has_value());
  EXPECT_EQ(backend.bells, 5);
  ASSERT_EQ(watch.shown.size(), 5u);
  for (const auto& shown : watch.shown) ExpectShownFor(shown, 2000);
  // Every attempt started again at row 1; earlier typing stays there unseen.
  EXPECT_EQ(At(1, 1, 9, 1), "secret  \"");
  ExpectNormalScreenBack();
}

TEST_F(LockScreenTest, AKeyDuringTheMessageEndsTheWaitAndStartsTheNextLine) {
  MessageWatch watch;
  backend.Text("wrong");
  backend.Key(key::kEnter);
  backend.Pause(500);
  backend.Text("secret");
  backend.Key(key::kEnter);
  EXPECT_FALSE(Lock().has_value());
  ASSERT_EQ(watch.shown.size(), 1u);
  ExpectShownFor(watch.shown[0], 500);
  // The s that ends the wait must also be the first letter of the new line: if it were lost,
  // "ecret" would be refused with a second bell.
  EXPECT_EQ(backend.bells, 1);
  ExpectNormalScreenBack();
}

TEST_F(LockScreenTest, TheClockRunsOnUnseenOnPageZero) {
  backend.SetClock(WallClock{1993, 12, 21, 2, 10, 0, 0});
  SetClock(2, 60, 49, 0, 1);
  // Gives the clock time to draw itself before its seconds are read from the screen.
  SleepMs(1500);
  auto seconds = [&] { return std::stoi(At(2, 66, 2)); };
  int before = seconds();
  backend.Pause(5000);
  backend.Text("secret");
  backend.Key(key::kEnter);
  EXPECT_FALSE(Lock().has_value());
  // The pause of 5000 ms must show in full on page 0, though page 1 was on view.
  EXPECT_EQ(seconds(), before + 5);
  EXPECT_EQ(At(2, 60, 6), "10:00:");
  EXPECT_EQ(At(2, 60, 10, 1), std::string(10, ' '));
}

}  // namespace
