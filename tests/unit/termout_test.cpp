#include "platform/termout.h"

#include <gtest/gtest.h>

#include "support/harness.h"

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
  term.style.brightColours = false;
  Frame();
  PokeCell(2, 2, Cell{'y', 14});
  EXPECT_NE(Frame().find("\x1b[0;1;33;40my"), std::string::npos);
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

TEST_F(TermOutTest, LargeCharactersTakeTwoByTwoCells) {
  SetTextMode(40, 25);
  PokeCell(17, 8, Cell{'T', 14});
  std::string out = Frame();
  // Row 17, column 8 of 40 x 25 is row 33, column 15 of the terminal: the full-width T there.
  EXPECT_NE(out.find("\x1b[33;15H\x1b[0;93;40m\xef\xbc\xb4"), std::string::npos)
      << testing::PrintToString(out);
}

TEST_F(TermOutTest, TheLastColumnLeavesTheCursorUnknown) {
  Frame();
  PokeCell(4, 80, Cell{'z', 7});
  PokeCell(5, 1, Cell{'w', 7});
  std::string out = Frame();
  // After column 80 the terminal's cursor may or may not have wrapped: move there explicitly.
  EXPECT_NE(out.find("z\x1b[5Hw"), std::string::npos) << testing::PrintToString(out);
}

}  // namespace
