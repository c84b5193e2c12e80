/*
 * Runs the print command against a simulated printer and compares the bytes it received with pages
 * built by hand. A test sets up the session's entry or a diary file in a temporary folder, calls
 * Print with command code 41 for the entry in memory or 42 for the whole diary, then looks at the
 * backend's printed text and bell count. The backend keeps adding to both, so tests that print
 * more than once clear them in between. Printer trouble is played through the port status values
 * and the failure switches of the backend. The last test covers the word splitting services
 * directly.
 */
#include "app/printing.h"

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

const std::string kEnd = "\r\n";

// One printed page, put together from its parts as the printer must receive them.
std::string Page(const std::string& diary, const std::string& heading, const std::string& dateLine,
                 const std::vector<std::string>& lines) {
  // Control sequences are followed by a line end just as text lines are. The caller supplies the
  // leading blank of a text line and any padding of the heading, so a difference in either shows
  // up in the comparison.
  std::string p;
  // Braces make a one-character string holding code 10; parentheses, as in std::string(20, ' '),
  // would take a count instead.
  p += std::string{10} + kEnd + std::string{10} + kEnd;
  p += std::string{27, 'l', 8} + kEnd;
  p += std::string{27, 'E'} + kEnd;
  p += "          Diary: " + diary + "    Heading: " + heading + kEnd;
  p += "               " + dateLine + kEnd;
  p += std::string{27, 'F'} + kEnd;
  for (const std::string& l : lines) p += l + kEnd;
  p += std::string{12} + kEnd;
  return p;
}

// The separator goes before each word but the first, so Repeat("two", 3, "  ") has two gaps and no
// trailing blanks. A count of zero gives an empty string.
std::string Repeat(const std::string& word, int n, const char* between = " ") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? between : "") + word;
  return out;
}

class PrintingTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    FreshRecords();
    // The name is padded with blanks to twelve characters, yet the page must show only "work".
    session->program.currentDiaryName = "work.cat    ";
    // Port 0 accepts printing from the start; tests about a missing printer overwrite this value.
    backend.printerStatus[0] = 144;
    dir = temp.Path();
  }
  void TearDown() override { session->diary.Close(); }
  // Empty when the command returned normally, otherwise how the program ended. The check for the
  // main menu is only made if PrintCommand returns, so a fatal end has to be checked by the
  // caller.
  std::optional<ProgramEnd> Print(int commandCode) {
    session->menu.commandCode = commandCode;
    return Run([&] { EXPECT_EQ(PrintCommand(*session), Place::MainMenu); });
  }
  support::TempDir temp{"print"};
  std::string dir;
};

TEST_F(PrintingTest, EntryPageToTheByte) {
  session->entry.openedRecord = 2;  // as opened from the list
  session->entry.loadedDate = "12/21/93";
  session->entry.loadedHeading = "Shopping            ";
  session->entry.entryText = "Bought bread and milk";
  EXPECT_FALSE(Print(41).has_value());
  EXPECT_EQ(backend.printed,
            Page("work", "Shopping            ", "Tuesday 21 Dec 1993", {" Bought bread and milk"}));
  EXPECT_EQ(backend.bells, 0);
}

// An entry written since the last one was opened is printed under its own date and heading,
// not under those of the entry read before it.
TEST_F(PrintingTest, AnEntryNotOpenedFromTheListPrintsItsOwnDateAndHeading) {
  // Unlike the test before, openedRecord is not set here, which makes the command use entryDate
  // and entryHeading. The eight letters of "Shopping" must come out padded to twenty characters.
  session->entry.loadedDate = "01/01/90";
  session->entry.loadedHeading = "Someone else        ";
  session->entry.entryDate = "12/21/93";
  session->entry.entryHeading = "Shopping";
  session->entry.entryText = "Bought bread and milk";
  EXPECT_FALSE(Print(41).has_value());
  EXPECT_EQ(backend.printed,
            Page("work", "Shopping            ", "Tuesday 21 Dec 1993", {" Bought bread and milk"}));
}

