/*
 * Exercises the emulated text screen, the tick clock, the key buffer and the wording of fatal
 * errors. The screen, tick and key tests use the fixture's screen and scripted backend, and their
 * steps build on each other: cursor, active page, elapsed time and keys left over carry from one
 * line to the next. The fatal error tests need no fixture, as they only compare returned text.
 */
#include <cerrno>

#include "support/harness.h"

namespace {

class PlatformTest : public ScreenTest {};

TEST_F(PlatformTest, TextAtTheCursorWrapsAndScrollsAtTheLastRow) {
  SetColour(0, 3);
  LocateCursor(50, 75);
  PrintText("abcdefgh");
  // Past column 80 the text went on at row 50 after the screen scrolled up one row.
  EXPECT_EQ(At(49, 75, 6), "abcdef");
  EXPECT_EQ(At(50, 1, 2), "gh");
  // The background sits in the high four bits of the attribute: 3 * 16 + 0 = 48.
  EXPECT_EQ(Attr(50, 1), 48);
  EXPECT_EQ(CursorRow(), 50);
  EXPECT_EQ(CursorCol(), 3);
  LocateCursor(10, 1);
  PrintText(std::string(80, 'x'));
  // Filling column 80 moves the cursor on at once, without waiting for a further character.
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(PlatformTest, PagesAreWrittenAndShownSeparately) {
  PrintAt(1, 1, "zero", 7);
  SetActivePage(1);
  PrintAt(1, 1, "one", 7);
  LocateCursor(5, 5);
  SetActivePage(0);
  EXPECT_EQ(At(1, 1, 4, 0), "zero");
  EXPECT_EQ(At(1, 1, 3, 1), "one");
  EXPECT_EQ(CursorRow(), 1);  // each page keeps its own cursor
  SetVisualPage(1);
  EXPECT_EQ(TheScreen().visualPage, 1);
  EXPECT_EQ(ActivePage(), 0);
}

TEST_F(PlatformTest, TicksRunAboutEighteenTimesASecondOfVirtualTime) {
  int ticks = 0;
  int id = AddTickHandler([&] { ++ticks; });
  SleepMs(1000);
  EXPECT_EQ(ticks, 18);
  SleepMs(9000);
  // Fractions of a tick carry over between sleeps: 18.2 a second gives 182 after ten seconds,
  // where ten whole counts of 18 would give 180.
  EXPECT_EQ(ticks, 182);
  RemoveTickHandler(id);
  SleepMs(1000);
  EXPECT_EQ(ticks, 182);
}

TEST_F(PlatformTest, KeysWaitInTheBufferUntilTaken) {
  backend.Keys({'a'});
  backend.TypeAhead({-72, -80});
  EXPECT_TRUE(PeekKeyReady());
  EXPECT_TRUE(PeekKeyReady());
  EXPECT_EQ(WaitForKey(), 'a');
  EXPECT_TRUE(PeekKeyReady());
  DropKeys();  // the typed-ahead keys go, whether already in the buffer or not
  EXPECT_FALSE(PeekKeyReady());
  backend.Key('x');
  SleepMs(100);
  DropKeys();  // a key the user has not typed yet stays, also across a pause of the program
  EXPECT_EQ(WaitForKey(), 'x');
  backend.Pause(1500);
  backend.Key('b');
  int64_t start = NowMs();
  // The key comes after a 1500 ms pause, so the first wait uses up its full 1000 ms and the second
  // finds the key about 500 ms later.
  EXPECT_FALSE(WaitForKeyReady(1000));
  EXPECT_EQ(NowMs() - start, 1000);
  EXPECT_TRUE(WaitForKeyReady(1000));
  EXPECT_EQ(WaitForKey(), 'b');
  // With the script used up, a wait for a key ends the program instead of blocking.
  auto end = Run([] { WaitForKey(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kExitScriptEnded);
}

TEST(FatalReport, NamesMessageModuleAndPlace) {
  EXPECT_EQ(FatalReport(ENOSPC, "PENWICK1", "WriteRecord", 42),
            "Disk full in module PENWICK1 at address WriteRecord:42");
  // The module name is padded to eight characters, so MENU gets four spaces before the usual one.
  EXPECT_EQ(FatalReport(EIO, "MENU", "PickList", 7),
            "Device I/O error in module MENU     at address PickList:7");
  struct Case {
    int err;
    const char* message;
  };
  const Case cases[] = {{ENOENT, "File not found"},   {EACCES, "Permission denied"},
                        {EPERM, "Permission denied"}, {EEXIST, "File already exists"},
                        {ENOTDIR, "Path not found"},  {ENAMETOOLONG, "Bad file name"},
                        {EMFILE, "Too many files"},   {EXDEV, "Rename across disks"},
                        {ENOMEM, "Out of memory"},    {EISDIR, "Path/File access error"}};
  for (const auto& c : cases) EXPECT_EQ(FatalMessage(c.err), c.message) << c.err;
}

}  // namespace
