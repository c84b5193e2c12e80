#include <cerrno>

#include "support/harness.h"

using namespace penwick;

namespace {

class MachineTest : public ScreenTest {};

TEST_F(MachineTest, TextAtTheCursorWrapsAndScrollsAtTheLastRow) {
  SetColour(0, 3);
  LocateCursor(50, 75);
  PrintText("abcdefgh");
  // Past column 80 the text went on at row 50 after the screen scrolled up one row.
  EXPECT_EQ(At(49, 75, 6), "abcdef");
  EXPECT_EQ(At(50, 1, 2), "gh");
  EXPECT_EQ(Attr(50, 1), 48);
  EXPECT_EQ(CursorRow(), 50);
  EXPECT_EQ(CursorCol(), 3);
  LocateCursor(10, 1);
  PrintText(std::string(80, 'x'));
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(MachineTest, PagesAreWrittenAndShownSeparately) {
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

// A row counts as changed only when one of its cells took a new value; a frame clears the
// rows of the page it showed.
TEST_F(MachineTest, RowsAreMarkedChangedOnlyByNewContent) {
  auto rows = [] { return TheScreen().changedRows[0]; };
  auto bit = [](int row) { return uint64_t{1} << (row - 1); };
  FlushScreen();
  EXPECT_EQ(rows(), 0u);
  const uint64_t before = TheScreen().generation;
  PokeCell(3, 4, Cell{' ', 7});  // what the cell holds already
  const Cell same[3] = {{' ', 7}, {' ', 7}, {' ', 7}};
  PokeCells(5, 78, same);
  EXPECT_EQ(TheScreen().generation, before);  // nothing for a frame to do
  LocateCursor(7, 1);
  PrintText("   ");
  PrintAt(8, 1, " ", 7);
  EXPECT_EQ(rows(), 0u);

  PokeCell(3, 4, Cell{'a', 7});
  LocateCursor(7, 1);
  PrintText("  b");
  EXPECT_EQ(rows(), bit(3) | bit(7));
  FlushScreen();
  EXPECT_EQ(rows(), 0u);

  // A page shown again after the other one was is compared whole.
  SetActivePage(1);
  PrintAt(1, 1, "one", 7);
  EXPECT_EQ(rows(), 0u);
  SetVisualPage(1);
  FlushScreen();
  EXPECT_EQ(TheScreen().changedRows[1], 0u);
  SetVisualPage(0);
  EXPECT_EQ(rows(), kAllRows);
}

// A run of cells is cut at both ends of the row, and read back as it stands.
TEST_F(MachineTest, RowSpansStayWithinTheirRow) {
  const Cell abc[3] = {{'a', 7}, {'b', 7}, {'c', 7}};
  PokeCells(4, 79, abc);
  EXPECT_EQ(At(4, 79, 2), "ab");
  EXPECT_EQ(At(5, 1, 1), " ");  // nothing spilled onto the next row
  PokeCells(6, -1, abc);
  EXPECT_EQ(At(6, 1, 2), "c ");
  std::span<const Cell> back = PeekCells(4, 78, 10);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1], abc[0]);
  EXPECT_EQ(back[2], abc[1]);
  SetTextMode(40, 25);
  EXPECT_EQ(PeekCells(1, 30, 20).size(), 11u);
}

TEST_F(MachineTest, TicksRunAboutEighteenTimesASecondOfVirtualTime) {
  int ticks = 0;
  int id = AddTickHandler([&] { ++ticks; });
  SleepMs(1000);
  EXPECT_EQ(ticks, 18);
  SleepMs(9000);
  EXPECT_EQ(ticks, 182);
  RemoveTickHandler(id);
  SleepMs(1000);
  EXPECT_EQ(ticks, 182);
}

TEST_F(MachineTest, KeysWaitInTheBufferUntilTaken) {
  backend.Keys({'a'});
  backend.TypeAhead({key::kUp, key::kDown});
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
  EXPECT_FALSE(WaitForKeyReady(1000));
  EXPECT_EQ(NowMs() - start, 1000);
  EXPECT_TRUE(WaitForKeyReady(1000));
  EXPECT_EQ(WaitForKey(), 'b');
  auto end = Run([] { WaitForKey(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kExitScriptEnded);
}

TEST(FatalReport, NamesMessageModuleAndPlace) {
  EXPECT_EQ(FatalReport(ENOSPC, "PENWICK1", "WriteRecord", 42),
            "Disk full in module PENWICK1 at address WriteRecord:42");
  EXPECT_EQ(FatalReport(EIO, "MENU", "PickList", 7),
            "Device I/O error in module MENU     at address PickList:7");
}

// The end of a fatal error carries its errno beside the report, so that a caller that tells
// what failed in words of its own need not cut the report apart.
TEST(FatalReport, TheEndCarriesTheErrnoBesideTheReport) {
  std::optional<ProgramEnd> end = CatchEnd([] { FatalError(ENOSPC, "PENWICK1", "WriteRecord", 42); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kExitFatal);
  EXPECT_EQ(end->message, "Disk full in module PENWICK1 at address WriteRecord:42");
  EXPECT_EQ(end->errnoValue, ENOSPC);
  end = CatchEnd([] { EndProgram(kExitBreak, "*Break*"); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->errnoValue, 0);
}

TEST(FatalReport, EveryErrnoHasItsNumberAndMessage) {
  // clang-format off
  const struct {
    int err, number;
    const char* message;
  } cases[] = {
      {ENOENT, 53, "File not found"},         {ENOTDIR, 76, "Path not found"},
      {EACCES, 70, "Permission denied"},      {EPERM, 70, "Permission denied"},
      {EROFS, 70, "Permission denied"},       {EISDIR, 75, "Path/File access error"},
      {ELOOP, 75, "Path/File access error"},  {EBUSY, 75, "Path/File access error"},
      {ENAMETOOLONG, 64, "Bad file name"},    {EINVAL, 64, "Bad file name"},
      {EILSEQ, 64, "Bad file name"},          {EEXIST, 58, "File already exists"},
      {ENOTEMPTY, 58, "File already exists"}, {ENOSPC, 61, "Disk full"},
      {EDQUOT, 61, "Disk full"},              {EFBIG, 61, "Disk full"},
      {EIO, 57, "Device I/O error"},          {EMFILE, 67, "Too many files"},
      {ENFILE, 67, "Too many files"},         {EXDEV, 74, "Rename across disks"},
      {ENOMEM, 7, "Out of memory"},           {EBADF, 52, "Bad file name or number"},
      {ENXIO, 68, "Device unavailable"},      {ENODEV, 68, "Device unavailable"},
      {ETIMEDOUT, 24, "Device timeout"},      {ERANGE, 63, "Bad record number"},
      {EAGAIN, 24, "Device timeout"},         {EPIPE, 57, "Device I/O error"},  // EPIPE: not in the table
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(RuntimeErrorNumber(c.err), c.number) << c.err;
    EXPECT_STREQ(RuntimeErrorMessage(c.number), c.message) << c.number;
    EXPECT_EQ(FatalMessage(c.err), c.message) << c.err;
  }
}

}  // namespace