TEST_F(PrintingTest, WordsFillLinesOfSixtyCharacters) {
  // Six nine-letter words and five blanks take 59 characters, and a seventh would make 69, so it
  // moves to the next line. Ten-letter words break after five (54 characters), since six need 65.
  // Text without words still gives one empty line.
  const std::string nine = "abcdefghi", ten = "abcdefghij", seventy(70, 'w'), sixty(60, 's');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"      ", {""}},
      {Repeat(nine, 7), {" " + Repeat(nine, 6), " " + nine}},
      {Repeat(ten, 6), {" " + Repeat(ten, 5), " " + ten}},
      {Repeat("two", 3, "  "), {" two two two"}},
      // A word too long for any line stands whole on its own line; printing goes on.
      {"ab " + seventy + " cd", {" ab", " " + seventy, " cd"}},
      {seventy + " cd", {" " + seventy, " cd"}},
      {"ab " + seventy, {" ab", " " + seventy}},
      {sixty + " " + seventy, {" " + sixty, " " + seventy}},
      {std::string(59, 'f') + " g", {" " + std::string(59, 'f'), " g"}},
  };
  session->entry.openedRecord = 2;
  session->entry.loadedDate = "12/21/93";
  for (const Case& c : cases) {
    backend.printed.clear();
    session->entry.entryText = c.text;
    EXPECT_FALSE(Print(41).has_value());
    EXPECT_EQ(backend.printed, Page("work", "", "Tuesday 21 Dec 1993", c.lines)) << c.text;
  }
}

// The name is cut at the first dot, so "a.b.cat" prints as "a", and then to nine characters:
// "longername" loses its last letter while "ninechars" stays whole. Letter case is kept.
TEST_F(PrintingTest, DiaryNameIsThePartBeforeTheDot) {
  struct Case {
    std::string name, printed;
  } cases[] = {
      {"WORK.CAT    ", "WORK"},       {"a.b.cat", "a"}, {"longername.cat", "longernam"},
      {"ninechars.cat", "ninechars"}, {"", ""},
  };
  session->entry.openedRecord = 2;
  // Year 05 must print as 2005, where the 93 of the other tests prints as 1993.
  session->entry.loadedDate = "01/05/05";
  for (const Case& c : cases) {
    backend.printed.clear();
    session->program.currentDiaryName = c.name;
    EXPECT_FALSE(Print(41).has_value());
    EXPECT_EQ(backend.printed, Page(c.printed, "", "Wednesday 05 Jan 2005", {""})) << c.name;
  }
}

TEST_F(PrintingTest, DiaryPrintsEveryEntryOldestFirst) {
  {
    // The block closes the stream, so the records are written out before the diary is opened.
    // Record 1 is the header and must not get a page.
    std::ofstream out(dir + "/work.cat", std::ios::binary);
    out << support::StoredRecord("12/01/93", "", "header")
        << support::StoredRecord("12/21/93", "First", "one two")
        << support::StoredRecord("12/22/93", "Second", "")
        << support::StoredRecord("01/05/94", "Third", Repeat("word", 20));
  }
  ASSERT_TRUE(support::Opened(session->diary, dir + "/work.cat"));
  // These values match nothing in the file, so printing that loaded its records into the session's
  // entry and left them there would be noticed below.
  session->entry.entryText = "unsaved words";
  session->entry.loadedDate = "11/11/93";
  session->entry.loadedHeading = "Opened before";
  EXPECT_FALSE(Print(42).has_value());
  // Headings fill twenty characters: "First" has five, so substr(5) leaves the fifteen blanks it
  // needs.
  const std::string pad(20, ' ');
  EXPECT_EQ(backend.printed, Page("work", "First" + pad.substr(5), "Tuesday 21 Dec 1993", {" one two"}) +
                                 Page("work", "Second" + pad.substr(6), "Wednesday 22 Dec 1993", {""}) +
                                 Page("work", "Third" + pad.substr(5), "Wednesday 05 Jan 1994",
                                      {" " + Repeat("word", 12), " " + Repeat("word", 8)}));
  // The entry held in memory, saved or not, is still there afterwards.
  EXPECT_EQ(session->entry.entryText, "unsaved words");
  EXPECT_EQ(session->entry.loadedDate, "11/11/93");
  EXPECT_EQ(session->entry.loadedHeading, "Opened before");
}

