/*
 * Checks how a PC text attribute ends up as a terminal escape sequence. The terminal's name,
 * COLORTERM, the user's setting and the terminal description first decide a colour mode; mode and
 * attribute together then decide the SGR text. Between the two stand the sixteen palette values,
 * which direct colour sends as they are and the 256-colour cube replaces by its nearest entry.
 */
#include "terminal/colours.h"

#include <gtest/gtest.h>

#include <string>

using namespace penwick;

namespace {

TEST(Colours, ModeByTerminal) {
  struct Case {
    const char* term;
    const char* colourTerm;
    const char* setting;
    int colours;
    bool rgb;
    ColourMode mode;
  };
  const Case cases[] = {
      {"xterm-direct", "", "", 0x1000000, true, ColourMode::Direct},
      {"tmux-256color", "truecolor", "", 256, false, ColourMode::Direct},
      {"xterm-256color", "24bit", "", 256, false, ColourMode::Direct},
      {"xterm-kitty", "", "", 256, true, ColourMode::Direct},  // Tc or RGB in the description
      {"xterm-256color", "", "", 256, false, ColourMode::Cube},
      {"xterm-256color", "yes", "", 256, false, ColourMode::Cube},
      {"rxvt-unicode-256color", "", "", 256, false, ColourMode::Cube},
      // GNU screen passes COLORTERM on but not direct colour; the console has none.
      {"screen.xterm-256color", "truecolor", "", 256, false, ColourMode::Cube},
      {"screen", "truecolor", "", 8, false, ColourMode::Eight},
      {"linux", "truecolor", "", 8, false, ColourMode::Eight},
      {"xterm-16color", "", "", 16, false, ColourMode::Sixteen},
      {"xterm", "", "", 8, false, ColourMode::Eight},
      {"vt100", "truecolor", "", -1, false, ColourMode::None},
      // The terminal's own palette when asked for.
      {"xterm-direct", "truecolor", "terminal", 0x1000000, true, ColourMode::Sixteen},
      {"xterm-256color", "", "terminal", 256, false, ColourMode::Sixteen},
      {"xterm", "", "terminal", 8, false, ColourMode::Eight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colourTerm + " PENWICK_COLOURS=" + c.setting);
    // The initialiser is positional, so it must follow the field order of ColourFacts. COLORTERM
    // counts only with a known value: xterm-256color with 24bit gives Direct, with yes it stays at
    // Cube.
    EXPECT_EQ(ChooseColourMode(ColourFacts{c.term, c.colourTerm, c.setting, c.colours, c.rgb}), c.mode);
  }
}

// The PC text-mode palette, and the colour cube's nearest: AA is AF, 55 is 5F.
TEST(Colours, ExactValuesAndTheCubesNearest) {
  const uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // 16 + 36 r + 6 g + b with the levels 00 5F 87 AF D7 FF.
  const int cube[16] = {16, 19, 34, 37, 124, 127, 130, 145, 59, 63, 83, 87, 203, 207, 227, 231};
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(PaletteColour(c), palette[c]);
    // Colour 6 is AA5500: its levels are 3, 1 and 0, so the entry is 16 + 108 + 6 + 0 = 130.
    EXPECT_EQ(CubeColour(c), cube[c]);
  }
}

TEST(Colours, SgrForEachMode) {
  struct Case {
    ColourMode mode;
    int attr;
    const char* sgr;
  };
  // The low four bits of attr are the foreground, the next three the background. PC colours count
  // blue as 1 and red as 4, SGR the other way round, so 14 becomes 93 and background 1 becomes 44.
  // With eight colours bold stands in for brightness: 1;33.
  const Case cases[] = {
      {ColourMode::Direct, 1 + 16 * 3, "\x1b[0;38;2;0;0;170;48;2;0;170;170m"},  // the menu bar
      {ColourMode::Direct, 14 + 16 * 1, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {ColourMode::Direct, 0x80 + 15, "\x1b[0;38;2;255;255;255;48;2;0;0;0m"},  // blink is not shown
      {ColourMode::Cube, 1 + 16 * 3, "\x1b[0;38;5;19;48;5;37m"},
      {ColourMode::Cube, 8 + 16 * 6, "\x1b[0;38;5;59;48;5;130m"},
      {ColourMode::Sixteen, 1 + 16 * 3, "\x1b[0;34;46m"},
      {ColourMode::Sixteen, 14 + 16 * 1, "\x1b[0;93;44m"},
      {ColourMode::Eight, 14 + 16 * 1, "\x1b[0;1;33;44m"},
      {ColourMode::None, 1 + 16 * 3, "\x1b[0;7m"},
      {ColourMode::None, 7, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    std::string out;
    // The leading 0 of each sequence resets what an earlier one set, so bold or reverse does not
    // run on.
    AppendColourSgr(c.mode, c.attr, out);
    EXPECT_EQ(out, c.sgr);
  }
}

}  // namespace
