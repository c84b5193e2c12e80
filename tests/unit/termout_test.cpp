#include "platform/termout.h"

#include <gtest/gtest.h>

#include "platform/band.h"
#include "platform/cp437.h"
#include "support/harness.h"
#include "support/termmodel.h"

using namespace penwick;

namespace {

class TermOutTest : public ScreenTest {
 protected:
  // Renders the screen as it stands now and returns the bytes of that frame alone.
  std::string Frame() {
    std::string out;
    RenderFrame(term, TheScreen(), out);
    return out;
  }
  TermOut term;
};

TEST_F(TermOutTest, FirstFrameDrawsEverythingThenOnlyChanges) {
  PrintAt(1, 34, "  Penwick  ", 14);
  std::string first = Frame();
  EXPECT_NE(first.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("Penwick"), std::string::npos);
  EXPECT_EQ(Frame(), "");  // nothing changed, nothing sent
}

// A frame looks only at the rows the screen marks as changed, and at every row after a clear.
TEST_F(TermOutTest, AFrameLooksOnlyAtTheRowsMarkedChanged) {
  Frame();
  TheScreen().changedRows[0] = 0;
  TheScreen().cells[0][9][9] = Cell{'q', 7};  // behind the screen's back: row 10 is not marked
  EXPECT_EQ(Frame(), "");
  TheScreen().changedRows[0] = uint64_t{1} << 9;
  EXPECT_NE(Frame().find("\x1b[10;10Hq"), std::string::npos);
  TheScreen().cells[0][19][0] = Cell{'r', 7};
  TheScreen().changedRows[0] = 0;
  std::string out;
  RenderClear(term, out);
  EXPECT_NE(Frame().find('r'), std::string::npos);
}

TEST_F(TermOutTest, TypingAtTheCursorSendsTheCharacterAlone) {
  SetColour(0, 3);
  LocateCursor(9, 7);
  PrintText("ab");
  Frame();
  PrintText("c");
  EXPECT_EQ(Frame(), "\x1b[0;30;46mc");
  // The next character goes where the terminal's cursor already stands, in the colours set.
  PrintText("d");
  EXPECT_EQ(Frame(), "d");
  LocateCursor(9, 20);
  EXPECT_EQ(Frame(), "\x1b[9C");
}

TEST_F(TermOutTest, ColoursMovesAndBlankedSecrets) {
  Frame();
  PokeCell(5, 10, Cell{'x', 14 + 16 * 1});  // yellow on blue: bright foreground
  PokeCell(20, 1, Cell{'s', 0});            // black on black: a typed password
  SetCursorVisible(false);
  std::string out = Frame();
  EXPECT_NE(out.find("\x1b[5;10H\x1b[0;93;44mx"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[20H\x1b[0;30;40m "), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(out.find('s'), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

TEST_F(TermOutTest, EightColourTerminalsGetBoldForBrightForegrounds) {
  term.style.colourMode = ColourMode::Eight;
  Frame();
  PokeCell(2, 2, Cell{'y', 14});
  EXPECT_NE(Frame().find("\x1b[0;1;33;40my"), std::string::npos);
}

TEST_F(TermOutTest, ExactColoursWhereTheTerminalTakesThem) {
  term.style.colourMode = ColourMode::Direct;
  Frame();
  PokeCell(2, 2, Cell{'F', 1 + 16 * 3});
  PokeCell(2, 3, Cell{'i', 1 + 16 * 3});
  // One colour change for the run of cells in the same colours.
  EXPECT_NE(Frame().find("\x1b[0;38;2;0;0;170;48;2;0;170;170mFi"), std::string::npos);
}

TEST_F(TermOutTest, GlyphsAsUtf8OrLineDrawing) {
  PokeCell(3, 3, Cell{0xC9, 49});
  PokeCell(3, 4, Cell{0x82, 49});
  std::string utf8 = Frame();
  EXPECT_NE(utf8.find("\xe2\x95\x94\xc3\xa9"), std::string::npos);

  TermOut plain;
  plain.style.utf8 = false;
  std::string out;
  RenderFrame(plain, TheScreen(), out);
  EXPECT_NE(out.find("\x1b(0l\x1b(Be"), std::string::npos) << testing::PrintToString(out);
}

// Without UTF-8 a glyph goes out in the alternate set only where the terminal's description
// names it, as the byte it names; otherwise as a look-alike that is no letter or digit.
TEST_F(TermOutTest, LineDrawingOnlyWhereTheDescriptionNamesIt) {
  // A corner, a light shade, a block, one half.
  const uint8_t cells[] = {0xC9, 0xB0, 0xDB, 0xAB};
  for (int i = 0; i < 4; ++i) PokeCell(3, 3 + i, Cell{cells[i], 49});
  const struct {
    const char* terminal;
    std::string acsc, sent;
  } kCases[] = {
      {"xterm", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0l\x1b(B##?"},
      {"screen", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0lh0\x1b(B?"},
      {"st", "+C,D-A.B0E``aaffgghFiGjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0lFE\x1b(B?"},
      {"none", "", "+##?"},
  };
  for (const auto& c : kCases) {
    TermOut plain;
    plain.style.utf8 = false;
    plain.style.altChars = c.acsc;
    std::string out;
    RenderFrame(plain, TheScreen(), out);
    EXPECT_NE(out.find(c.sent), std::string::npos) << c.terminal << ": " << testing::PrintToString(out);
  }
}

TEST_F(TermOutTest, LargeCharactersTakeTwoByTwoCells) {
  SetTextMode(40, 25);
  PokeCell(17, 8, Cell{'T', 14});
  std::string out = Frame(), what;
  // Row 17, column 8 of 40 x 25 is row 33, column 15 of the terminal: the full-width T there.
  EXPECT_NE(out.find("\x1b[0;93;40m\xef\xbc\xb4"), std::string::npos) << testing::PrintToString(out);
  TermModel model(80, 50);
  ASSERT_TRUE(model.Feed(out, &what)) << what;
  EXPECT_EQ(model.At(32, 14).ch, U'\xFF34');
  EXPECT_EQ(model.At(32, 16).ch, U' ');
  EXPECT_EQ(model.At(33, 14).ch, U' ');
}

TEST_F(TermOutTest, TheLastColumnLeavesTheCursorUnknown) {
  Frame();
  PokeCell(4, 80, Cell{'z', 7});
  PokeCell(5, 1, Cell{'w', 7});
  std::string out = Frame();
  // After column 80 the terminal's cursor may or may not have wrapped: move there explicitly.
  EXPECT_NE(out.find("z\x1b[5Hw"), std::string::npos) << testing::PrintToString(out);
}

// Moves as short as the terminal allows: a blank typed over a blank in the colours in force is
// the blank itself, and the next row is reached by the shortest relative form.
TEST_F(TermOutTest, TypedBlanksAndWrapsCostTheLeastBytes) {
  TermModel model(80, 50);
  for (int row = 9; row <= 10; ++row) PrintAt(row, 1, std::string(80, ' '), 48);
  ASSERT_TRUE(model.Feed(Frame()));
  SetColour(0, 3);
  LocateCursor(9, 7);
  PrintText("ab");
  std::string out = Frame();
  ASSERT_TRUE(model.Feed(out));
  PrintText(" ");  // the cell was a blank already: only the cursor moves
  EXPECT_EQ(Frame(), " ");
  PrintText("cd");
  EXPECT_EQ(Frame(), "cd");
  LocateCursor(9, 14);  // two cells on: "  " is shorter than a move, "\x1b[2C" is not
  out = Frame();
  EXPECT_EQ(out, "  ");
  LocateCursor(10, 7);
  out += Frame();
  EXPECT_LE(out.size() - 2, 6u) << testing::PrintToString(out);
  ASSERT_TRUE(model.Feed(" cd" + out));
  EXPECT_EQ(model.Row(), 9);
  EXPECT_EQ(model.Col(), 6);
  // A run in other colours is not written over: a move it is.
  PokeCell(12, 20, Cell{'x', 7});
  LocateCursor(12, 40);
  out = Frame();
  EXPECT_NE(out.find("\x1b[19C"), std::string::npos) << testing::PrintToString(out);
}

// The band moved by scrolling, replayed into a model terminal, leaves the terminal as the cell
// by cell renderer does, and as the view says, at every height the band serves and for moves
// up and down of every size, with cells changing between frames.
TEST_F(TermOutTest, ScrollingTheBandShowsWhatComparingCellsShows) {
  for (int height = kMinTerminalRows; height < kScreenRows; height += 5) {
    for (bool counts : {true, false}) {
      Reset();
      for (int row = 1; row <= kScreenRows; ++row) {
        std::string text;
        for (int c = 0; c < 80; ++c) text += static_cast<char>('!' + (row * 7 + c) % 90);
        PrintAt(row, 1, text, 8 + row % 7 + 16 * (row % 3));
        PokeCell(row, 4, Cell{0xBA, 49});  // a frame's side: a UTF-8 glyph
      }
      TermOut scrolled, reference;
      scrolled.style.rows = reference.style.rows = height;
      scrolled.style.scrollRegion = true;
      scrolled.style.scrollCounts = counts;
      TermModel shown(80, height), expected(80, height);
      BandState band;
      size_t scrolledBytes = 0, referenceBytes = 0;
      const int walk[] = {3, 30, 31, 32, 50, 49, 40, 12, 11, 3, 27, 50, 3};
      int step = 0;
      for (int cursorRow : walk) {
        LocateCursor(cursorRow, 10);
        PrintAt(cursorRow, 20 + step % 40, "typed", 30);
        PrintAt(2, 60, std::to_string(step), 14);
        const TerminalView view = ChooseView(TheScreen(), 80, height, band);
        std::string a, b, what;
        RenderFrame(scrolled, TheScreen(), view, a);
        RenderFrame(reference, TheScreen(), view, b);
        TheScreen().changedRows[0] = 0;
        scrolledBytes += a.size();
        referenceBytes += b.size();
        ASSERT_TRUE(shown.Feed(a, &what)) << what;
        ASSERT_TRUE(expected.Feed(b, &what)) << what;
        for (int r = 0; r < height; ++r) {
          ASSERT_EQ(shown.Text(r), expected.Text(r))
              << "height " << height << ", step " << step << ", row " << r;
          for (int c = 0; c < 80; ++c) {
            const Cell cell = ViewCell(TheScreen(), view, r, c);
            ASSERT_EQ(shown.At(r, c), expected.At(r, c)) << "row " << r << ", column " << c;
            ASSERT_EQ(shown.At(r, c).ch, Cp437ToUnicode(cell.ch)) << "row " << r << ", column " << c;
          }
        }
        ASSERT_EQ(shown.Row(), expected.Row());
        ASSERT_EQ(shown.Col(), expected.Col());
        ++step;
      }
      EXPECT_LT(scrolledBytes, referenceBytes) << "height " << height;
    }
  }
}

}  // namespace