TEST_F(PrintingTest, DiaryWithoutEntriesPrintsNothing) {
  { std::ofstream(dir + "/work.cat", std::ios::binary) << support::StoredRecord("12/01/93", "", "header"); }
  ASSERT_TRUE(support::Opened(session->diary, dir + "/work.cat"));
  EXPECT_FALSE(Print(42).has_value());
  EXPECT_EQ(backend.printed, "");
}

// One usable port among the four is enough, whichever it is. It needs bits 128 and 16 together:
// 144 is just these, and 208 adds 64, which does no harm. 145 and 152 are 144 plus bit 1 or bit 8,
// and both are refused.
TEST_F(PrintingTest, AnyPortNotBusyAndSelectedLetsPrintingGoAhead) {
  struct Case {
    int status[4];
    bool prints;
  } cases[] = {
      {{0, 144, 0, 0}, true},      {{0, 0, 0, 208}, true},       {{16, 48, 0, 208}, true},
      {{0, 0, 0, 0}, false},       {{16, 128, 145, 200}, false},  // busy, not selected, or an error bit
      {{48, 152, 209, 80}, false},
  };
  session->entry.openedRecord = 2;
  session->entry.loadedDate = "12/21/93";
  for (const Case& c : cases) {
    backend.printed.clear();
    backend.bells = 0;
    for (int p = 0; p < 4; ++p) backend.printerStatus[p] = c.status[p];
    EXPECT_FALSE(Print(41).has_value());
    EXPECT_EQ(!backend.printed.empty(), c.prints) << c.status[0] << " " << c.status[1];
    // A refusal sounds the bell three times; a successful print is silent.
    EXPECT_EQ(backend.bells, c.prints ? 0 : 3);
  }
}

TEST_F(PrintingTest, NoPrinterGivesTheMessageForTwoSecondsAndClearsRowFour) {
  backend.printerStatus[0] = 0;
  PrintAt(4, 1, std::string(80, 'Z'), 30);
  int64_t first = -1, last = -1;
  int attr = 0;
  // Print does not return until the message is gone, so the screen has to be watched from a tick
  // handler while it waits.
  int watch = AddTickHandler([&] {
    if (TextAt(0, 4, 22, 34) != "Printer is not responding properly") return;
    if (first < 0) first = TickMs(), attr = AttrAt(0, 4, 22);
    last = TickMs();
  });
  for (int code : {41, 42}) {
    first = last = -1;
    backend.bells = 0;
    int64_t start = NowMs();
    EXPECT_FALSE(Print(code).has_value());
    EXPECT_EQ(NowMs() - start, 2000);
    // Sampled once a tick, the message is seen for up to two ticks less.
    EXPECT_LE(last - first, 2000);
    // A tick lasts about 55 ms, so up to 110 ms of the two seconds can fall outside the first and
    // last sample.
    EXPECT_GT(last - first, 2000 - 2 * 55);
    EXPECT_EQ(attr, 14 + 16 * 1);
    EXPECT_EQ(backend.bells, 3);
    EXPECT_EQ(backend.printed, "");
    // The message has 34 characters from column 22, but forty columns are cleared, 22 to 61. The
    // Z's on both sides must survive: 21 + 40 + 19 = 80.
    EXPECT_EQ(Row(4), std::string(21, 'Z') + std::string(40, ' ') + std::string(19, 'Z'));
    EXPECT_EQ(Attr(4, 22), 1 + 16 * 1);
    EXPECT_EQ(Attr(4, 61), 1 + 16 * 1);
    EXPECT_EQ(Attr(4, 62), 30);
  }
  // The handler refers to local variables of this test, so it must be gone before they are.
  RemoveTickHandler(watch);
}

