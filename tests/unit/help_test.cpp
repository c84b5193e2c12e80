/*
 * Checks how help text is split into lines, where help files are looked for, and what the viewer
 * leaves on the screen for a given script of keys. A viewer test writes its files into a temporary
 * help directory, queues the keys, calls ShowHelp through Run and then reads the screen cells.
 * Keys must be queued before Run, because when the script runs out Run stops with the help still
 * displayed, and that picture is what gets compared. Where the keys lead out of help, ShowHelp
 * returns by itself and Run gives no value. Tests that go through a table renew the screen and the
 * script for each case, while the help files stay unless the case replaces them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "help/helpfiles.h"
#include "help/helpviewer.h"
#include "services/keyboard.h"
#include "support/harness.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

// The help window's rows and the start of its text lines.
constexpr int kWindowTop = 14, kWindowBottom = 35, kTitleRow = 15, kTextRow = 17, kTextCol = 13;

class HelpTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir = temp.Path();
    machine.settings.help = dir;  // without the final "/"
  }

  // A fresh screen and key script for the next case of a table.
  void SetUp_Screen() {
    // The help directory and its files are left alone. Fifty rows are needed because the help
    // window reaches down to row 35.
    NewScript();
    InstallBackend(&backend);
    ResetWindows();
    SetTextMode(80, 50);
  }
  void WriteHelp(const std::string& fileName, const std::string& bytes) {
    std::ofstream(dir + "/" + fileName, std::ios::binary) << bytes;
  }
  // What the help window shows, row by row.
  std::string Window() {
    // The newline after each row keeps a search from matching text that runs from the end of one
    // row into the start of the next.
    std::string all;
    for (int r = kWindowTop; r <= kWindowBottom; ++r) all += Row(r) + "\n";
    return all;
  }
  bool Shows(const std::string& text) { return Window().find(text) != std::string::npos; }
  // Line i counts from 0 on the page displayed, not in the file: 0 to 15 are screen rows 17 to 32,
  // columns 13 to 67.
  std::string TextLine(int i) { return At(kTextRow + i, kTextCol, 55); }
  // Keys the help reads after it has discarded what was typed ahead.
  void Later(std::initializer_list<int> keys) {
    // Every key gets its own pause, so none of them is already waiting when help throws away
    // earlier input. Keys given to TypeAhead are the opposite case.
    for (int k : keys) {
      backend.Pause(1000);
      backend.Key(k);
    }
  }

  support::TempDir temp{"help"};
  std::string dir;
};

// Both ends are included, so Lines(1, 20) makes twenty lines, each closed by CR LF.
std::string Lines(int from, int to) {
  std::string bytes;
  for (int i = from; i <= to; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  return bytes;
}

// The text may have at most 55 characters: beyond that the unsigned subtraction wraps around and
// the string constructor throws.
std::string Padded(const std::string& text) { return text + std::string(55 - text.size(), ' '); }

TEST(HelpLinesTest, SplitsAtCarriageReturnsAndStopsAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Some literals are cut in two because a hex escape would take a following "b" or "c" as another
  // digit. The text with a zero byte needs its lengths, 5 and 3, since a plain literal would end
  // at the zero.
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rXb\r\n", {"a", "b"}},  // the byte after CR is skipped, whatever it is
      {"a\nb\r\n", {"a\nb"}},     // a lone LF does not end a line
      {"\r\n\r\n", {"", ""}},
      {"one\r\ntwo\x1Athree\r\n", {"one", "two"}},
      {"a\r\x1A"
       "b\r\n",
       {"a", "b"}},  // a Ctrl-Z right after CR is skipped unseen
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(HelpLines(c.bytes), c.lines);
  }
  // Of 5000 lines the first 256 * 16 = 4096 are kept and the other 904 are dropped without an
  // error.
  std::string big = Lines(1, 5000);
  auto lines = HelpLines(big);
  ASSERT_EQ(lines.size(), 256u * 16u);
  EXPECT_EQ(lines.back(), "line 4096");
}

// Every name the menus ask for is shipped, in the form the viewer shows whole.
TEST(ShippedHelpTest, EveryAskedForFileIsThereWithShortCrLfAsciiLines) {
  // The path starts from this source file, two folders up from tests/unit, so the source tree must
  // be present when the test runs.
  fs::path shipped = fs::path(__FILE__).parent_path() / "../../help";
  const char* names[] = {"FILE1",  "FILE2",  "FILE3",   "FILE4",   "FILE5",    "FILE6",  "FILE11",
                         "FILE12", "FILE13", "FILE14",  "EDIT21",  "EDIT22",   "EDIT23", "EDIT24",
                         "DOS31",  "DOS32",  "PRINT41", "PRINT42", "CALENDAR", "SHELL"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(shipped / (std::string(name) + ".HLP"), std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With fewer than two bytes the subtraction in the next check would wrap around, so the test
    // stops here.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\r') {
        // If the CR is the last byte, index i + 1 equals the size, where std::string yields a zero
        // character; that is reported as a mismatch and is not an invalid read.
        EXPECT_EQ(bytes[i + 1], '\n') << "at " << i;
      } else if (c == '\n') {
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "at " << i;
      } else {
        EXPECT_TRUE(c >= 32 && c < 127) << "byte " << int(c) << " at " << i;
      }
    }
    std::vector<std::string> lines = HelpLines(bytes);
    EXPECT_FALSE(lines.empty());
    // 55 is the width of the text area; the viewer cuts off what goes beyond it.
    for (const auto& line : lines) EXPECT_LE(line.size(), 55u) << line;
  }
}

TEST_F(HelpTest, DirectoryComesFromHelpWithASlashAddedElseFromHelpBelowTheCurrentDirectory) {
  machine.settings.help = "/some/where";
  EXPECT_EQ(HelpDirectory(), "/some/where/");
  machine.settings.help = "/some/where/";
  EXPECT_EQ(HelpDirectory(), "/some/where/");

  machine.settings.help.reset();
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow. The checks in between are EXPECTs, which let the function go on to that last
  // line.
  fs::path cwd = fs::current_path();
  fs::current_path(dir);
  // The fallback counts only once the HELP folder exists, so the same call is made before and
  // after creating it.
  EXPECT_NE(HelpDirectory(), "HELP/");
  fs::create_directory(dir + "/HELP");
  EXPECT_EQ(HelpDirectory(), "HELP/");
  fs::current_path(cwd);
}

TEST_F(HelpTest, NamedFileIsFoundWhateverTheCaseOfItsName) {
  struct Case {
    std::string fileName, asked;
  };
  const Case cases[] = {{"FILE1.HLP", "FILE1"}, {"file1.hlp", "FILE1"}, {"File1.Hlp", "file1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName + " asked as " + c.asked);
    // The folder is emptied for each case; otherwise a file left by the case before, under another
    // spelling, could answer the request.
    fs::remove_all(dir);
    fs::create_directory(dir);
    WriteHelp(c.fileName, "The File menu\r\nsecond line\r\n");
    SetUp_Screen();
    Run([&] { ShowHelp(0, "", 1, c.asked); });  // the script ends while the file is shown
    EXPECT_EQ(TextLine(0), Padded("The File menu"));
    EXPECT_EQ(TextLine(1), Padded("second line"));
    EXPECT_EQ(TextLine(2), Padded(""));
    // The title field is 58 columns wide: 13 blanks, 32 characters of title, 13 blanks.
    EXPECT_EQ(At(kTitleRow, 12, 58),
              std::string(13, ' ') + "HELPMATE : On-line Help Facility" + std::string(13, ' '));
  }
}

TEST_F(HelpTest, TitleIsCentredOrTheKitsOwn) {
  WriteHelp("FILE1.HLP", "x\r\n");
  struct Case {
    std::string title, shown;
  };
  // "Penwick" leaves 58 - 7 = 51 blanks, 25 before it and the odd one after it. A title of 48
  // characters still fits, and one of 49 is replaced by the standard title, not cut.
  const Case cases[] = {
      {"Penwick", std::string(25, ' ') + "Penwick" + std::string(26, ' ')},
      {std::string(48, 'T'), std::string(5, ' ') + std::string(48, 'T') + std::string(5, ' ')},
      {std::string(49, 'T'),
       std::string(13, ' ') + "HELPMATE : On-line Help Facility" + std::string(13, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    SetUp_Screen();
    Run([&] { ShowHelp(0, c.title, 1, "FILE1"); });
    EXPECT_EQ(At(kTitleRow, 12, 58), c.shown);
  }
}

TEST_F(HelpTest, TwentyLinesShowAsPagesOfSixteenAndFour) {
  WriteHelp("FILE11.HLP", Lines(1, 20));
  Later({key::kPgDn});
  Run([&] { ShowHelp(0, "", 1, "FILE11"); });
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TextLine(i), Padded("line " + std::to_string(17 + i)));
  for (int i = 4; i < 16; ++i) EXPECT_EQ(TextLine(i), Padded("")) << i;

  SetUp_Screen();
  // Had the second PgDn gone past the last page, the single PgUp would not bring back page one.
  Later({key::kPgDn, key::kPgDn, key::kPgUp});  // PgDn on the last page stays there
  Run([&] { ShowHelp(0, "", 1, "FILE11"); });
  for (int i = 0; i < 16; ++i) EXPECT_EQ(TextLine(i), Padded("line " + std::to_string(1 + i)));
  EXPECT_FALSE(Shows("line 17"));
}

TEST_F(HelpTest, CtrlZEndsTheTextAndControlCodesShowAsBlanks) {
  std::string longLine(60, 'L');
  WriteHelp("EDIT21.HLP",
            "a\tb\x01"
            "c\r\n" +
                longLine +
                "\r\nend\x1A"
                "hidden\r\nnever\r\n");
  Run([&] { ShowHelp(0, "", 1, "EDIT21"); });
  // Each control code takes exactly one column; the tab is not expanded.
  EXPECT_EQ(TextLine(0), Padded("a b c"));
  EXPECT_EQ(TextLine(1), std::string(55, 'L'));
  // Columns 68 and 69, just after the text area, show that the five surplus letters were dropped
  // and did not spill over.
  EXPECT_EQ(At(kTextRow + 1, kTextCol + 55, 2), "  ");
  EXPECT_EQ(TextLine(2), Padded("end"));
  EXPECT_FALSE(Shows("hidden"));
  EXPECT_FALSE(Shows("never"));
}

TEST_F(HelpTest, TopicListShowsHelpFilesSortedByName) {
  WriteHelp("PRINT41.HLP", "p\r\n");
  WriteHelp("dos31.hlp", "d\r\n");
  WriteHelp("EDIT22.HLP", "e\r\n");
  WriteHelp("NOTES.TXT", "not help\r\n");
  WriteHelp("TOOLONGNM.HLP", "nine characters before the dot\r\n");
  WriteHelp("A.B.HLP", "two dots\r\n");
  fs::create_directory(dir + "/FOLDER.HLP");
  Run([&] { ShowHelp(0, "", 0, ""); });
  EXPECT_TRUE(Shows("Information is available on the following topics"));
  EXPECT_TRUE(Shows("Highlight topic name then press <RETURN>"));
  // Positions in this one string follow reading order, row by row. The lower-case dos31 must come
  // before EDIT22, so the sort ignores case; by byte value it would come last.
  std::string window = Window();
  size_t dos = window.find(" dos31 "), edit = window.find(" EDIT22 "), print = window.find(" PRINT41 ");
  // A missing name gives npos, the largest value, which would satisfy a "less than" check, so
  // presence is settled first.
  ASSERT_NE(dos, std::string::npos);
  ASSERT_NE(edit, std::string::npos);
  ASSERT_NE(print, std::string::npos);
  EXPECT_LT(dos, edit);
  EXPECT_LT(edit, print);
  for (const char* absent : {"NOTES", "TOOLONGNM", "FOLDER", "A.B"}) EXPECT_FALSE(Shows(absent)) << absent;
}

TEST_F(HelpTest, TopicListHoldsAtMostSixtyFiles) {
  for (int i = 1; i <= 61; ++i) {
    char name[16];
    // Two digits make the order by name equal the order by number, so the file left out is T61.
    std::snprintf(name, sizeof name, "T%02d.HLP", i);
    WriteHelp(name, "x\r\n");
  }
  auto topics = HelpTopics(dir + "/");
  ASSERT_EQ(topics.size(), 60u);
  EXPECT_EQ(topics.back(), "T60");
  Run([&] { ShowHelp(0, "", 0, ""); });
  EXPECT_TRUE(Shows(" T60 "));
  EXPECT_FALSE(Shows("T61"));
}

TEST_F(HelpTest, TopicChosenFromTheListReturnsToTheListOnEscape) {
  WriteHelp("FILE1.HLP", "about the File menu\r\n");
  WriteHelp("FILE2.HLP", "about the Edit menu\r\n");
  // The list starts on FILE1; Right moves to FILE2 and Enter opens it.
  Later({key::kRight, key::kEnter});
  Run([&] { ShowHelp(0, "", 0, ""); });
  EXPECT_EQ(TextLine(0), Padded("about the Edit menu"));

  SetUp_Screen();
  Later({key::kRight, key::kEnter, key::kEscape});
  Run([&] { ShowHelp(0, "", 0, ""); });
  EXPECT_TRUE(Shows("Information is available on the following topics"));
  EXPECT_EQ(OpenWindowCount(), 0);  // help keeps what it covers off the window stack
}

TEST_F(HelpTest, NameLongerThanEightOrNotNamedShowsTheTopicList) {
  WriteHelp("FILE1.HLP", "the File menu\r\n");
  struct Case {
    int named;
    std::string name;
  };
  // In turn: a name of nine characters, an empty name, and a usable name that is ignored because
  // the flag before it is 0.
  const Case cases[] = {{1, "FILE1XXXX"}, {1, ""}, {0, "FILE1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp_Screen();
    Run([&] { ShowHelp(0, "", c.named, c.name); });
    EXPECT_TRUE(Shows("Information is available on the following topics"));
    EXPECT_FALSE(Shows("the File menu"));
  }
}

TEST_F(HelpTest, KeysTypedAheadAreDiscardedBeforeTheTopicList) {
  WriteHelp("FILE1.HLP", "the File menu\r\n");
  // If this Enter were kept, it would open FILE1, the only topic.
  backend.TypeAhead({key::kEnter});  // arrives before the list is up
  Run([&] { ShowHelp(0, "", 0, ""); });
  EXPECT_TRUE(Shows("Information is available on the following topics"));
  EXPECT_FALSE(Shows("the File menu"));
}

TEST_F(HelpTest, MissingDirectoryGivesCantReadThenNoHelpFiles) {
  machine.settings.help = dir + "/nothing-here";
  backend.TypeAhead({'x'});  // typed ahead: does not answer the message
  Run([&] { ShowHelp(0, "", 1, "FILE1"); });
  EXPECT_TRUE(Shows("Can't read selected Help topic"));
  EXPECT_TRUE(Shows("Press any key to continue "));

  SetUp_Screen();
  // This key arrives after the pause and so answers the first message, which makes way for the
  // second.
  Later({'x'});
  Run([&] { ShowHelp(0, "", 1, "FILE1"); });
  EXPECT_TRUE(Shows("There are no Help files currently available"));
  EXPECT_TRUE(Shows("Press any key to continue "));
  EXPECT_FALSE(Shows("Can't read"));

  // Escape at "Can't read" ends help; any key at "no Help files" ends it too.
  for (std::initializer_list<int> keys : {std::initializer_list<int>{key::kEscape}, {'x', 'y'}}) {
    SetUp_Screen();
    Later(keys);
    auto end = Run([&] { ShowHelp(0, "", 1, "FILE1"); });
    // No value means that ShowHelp returned before the script ran out.
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(OpenWindowCount(), 0);
  }
}

TEST_F(HelpTest, ScreenAndCursorAreAsBeforeWhenHelpEnds) {
  WriteHelp("FILE1.HLP", Lines(1, 40));
  WriteHelp("FILE2.HLP", "x\r\n");
  struct Case {
    int named;
    bool visible;
    int shapeStart, shapeEnd;
    std::initializer_list<int> keys;
    bool stackFull;  // the main frame and the entry window open beneath, as after a first entry
  };
  // FILE1 has 40 lines, so PgDn really changes the page. In the cases that begin with the list,
  // the first Escape leaves the topic and the second leaves help.
  const Case cases[] = {
      {1, true, 6, 7, {key::kPgDn, key::kEscape}, false},
      {0, false, 1, 7, {key::kRight, key::kEnter, key::kEscape, key::kEscape}, false},
      {1, true, 1, 7, {key::kEscape}, false},
      {1, true, 6, 7, {key::kPgDn, key::kEscape}, true},
      {0, true, 6, 7, {key::kRight, key::kEnter, key::kEscape, key::kEscape}, true},
  };
  for (const auto& c : cases) {
    SetUp_Screen();
    // These windows are opened before the cells are painted, so the pattern lies over them and
    // help has to restore it with windows already on the stack.
    if (c.stackFull) {
      ASSERT_EQ(OpenWindow(3, 1, 47, 78, 30, 0, 0, 0), 0);
      ASSERT_EQ(OpenWindow(7, 4, 41, 74, 49, 2, 4, 1), 0);
    }
    const int windows = OpenWindowCount();
    // Neighbouring cells differ in character and attribute, so a block put back one row or column
    // off is noticed. Row 1, column 1 gets character 33 + 8 = 41 and attribute 2.
    for (int r = 1; r <= 50; ++r)
      for (int col = 1; col <= 80; ++col)
        PokeCell(r, col,
                 Cell{static_cast<uint8_t>(33 + (r * 7 + col) % 90), static_cast<uint8_t>((r + col) % 128)});
    std::vector<Cell> before;
    for (int r = 1; r <= 50; ++r)
      for (int col = 1; col <= 80; ++col) before.push_back(PeekCell(r, col));
    LocateCursor(20, 40);
    SetCursorVisible(c.visible);
    SetCursorShape(c.shapeStart, c.shapeEnd);
    Later(c.keys);
    EXPECT_FALSE(Run([&] { ShowHelp(0, "", c.named, "FILE1"); }).has_value());
    std::vector<Cell> after;
    for (int r = 1; r <= 50; ++r)
      for (int col = 1; col <= 80; ++col) after.push_back(PeekCell(r, col));
    EXPECT_EQ(after, before);
    EXPECT_EQ(CursorRow(), 20);
    EXPECT_EQ(CursorCol(), 40);
    EXPECT_EQ(CursorVisible(), c.visible);
    int start, end;
    GetCursorShape(start, end);
    EXPECT_EQ(start, c.shapeStart);
    EXPECT_EQ(end, c.shapeEnd);
    EXPECT_EQ(OpenWindowCount(), windows);
    // An empty script proves that help ended at the last Escape and not at an earlier key.
    EXPECT_EQ(backend.KeysLeft(), 0u);
  }
}

TEST_F(HelpTest, NothingHappensOnAScreenThatIsNotEightyColumnsWide) {
  WriteHelp("FILE1.HLP", "x\r\n");
  SetTextMode(40, 25);
  backend.Keys({key::kEscape});
  EXPECT_FALSE(Run([&] { ShowHelp(0, "", 1, "FILE1"); }).has_value());
  EXPECT_EQ(OpenWindowCount(), 0);
  // The Escape is still waiting, so help neither read nor discarded any input before it returned.
  EXPECT_EQ(backend.KeysLeft(), 1u);
  EXPECT_EQ(RowText(0, 12), std::string(40, ' '));
}

}  // namespace
