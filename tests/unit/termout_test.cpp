#include "terminal/termout.h"

#include <gtest/gtest.h>

#include "host/cp437.h"
#include "pc/band.h"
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
  EXPECT_EQ(Frame(), "\x1b[30;46mc");
  // The next character goes where the terminal's cursor already stands, in the colours set.
  PrintText("d");
  EXPECT_EQ(Frame(), "d");
  LocateCursor(9, 20);
  EXPECT_EQ(Frame(), "\x1b[9C");
}

// Only the colour that changes is set; a cell in its own background goes out as a blank in
// its colours.
TEST_F(TermOutTest, ColoursMovesAndBlankedSecrets) {
  TermModel model(80, 50);
  PokeCell(20, 1, Cell{'q', 7});
  ASSERT_TRUE(model.Feed(Frame()));
  PokeCell(5, 10, Cell{'x', 14 + 16 * 1});  // yellow on blue: bright foreground
  PokeCell(20, 1, Cell{'s', 0});            // black on black: a typed password
  PokeCell(21, 1, Cell{'t', 0});            // over a blank black cell
  SetCursorVisible(false);
  std::string out = Frame();
  ASSERT_TRUE(model.Feed(out));
  EXPECT_NE(out.find("\x1b[5;10H\x1b[93;44mx"), std::string::npos) << testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[20H\x1b[30;40m "), std::string::npos) << testing::PrintToString(out);
  EXPECT_EQ(model.At(19, 0), (TermModel::Cell{' ', {0, 0}})) << testing::PrintToString(out);
  EXPECT_EQ(model.At(20, 0), (TermModel::Cell{' ', {0, 0}})) << testing::PrintToString(out);
  EXPECT_EQ(out.find('s'), std::string::npos);
  EXPECT_EQ(out.find('t'), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

TEST_F(TermOutTest, EightColourTerminalsGetBoldForBrightForegrounds) {
  term.style.colourMode = ColourMode::Eight;
  Frame();
  PokeCell(2, 2, Cell{'y', 14});
  EXPECT_NE(Frame().find("\x1b[1;33my"), std::string::npos);
  // Bold is not taken off alone: from the plain state.
  PokeCell(2, 3, Cell{'z', 7});
  EXPECT_NE(Frame().find("\x1b[0;37;40mz"), std::string::npos);
}

TEST_F(TermOutTest, ExactColoursWhereTheTerminalTakesThem) {
  term.style.colourMode = ColourMode::Direct;
  Frame();
  PokeCell(2, 2, Cell{'F', 1 + 16 * 3});
  PokeCell(2, 3, Cell{'i', 1 + 16 * 3});
  // One colour change for the run of cells in the same colours.
  EXPECT_NE(Frame().find("\x1b[38;2;0;0;170;48;2;0;170;170mFi"), std::string::npos);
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
  EXPECT_NE(out.find("\x1b[93m\xef\xbc\xb4"), std::string::npos) << testing::PrintToString(out);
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

// The clock's seconds, written away from the cursor every second: from the second tick on the
// terminal saves the cursor there with the clock's colours, and each tick after goes there
// and back in a return to it, the digit and one move, with no colour set; the next character
// typed sets only the foreground it needs. Without a saved cursor in the terminal's
// description, moves as before.
TEST_F(TermOutTest, TheClockComesBackThroughTheSavedCursor) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save);
    Reset();
    term = TermOut{};
    term.style.saveCursor = save;
    TermModel model(80, 50);
    PrintAt(2, 1, std::string(80, ' '), 0x31);
    PrintAt(2, 60, "09:41:10am", 0x31);
    for (int row = 3; row <= 50; ++row) PrintAt(row, 1, std::string(80, ' '), 0x30);
    SetColour(0, 3);
    LocateCursor(9, 7);
    ASSERT_TRUE(model.Feed(Frame()));
    // Ticks, and a character typed after each: from the third tick on, the terminal comes to
    // the clock with its colours in two bytes; without, the move and the colour each time.
    int col = 7;
    for (char digit : {'1', '2', '3', '4'}) {
      PokeCell(2, 67, Cell{static_cast<uint8_t>(digit), 0x31});
      const std::string tick = Frame();
      ASSERT_TRUE(model.Feed(tick));
      const std::string back = "\x1b[9;" + std::to_string(col) + "H";
      if (digit >= '3') {
        EXPECT_EQ(tick, (save ? "\0338" : "\x1b[2;67H\x1b[34m") + std::string(1, digit) + back);
      }
      PrintText("w");
      ++col;
      const std::string typed = Frame();
      EXPECT_EQ(typed, "\x1b[30mw");
      ASSERT_TRUE(model.Feed(typed));
    }
    EXPECT_EQ(model.Text(1).substr(59, 10), "09:41:14am");
    EXPECT_EQ(model.At(1, 66), (TermModel::Cell{U'4', {4, 6}}));
    EXPECT_EQ(model.Text(8).substr(6, 4), "wwww");
    EXPECT_EQ(model.At(8, 9), (TermModel::Cell{U'w', {0, 6}}));
    EXPECT_EQ(model.Row(), 8);
    EXPECT_EQ(model.Col(), 10);
  }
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

// Whatever the terminal takes and however the frames come, the bytes leave on the terminal
// what drawing the whole view afresh leaves there: walks through an entry's box on terminals
// of every height the band serves, with typing, a clock ticking on row 2, cursor moves and
// cells that change only in a blank's foreground, on terminals that fill what they scroll in
// with the background in force and on ones that do not.
TEST_F(TermOutTest, IncrementalFramesShowWhatAFreshDrawingShows) {
  struct Style {
    ColourMode mode;
    bool utf8, saveCursor, absoluteMoves, scrollRegion, scrollCounts, backspace, autoWrap, tabs;
  };
  const Style styles[] = {
      {ColourMode::Sixteen, true, true, true, true, true, true, true, true},
      {ColourMode::Direct, true, true, true, true, true, true, true, true},
      {ColourMode::Cube, true, true, true, true, false, true, false, true},
      {ColourMode::Eight, false, true, false, true, true, false, true, true},
      {ColourMode::None, true, false, false, true, true, true, true, false},
      {ColourMode::Sixteen, false, false, false, false, false, false, false, true},
      {ColourMode::Sixteen, true, true, true, true, true, true, true, false},
  };
  const uint8_t kGlyphs[] = {0xB0, 0xB1, 0xDB, 0xC4, 0xFA, 0x82, 0xFF};
  bool anyTabbed = false;
  for (const Style& style : styles) {
    for (int height : {20, 24, 37, 50}) {
      SCOPED_TRACE("colours " + std::to_string(static_cast<int>(style.mode)) + ", utf8 " +
                   std::to_string(style.utf8) + ", saved cursor " + std::to_string(style.saveCursor) +
                   ", tabs " + std::to_string(style.tabs) + ", height " + std::to_string(height));
      Reset();
      uint32_t seed = 12345u + static_cast<uint32_t>(height);
      auto random = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
      };
      // A desktop, a title and a bar, and a framed box with a shadow over rows 7 to 48.
      for (int row = 1; row <= 50; ++row) PrintAt(row, 1, std::string(80, ' '), row == 2 ? 0x31 : 0x07);
      PrintAt(1, 34, "  Penwick  ", 14);
      for (int row = 7; row <= 48; ++row) {
        PokeCell(row, 2, Cell{' ', 0x1E});
        PokeCell(row, 3, Cell{' ', 0x1E});
        PokeCell(row, 4, Cell{0xBA, 0x31});
        std::string text;
        while (text.size() < 60)
          text += std::string(1 + random(7), static_cast<char>('a' + random(26))) + ' ';
        PrintAt(row, 5, "  " + text.substr(0, 60) + std::string(10, ' '), 0x30);
        PokeCell(row, 5 + random(60), Cell{kGlyphs[random(7)], 0x30});
        PokeCell(row, 77, Cell{0xBA, 0x31});
        PokeCell(row, 78, Cell{' ', 0x08});
        PokeCell(row, 79, Cell{' ', 0x1E});
      }
      TermOut term;
      term.style.colourMode = style.mode;
      term.style.utf8 = style.utf8;
      term.style.saveCursor = style.saveCursor;
      term.style.absoluteMoves = style.absoluteMoves;
      term.style.scrollRegion = style.scrollRegion;
      term.style.scrollCounts = style.scrollCounts;
      term.style.backspace = style.backspace;
      term.style.autoWrap = style.autoWrap;
      term.style.tabs = style.tabs;
      term.style.rows = height;
      TermModel filling(80, height, true), plain(80, height, false);
      BandState band;
      int row = 9, col = 7, second = 0, way = 1, top = 3;
      bool restored = false, scrolled = false, tabbed = false;
      for (int step = 0; step < 90; ++step) {
        switch (random(8)) {
          case 0:
          case 1:
          case 2:  // the cursor down the box and back up, a line or a few at a time
            row += way * (1 + random(2) * random(4));
            if (row >= 47 || row <= 8) way = -way;
            row = std::clamp(row, 8, 47);
            break;
          case 3: {  // typing: a character at the cursor, the next line's start pushed along
            LocateCursor(row, col);
            SetColour(0, 3);
            PrintText(std::string(1, static_cast<char>('A' + random(26))));
            col = col < 74 ? col + 1 : 7;
            PokeCell(row + 1, 7 + random(3), Cell{' ', 0x30});
            break;
          }
          case 4:
          case 5: {  // the clock, a shade of line drawing for a cell in every other second
            ++second;
            PokeCell(2, 68, Cell{static_cast<uint8_t>(second % 2 ? 0xB1 : '0' + second % 10), 0x31});
            if (second % 10 == 0) PokeCell(2, 67, Cell{static_cast<uint8_t>('0' + second / 10 % 6), 0x31});
            break;
          }
          case 6:
            if (random(2))
              PokeCell(7 + random(42), 78, Cell{' ', static_cast<uint8_t>(random(16))});  // a shadow's blank
            else
              SetCursorVisible(random(4) != 0);
            break;
          default:
            PrintAt(7 + random(42), 7 + random(60), std::string(1 + random(4), 'x'), 0x4E);
            // The band's first row and the bar in one frame.
            if (random(2)) PokeCell(top, 1 + random(80), Cell{'y', 0x4E});
            if (random(2)) PokeCell(2, 40, Cell{static_cast<uint8_t>('a' + random(26)), 0x31});
            break;
        }
        LocateCursor(row, col);
        const TerminalView view = ChooseView(TheScreen(), 80, height, band);
        top = view.screenRow[2];
        std::string bytes, what;
        RenderFrame(term, TheScreen(), view, bytes);
        restored = restored || bytes.find("\0338") != std::string::npos;
        tabbed = tabbed || bytes.find('\t') != std::string::npos;
        scrolled = scrolled || term.regionTop >= 0;
        TheScreen().changedRows[0] = 0;
        TermOut fresh;
        fresh.style = term.style;
        std::string whole;
        RenderFrame(fresh, TheScreen(), view, whole);
        TermModel expected(80, height);
        ASSERT_TRUE(expected.Feed(whole, &what)) << what;
        ASSERT_TRUE(filling.Feed(bytes, &what)) << what;
        ASSERT_TRUE(plain.Feed(bytes, &what)) << what;
        for (const TermModel* shown : {&filling, &plain}) {
          for (int r = 0; r < height; ++r)
            for (int c = 0; c < 80; ++c)
              ASSERT_EQ(shown->At(r, c), expected.At(r, c))
                  << "step " << step << ", row " << r << ", column " << c << ": " << shown->Text(r) << "\n"
                  << expected.Text(r) << "\n"
                  << testing::PrintToString(bytes);
          ASSERT_EQ(shown->CursorVisible(), expected.CursorVisible()) << "step " << step;
          if (expected.CursorVisible()) {
            ASSERT_EQ(shown->Row(), expected.Row()) << "step " << step << testing::PrintToString(bytes);
            ASSERT_EQ(shown->Col(), expected.Col()) << "step " << step << testing::PrintToString(bytes);
          }
        }
      }
      // The walk took the ways this test is about.
      EXPECT_EQ(restored, style.saveCursor);
      EXPECT_TRUE(style.tabs || !tabbed);  // never where the terminal's description has none
      anyTabbed = anyTabbed || tabbed;
      EXPECT_EQ(scrolled, style.scrollRegion && height < 50);
      // At the end the tab stops are where a terminal starts with them, every 8 columns.
      std::string reset, what;
      RenderReset(term, reset);
      for (TermModel* shown : {&filling, &plain}) {
        ASSERT_TRUE(shown->Feed(reset, &what)) << what;
        for (int c = 0; c < 80; ++c) EXPECT_EQ(shown->TabStop(c), c > 0 && c % 8 == 0) << "column " << c;
      }
    }
  }
  EXPECT_TRUE(anyTabbed);  // a tab took the cursor to the right edge somewhere
}