TEST_F(PrintingTest, AKeyEndsTheWaitEarlyAndStaysInTheBuffer) {
  backend.printerStatus[0] = 0;
  backend.Pause(500);
  backend.Key('x');
  int64_t start = NowMs();
  EXPECT_FALSE(Print(41).has_value());
  // The key arrives after 500 ms and must cut the two-second wait short almost at once.
  EXPECT_LT(NowMs() - start, 600);
  EXPECT_GE(NowMs() - start, 500);
  ASSERT_TRUE(PeekKeyReady());
  EXPECT_EQ(GetKey(), 'x');
}

TEST_F(PrintingTest, APrinterFaultWhilePrintingIsFatal) {
  backend.printerFails = true;
  auto end = Print(41);
  // Stops the test here if there is no value, because the next lines dereference it.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, kExitFatal);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix;
  // the rest of the message is free.
  EXPECT_EQ(end->message.rfind("Device I/O error in module PENWICK1", 0), 0u) << end->message;
}

// A printer that stops taking bytes in the middle of the diary: the pages it took stay taken,
// the user is told as when no printer answers, and no further page is tried.
TEST_F(PrintingTest, APrinterThatStopsTakingBytesEndsThePrintingWithTheMessage) {
  {
    std::ofstream out(dir + "/work.cat", std::ios::binary);
    out << support::StoredRecord("12/01/93", "", "header")
        << support::StoredRecord("12/21/93", "First", "one")
        << support::StoredRecord("12/22/93", "Second", "two")
        << support::StoredRecord("12/23/93", "Third", "three");
  }
  ASSERT_TRUE(support::Opened(session->diary, dir + "/work.cat"));
  PrintAt(4, 1, std::string(80, 'Z'), 30);
  bool told = false;
  // Once set, told stays true, since the message has been cleared again by the time Print returns.
  int watch = AddTickHandler([&] { told = told || At(4, 22, 34) == "Printer is not responding properly"; });
  // With 1 the first page is taken and the second is not. Three bells in all show that the message
  // came once and the third entry was not tried.
  backend.printerStallsAfter = 1;
  EXPECT_FALSE(Print(42).has_value());
  RemoveTickHandler(watch);
  EXPECT_TRUE(told);
  EXPECT_EQ(backend.bells, 3);
  EXPECT_EQ(backend.printed, Page("work", "First" + std::string(15, ' '), "Tuesday 21 Dec 1993", {" one"}));
  EXPECT_EQ(Row(4), std::string(21, 'Z') + std::string(40, ' ') + std::string(19, 'Z'));

  backend.printed.clear();
  backend.bells = 0;
  // With 0 not even the first page is taken, and printing a single entry must report it in the
  // same way, leaving the entry's text alone.
  backend.printerStallsAfter = 0;
  session->entry.entryText = "kept";
  EXPECT_FALSE(Print(41).has_value());
  EXPECT_EQ(backend.bells, 3);
  EXPECT_EQ(session->entry.entryText, "kept");
}

// Only blanks separate words, and a run of them counts as one gap; tabs and control characters
// belong to the word. Words are numbered from 1, and a number outside the range gives an empty
// string. TextLength counts the blanks too, so three blanks have length 3 but no words.
TEST_F(PrintingTest, WordServices) {
  struct Case {
    std::string text;
    int count;
    std::vector<std::string> words;
  } cases[] = {
      {"", 0, {}},
      {"   ", 0, {}},
      {"one", 1, {"one"}},
      {"  lead and  trail  ", 3, {"lead", "and", "trail"}},
      {"tab\tis\x01not-a-blank x", 2, {"tab\tis\x01not-a-blank", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountWords(c.text), c.count) << c.text;
    for (int i = 1; i <= c.count; ++i) EXPECT_EQ(GetWord(c.text, i), c.words[static_cast<size_t>(i) - 1]);
    EXPECT_EQ(GetWord(c.text, c.count + 1), "");
    EXPECT_EQ(GetWord(c.text, 0), "");
    EXPECT_EQ(TextLength(c.text), static_cast<int>(c.text.size()));
  }
}

}  // namespace
