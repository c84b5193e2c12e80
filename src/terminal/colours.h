// How the screen's 16 colours reach a terminal. They are fixed values (the PC text-mode
// palette); a terminal that takes direct colour gets exactly those, one with a 256-colour
// palette the nearest of its colour cube, the others their own palette's 16 or 8 colours,
// which the user's colour scheme may change. No I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace penwick {

enum class ColourMode {
  None,     // no colours: reverse video where the background is not black
  Eight,    // SGR 30-37 and 40-47, bold for the bright foregrounds
  Sixteen,  // as Eight, the bright foregrounds as SGR 90-97
  Cube,     // the 256-colour palette's colour cube (SGR 38;5 and 48;5)
  Direct,   // the exact colours (SGR 38;2 and 48;2)
};

// What the mode is chosen from.
struct ColourFacts {
  std::string_view term;          // TERM
  std::string_view colourTerm;    // COLORTERM
  std::string_view setting;       // PENWICK_COLOURS: "terminal" keeps the terminal's own palette
  int colours = 8;                // the description's colors; 8 when there is none
  bool directCapability = false;  // the description's RGB or Tc
};
ColourMode ChooseColourMode(const ColourFacts& facts);

// Colour c (0 to 15) as 0xRRGGBB.
uint32_t PaletteColour(int c);
// The index in a 256-colour palette of the cube colour nearest to colour c.
int CubeColour(int c);

// The SGR sequence that sets colour attribute attr (foreground + 16 x background; blink is
// not shown), from the terminal's plain state.
void AppendColourSgr(ColourMode mode, int attr, std::string& out);
// The shortest SGR sequence that takes the terminal from attribute from (set by these
// functions; -1: not known) to attribute to: only the colour that differs, nothing when both
// look the same, the whole of AppendColourSgr where a part cannot be undone alone (bold for an
// eight-colour terminal's bright foreground).
void AppendColourChange(ColourMode mode, int from, int to, std::string& out);

}  // namespace penwick
