#include "platform/termout.h"

#include <algorithm>
#include <cstring>

#include "platform/colours.h"
#include "platform/cp437.h"

namespace penwick {

namespace {

// Box-drawing bytes 0xB3-0xDA by the directions they join (up 1, down 2, left 4, right 8),
// and the VT100 line-drawing letter for each set of joins.
constexpr uint8_t kBoxJoins[0xDA - 0xB3 + 1] = {
    3,  7,  7,  7,  6,  6,  7,  3,  6,  5,  5,  5,  6,               // B3-BF
    9,  13, 14, 11, 12, 15, 11, 11, 9,  10, 13, 14, 11, 12, 15, 13,  // C0-CF
    13, 14, 14, 9,  9,  10, 10, 15, 15, 5,  10,                      // D0-DA
};

char LineDrawingFor(uint8_t b) {
  if (b >= 0xB3 && b <= 0xDA) {
    switch (kBoxJoins[b - 0xB3]) {
      case 3: return 'x';
      case 12: return 'q';
      case 10: return 'l';
      case 6: return 'k';
      case 9: return 'm';
      case 5: return 'j';
      case 7: return 'u';
      case 11: return 't';
      case 13: return 'v';
      case 14: return 'w';
      case 15: return 'n';
    }
  }
  switch (b) {
    case 0xB0: return 'h';
    case 0xB1:
    case 0xB2: return 'a';
    case 0xDB: return '0';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0xF9:
    case 0xFA: return '~';
    case 0x04: return '`';
    default: return 0;
  }
}

// The byte that shows b in the terminal's alternate set; 0 when its description names none, and
// the glyph goes out as an ASCII look-alike.
char AltCharFor(const TermStyle& style, uint8_t b) {
  const char letter = LineDrawingFor(b);
  if (letter == 0) return 0;
  for (size_t i = 0; i + 1 < style.altChars.size(); i += 2)
    if (style.altChars[i] == letter) return style.altChars[i + 1];
  return 0;
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void SetLineDrawing(TermOut& t, bool on, std::string& out) {
  if (t.lineDrawing == on) return;
  out += on ? "\x1b(0" : "\x1b(B";
  t.lineDrawing = on;
}

void SetAttribute(TermOut& t, int attr, std::string& out) {
  if (t.attr == attr) return;
  AppendColourSgr(t.style.colourMode, attr, out);
  t.attr = attr;
}

// The one byte a cell the terminal shows already goes out as when it is written again in the
// colours and character set in force; -1 when it would need more (another colour, a UTF-8
// glyph, a character set switch).
int PlainByte(const TermOut& t, Cell cell) {
  if (cell.attr != t.attr || t.lineDrawing) return -1;
  uint8_t ch = cell.ch;
  if ((cell.attr & 15) == ((cell.attr >> 4) & 7) || ch == 0) ch = ' ';
  return ch >= 0x20 && ch < 0x7F ? ch : -1;
}

// Bytes that take the cursor from column from to column to of the same row: a move, or the
// cells in between written again when that is shorter (a typed blank costs one byte, not a
// move over it). Pre: the terminal's row is row and its cells there are those of drawn[].
std::string ColumnMove(const TermOut& t, int row, int from, int to) {
  std::string move;
  if (from == to) return move;
  if (to == 0) return "\r";
  const int n = std::abs(to - from);
  move = "\x1b[";
  if (n > 1) AppendNumber(move, n);
  move += to > from ? 'C' : 'D';
  if (to > from && t.drawnValid && t.drawnCellWidth == 1 && t.drawnCellHeight == 1 && row < kScreenRows &&
      to - from < static_cast<int>(move.size())) {
    std::string cells;
    for (int c = from; c < to; ++c) {
      int byte = PlainByte(t, t.drawn[row][c]);
      if (byte < 0) return move;
      cells += static_cast<char>(byte);
    }
    return cells;
  }
  return move;
}

// The shortest way to the position the terminal knows of: an absolute move, or a relative one
// (up or down, then along the row, or CR and line feeds and along it: a line feed that ends on
// a row of the terminal never scrolls).
void MoveTo(TermOut& t, int row, int col, std::string& out) {
  if (t.row == row && t.col == col) return;
  std::string best = "\x1b[";
  AppendNumber(best, row + 1);
  if (col > 0) {
    best += ';';
    AppendNumber(best, col + 1);
  }
  best += 'H';
  if (t.row >= 0 && t.col >= 0) {
    const int down = row - t.row;
    std::string vertical;
    if (down != 0) {
      vertical = "\x1b[";
      if (std::abs(down) > 1) AppendNumber(vertical, std::abs(down));
      vertical += down > 0 ? 'B' : 'A';
    }
    std::string relative = vertical + ColumnMove(t, row, t.col, col);
    if (relative.size() < best.size()) best = relative;
    if (down > 0 && down <= 3 && row < t.style.rows) {
      std::string lines = "\r";
      for (int i = 0; i < down; ++i) lines += '\n';
      lines += ColumnMove(t, row, 0, col);
      if (lines.size() < best.size()) best = lines;
    }
  }
  out += best;
  t.row = row;
  t.col = col;
}

// Writes text that takes width terminal columns at the cursor.
void Put(TermOut& t, std::string_view text, int width, std::string& out) {
  out += text;
  t.col += width;
  // In the last column the cursor waits to wrap; where it stands then differs by terminal.
  if (t.col >= t.style.cols) t.row = t.col = -1;
}

// One screen cell at a terminal position, taking cellWidth x cellHeight terminal cells.
void DrawCell(TermOut& t, int row, int col, Cell cell, int cellWidth, int cellHeight, std::string& out) {
  int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
  uint8_t ch = cell.ch;
  // A cell in its own background colour (a password typed black on black) never reaches the
  // terminal, its scrollback or a copy and paste: it goes out as a blank.
  if (fg == bg || ch == 0) ch = ' ';
  const bool large = cellWidth == 2;
  std::string glyph;
  int width = 1;
  bool lineDrawing = false;
  if (t.style.utf8) {
    if (large && ch > 0x20 && ch < 0x7F) {
      AppendUtf8(glyph, static_cast<char32_t>(0xFF01 + (ch - 0x21)));  // the full-width form
      width = 2;
    } else {
      AppendUtf8(glyph, Cp437ToUnicode(ch));
    }
  } else if (char alt = AltCharFor(t.style, ch)) {
    glyph = alt;
    lineDrawing = true;
  } else {
    glyph = Cp437ToAscii(ch);
  }
  MoveTo(t, row, col, out);
  SetAttribute(t, cell.attr, out);
  SetLineDrawing(t, lineDrawing, out);
  Put(t, glyph, width, out);
  if (large) {
    if (width == 1) {
      SetLineDrawing(t, false, out);
      Put(t, " ", 1, out);
    }
    SetLineDrawing(t, false, out);
    if (cellHeight == 2) {
      MoveTo(t, row + 1, col, out);
      Put(t, "  ", 2, out);
    }
  }
}

// Cells drawn[] holds for a terminal row whose content is not known (it just scrolled in):
// no cell of a screen takes this value, so every cell of such a row is sent.
constexpr Cell kUnknownCell{0, 0xFF};

// How many cells of the band's terminal rows from..to - 1 differ from the view when terminal
// row r shows what drawn[r + shift] shows now.
int DifferingCells(const TermOut& t, const Screen& screen, const TerminalView& view, int shift) {
  int n = 0;
  for (int r = kFixedRows; r < view.rows; ++r) {
    const int from = r + shift;
    if (from < kFixedRows || from >= view.rows) {
      n += screen.cols;  // enters the band: written whole
      continue;
    }
    const Cell* row = screen.cells[screen.visualPage & 1][view.screenRow[r] - 1];
    for (int c = 0; c < screen.cols; ++c) n += t.drawn[from][c] == row[c] ? 0 : 1;
  }
  return n;
}

// When the band moved by fewer rows than it has, scrolls its rows (terminal rows 3 to the
// last) in a scroll region so that the rows still in view move with their cells, and
// forgets what the rows that enter show. Only where that sends fewer cells than comparing.
void ScrollBand(TermOut& t, const Screen& screen, const TerminalView& view, std::string& out) {
  const int height = view.rows - kFixedRows;
  if (!t.style.scrollRegion || view.cellWidth != 1 || view.cellHeight != 1 || height < 2 ||
      view.rows > t.style.rows)
    return;
  const int oldTop = t.drawnScreenRow[kFixedRows], newTop = view.screenRow[kFixedRows];
  const int shift = newTop - oldTop;
  if (oldTop == 0 || shift == 0 || std::abs(shift) >= height) return;
  for (int r = kFixedRows; r < view.rows; ++r)
    if (t.drawnScreenRow[r] != oldTop + r - kFixedRows || view.screenRow[r] != newTop + r - kFixedRows)
      return;
  // The sequences below cost about as much as 12 cells.
  if (DifferingCells(t, screen, view, shift) + 12 >= DifferingCells(t, screen, view, 0)) return;

  SetLineDrawing(t, false, out);
  out += "\x1b[";
  AppendNumber(out, kFixedRows + 1);
  out += ';';
  AppendNumber(out, view.rows);
  out += 'r';
  const int n = std::abs(shift);
  if (t.style.scrollCounts) {
    out += "\x1b[";
    if (n > 1) AppendNumber(out, n);
    out += shift > 0 ? 'S' : 'T';
  } else if (shift > 0) {
    // A line feed on the region's last row scrolls it up.
    out += "\x1b[";
    AppendNumber(out, view.rows);
    out += 'H';
    out.append(static_cast<size_t>(n), '\n');
  } else {
    out += "\x1b[";
    AppendNumber(out, kFixedRows + 1);
    out += 'H';
    for (int i = 0; i < n; ++i) out += "\x1bM";
  }
  out += "\x1b[r";  // the whole screen again; like setting the region, this homes the cursor
  t.row = t.col = 0;

  const int first = kFixedRows, last = view.rows - 1;
  if (shift > 0) {
    for (int r = first; r <= last; ++r) {
      if (r + shift <= last) {
        std::memcpy(t.drawn[r], t.drawn[r + shift], sizeof t.drawn[r]);
        t.drawnScreenRow[r] = t.drawnScreenRow[r + shift];
      } else {
        std::fill(std::begin(t.drawn[r]), std::end(t.drawn[r]), kUnknownCell);
        t.drawnScreenRow[r] = 0;
      }
    }
  } else {
    for (int r = last; r >= first; --r) {
      if (r - n >= first) {
        std::memcpy(t.drawn[r], t.drawn[r - n], sizeof t.drawn[r]);
        t.drawnScreenRow[r] = t.drawnScreenRow[r - n];
      } else {
        std::fill(std::begin(t.drawn[r]), std::end(t.drawn[r]), kUnknownCell);
        t.drawnScreenRow[r] = 0;
      }
    }
  }
}

}  // namespace

void RenderClear(TermOut& t, std::string& out) {
  SetLineDrawing(t, false, out);
  out += "\x1b[0m\x1b[H\x1b[2J";
  t.attr = -1;
  t.row = t.col = 0;
  t.drawnValid = false;
}

void RenderFrame(TermOut& t, const Screen& screen, std::string& out) {
  BandState whole;
  RenderFrame(t, screen, ChooseView(screen, kScreenCols, kScreenRows, whole), out);
}

void RenderFrame(TermOut& t, const Screen& screen, const TerminalView& view, std::string& out) {
  if (!t.drawnValid || t.drawnRows != view.rows || t.drawnCellWidth != view.cellWidth ||
      t.drawnCellHeight != view.cellHeight) {
    RenderClear(t, out);
    t.drawnRows = view.rows;
    t.drawnCellWidth = view.cellWidth;
    t.drawnCellHeight = view.cellHeight;
  }
  if (t.drawnValid) ScrollBand(t, screen, view, out);
  const auto& page = screen.cells[screen.visualPage & 1];
  const uint64_t changed = t.drawnValid ? screen.changedRows[screen.visualPage & 1] : kAllRows;
  // drawn[] holds terminal rows. One that shows the same screen row as in the last frame needs
  // a look only when that row changed; one that shows another row now (the band moved) is
  // compared cell by cell, so that only the cells that differ are sent.
  for (int r = 0; r < view.rows; ++r) {
    const int shows = view.screenRow[r];
    const bool plain = r != 0 || view.indicator.empty();
    if (t.drawnValid && plain && t.drawnScreenRow[r] == shows && (changed >> (shows - 1) & 1) == 0) continue;
    if (t.drawnValid && plain && std::memcmp(t.drawn[r], page[shows - 1], sizeof(Cell) * screen.cols) == 0) {
      t.drawnScreenRow[r] = shows;
      continue;
    }
    t.drawnScreenRow[r] = plain ? shows : 0;
    for (int c = 0; c < screen.cols; ++c) {
      Cell cell = ViewCell(screen, view, r, c);
      if (t.drawnValid && t.drawn[r][c] == cell) continue;
      t.drawn[r][c] = cell;
      DrawCell(t, r * view.cellHeight, c * view.cellWidth, cell, view.cellWidth, view.cellHeight, out);
    }
  }
  t.drawnValid = true;
  SetLineDrawing(t, false, out);

  const CursorPos& cur = screen.cursor[screen.visualPage];
  bool visible = screen.cursorVisible && screen.cursorStart <= 7 && screen.cursorStart <= screen.cursorEnd;
  int row = std::min(cur.row, screen.rows), y = -1, x = (std::min(cur.col, screen.cols) - 1) * view.cellWidth;
  for (int r = 0; r < view.rows; ++r)
    if (view.screenRow[r] == row) y = r * view.cellHeight;
  if (y < 0) visible = false;  // on a row the terminal does not show
  if (visible) MoveTo(t, y, x, out);
  if ((visible ? 1 : 0) != t.cursorVisible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    t.cursorVisible = visible ? 1 : 0;
  }
  if (visible && t.style.cursorShapes) {
    // A steady underline for a thin cursor, a steady block for a taller one.
    int shape = screen.cursorEnd - screen.cursorStart + 1 <= 2 ? 4 : 2;
    if (shape != t.cursorShape) {
      out += "\x1b[";
      AppendNumber(out, shape);
      out += " q";
      t.cursorShape = shape;
    }
  }
}

void RenderMessage(TermOut& t, std::string_view text, std::string& out) {
  RenderClear(t, out);
  const size_t width = static_cast<size_t>(std::max(t.style.cols, 1));
  for (int row = 0; !text.empty() && row < std::max(t.style.rows, 1); ++row) {
    size_t take = text.size();
    if (take > width) {
      size_t blank = text.rfind(' ', width);
      take = blank == std::string_view::npos || blank == 0 ? width : blank;
    }
    if (row > 0) out += "\r\n";
    out += text.substr(0, take);
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  out += "\x1b[?25l";
  t.cursorVisible = 0;
  t.row = t.col = -1;
}

void RenderReset(TermOut& t, std::string& out) {
  SetLineDrawing(t, false, out);
  out += "\x1b[0m\x1b[?25h";
  if (t.style.cursorShapes) out += "\x1b[0 q";
  t.attr = -1;
  t.cursorVisible = 1;
  t.cursorShape = -1;
}

}  // namespace penwick
