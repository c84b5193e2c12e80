/*
 * Turns PC colour attributes into terminal escape sequences, appended to the caller's string. The
 * mode chosen from the terminal's facts decides the form of every later sequence. One path writes
 * a full sequence that starts with a reset; the other compares two attributes and writes just the
 * difference, falling back to the full one when the old state is unknown or cannot be undone in
 * part. No state is kept, so the caller has to remember the attribute it set last.
 */
#include "terminal/colours.h"

#include <cstdlib>

namespace penwick {

namespace {

// PC colour numbers to the ANSI colour order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Indexed by the PC colour number directly, without going through kAnsi.
constexpr uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The six levels of each channel of the 256-colour cube (16 + 36 r + 6 g + b).
constexpr int kCubeLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

// Returns the level's index, not its value; on a tie the lower level stays. 0xAA is 5 away from
// 0xAF, so it gives 3.
int NearestLevel(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (std::abs(kCubeLevels[i] - value) < std::abs(kCubeLevels[best] - value)) best = i;
  return best;
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendRgb(std::string& out, uint32_t rgb) {
  AppendNumber(out, static_cast<int>(rgb >> 16 & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb >> 8 & 0xFF));
  out += ';';
  AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

}  // namespace

// The order matters: fewer than 8 colours rules out colour even when direct colour is claimed, and
// the "terminal" setting is tested before the richer modes.
ColourMode ChooseColourMode(const ColourFacts& facts) {
  if (facts.colours < 8) return ColourMode::None;
  const ColourMode palette = facts.colours >= 16 ? ColourMode::Sixteen : ColourMode::Eight;
  if (facts.setting == "terminal") return palette;
  // GNU screen passes COLORTERM on from the terminal outside but drops direct colour, which
  // would leave no colour at all; the Linux console has none either.
  const bool passesColourTerm = !facts.term.starts_with("screen") && facts.term != "linux";
  const bool saysDirect = facts.colourTerm == "truecolor" || facts.colourTerm == "24bit";
  if (facts.directCapability || (passesColourTerm && saysDirect)) return ColourMode::Direct;
  if (facts.colours >= 256) return ColourMode::Cube;
  return palette;
}

uint32_t PaletteColour(int c) { return kPalette[c & 15]; }

// Colour 6 is 0xAA5500, levels 3, 1 and 0, so 16 + 108 + 6 + 0 = 130.
int CubeColour(int c) {
  const uint32_t rgb = PaletteColour(c);
  return 16 + 36 * NearestLevel(static_cast<int>(rgb >> 16 & 0xFF)) +
         6 * NearestLevel(static_cast<int>(rgb >> 8 & 0xFF)) + NearestLevel(static_cast<int>(rgb & 0xFF));
}

namespace {

// The SGR parameters of a foreground or background colour alone.
void AppendColourParameter(ColourMode mode, int colour, bool background, std::string& out) {
  switch (mode) {
    case ColourMode::None: return;
    // The bright bit is masked off here; the caller writes bold for it.
    case ColourMode::Eight: AppendNumber(out, (background ? 40 : 30) + kAnsi[colour & 7]); return;
    case ColourMode::Sixteen:
      // Foreground 12 is bright with kAnsi[4] = 1, giving 91.
      AppendNumber(out, (background ? 40 : colour & 8 ? 90 : 30) + kAnsi[colour & 7]);
      return;
    case ColourMode::Cube:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, CubeColour(colour));
      return;
    case ColourMode::Direct:
      out += background ? "48;2;" : "38;2;";
      AppendRgb(out, PaletteColour(colour));
      return;
  }
}

}  // namespace

void AppendColourChange(ColourMode mode, int from, int to, std::string& out) {
  if (from < 0) {
    AppendColourSgr(mode, to, out);
    return;
  }
  // Bit 7 is left out of both sides, so a change of blink alone writes nothing.
  const int fgFrom = from & 15, fgTo = to & 15, bgFrom = (from >> 4) & 7, bgTo = (to >> 4) & 7;
  if (mode == ColourMode::None) {
    // Foregrounds don't show in this mode; output is needed just when the background turns from
    // black to another colour or back.
    if ((bgFrom != 0) != (bgTo != 0)) AppendColourSgr(mode, to, out);
    return;
  }
  std::string params;
  auto add = [&](int colour, bool background) {
    if (!params.empty()) params += ';';
    AppendColourParameter(mode, colour, background, params);
  };
  if (mode == ColourMode::Eight) {
    // Bold off alone (22) is not in every eight-colour terminal: from the plain state instead.
    if ((fgFrom & 8) && !(fgTo & 8)) {
      AppendColourSgr(mode, to, out);
      return;
    }
    // From 7 to 12 this makes "1;31"; from 1 to 9 the bold alone is enough.
    if (!(fgFrom & 8) && (fgTo & 8)) params += '1';
    if ((fgFrom & 7) != (fgTo & 7)) add(fgTo, false);
  } else if (fgFrom != fgTo) {
    add(fgTo, false);
  }
  if (bgFrom != bgTo) add(bgTo, true);
  // An empty parameter list would be read as a reset, so nothing may be sent.
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

// The leading 0 clears bold and reverse left from before. Attribute 0x1E gives "0;1;33;44" in
// Eight and "0;93;44" in Sixteen.
void AppendColourSgr(ColourMode mode, int attr, std::string& out) {
  const int fg = attr & 15, bg = (attr >> 4) & 7;
  switch (mode) {
    // These strings carry their own final m, hence the return instead of a break.
    case ColourMode::None: out += bg != 0 ? "\x1b[0;7m" : "\x1b[0m"; return;
    case ColourMode::Eight:
    case ColourMode::Sixteen:
      out += "\x1b[0;";
      if (mode == ColourMode::Sixteen) {
        AppendNumber(out, (fg & 8 ? 90 : 30) + kAnsi[fg & 7]);
      } else {
        if (fg & 8) out += "1;";
        AppendNumber(out, 30 + kAnsi[fg & 7]);
      }
      out += ';';
      AppendNumber(out, 40 + kAnsi[bg]);
      break;
    case ColourMode::Cube:
      out += "\x1b[0;38;5;";
      AppendNumber(out, CubeColour(fg));
      out += ";48;5;";
      AppendNumber(out, CubeColour(bg));
      break;
    case ColourMode::Direct:
      out += "\x1b[0;38;2;";
      AppendRgb(out, PaletteColour(fg));
      out += ";48;2;";
      AppendRgb(out, PaletteColour(bg));
      break;
  }
  out += 'm';
}

}  // namespace penwick
