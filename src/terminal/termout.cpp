#include "terminal/termout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "host/cp437.h"
#include "terminal/colours.h"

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

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out += digits[--k];
}

// Cells drawn[] holds where the terminal's content is not known (a row that scrolled in):
// no cell of a screen takes this value, so every such cell is sent.
constexpr Cell kUnknownCell{0, 0xFF};

bool SameColours(int from, int to) { return from >= 0 && (from & 0x7F) == (to & 0x7F); }

// The length of the colour change from from to to.
size_t SgrCost(ColourMode mode, int from, int to) {
  if (SameColours(from, to)) return 0;
  static std::string scratch;  // kept, so that measuring allocates nothing
  scratch.clear();
  AppendColourChange(mode, from, to, scratch);
  return scratch.size();
}

void SetLineDrawing(TermOut& t, bool on, std::string& out) {
  if (t.lineDrawing == on) return;
  out += on ? "\x1b(0" : "\x1b(B";
  t.lineDrawing = on;
}

void SetAttribute(TermOut& t, int attr, std::string& out) {
  if (!SameColours(t.attr, attr)) AppendColourChange(t.style.colourMode, t.attr, attr, out);
  t.attr = attr;
}

// The one byte a cell the terminal shows already goes out as when it is written again in the
// colours attr and the character set in force; -1 when it would need more (another colour, a
// UTF-8 glyph, a character set switch).
int PlainByte(int attr, bool lineDrawing, Cell cell) {
  if (cell == kUnknownCell || attr < 0 || lineDrawing || (cell.attr & 0x7F) != (attr & 0x7F)) return -1;
  uint8_t ch = cell.ch;
  if ((cell.attr & 15) == ((cell.attr >> 4) & 7) || ch == 0) ch = ' ';
  return ch >= 0x20 && ch < 0x7F ? ch : -1;
}

// The first and last terminal rows of the scroll region in force.
int RegionTop(const TermOut& t) { return t.regionTop < 0 ? 0 : t.regionTop; }
int RegionBottom(const TermOut& t) { return t.regionTop < 0 ? t.style.rows - 1 : t.regionBottom; }

// Where the cursor is and what is in force there, for measuring a move.
struct Position {
  int row, col, attr;
  bool lineDrawing;
  int wrapRow = -1;  // with row -1: the row whose last column was just written
};

Position At(const TermOut& t) { return Position{t.row, t.col, t.attr, t.lineDrawing, t.wrapRow}; }

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// A control sequence with one number (none when it is 1 and may be left out) and a final byte.
int SequenceLength(int n, bool omitOne) { return 3 + (omitOne && n == 1 ? 0 : Digits(n)); }
void AppendSequence(std::string& out, int n, bool omitOne, char final) {
  out += "\x1b[";
  if (!omitOne || n != 1) AppendNumber(out, n);
  out += final;
}

// Moves are measured before they are made: each of these returns the length of the shortest
// way it knows and, given out, appends it.

// From column at.col to column to of row: a move, a backspace or a few, or the cells in
// between written again when that is shorter (a typed blank costs one byte, not a move over
// it). Pre: the terminal's cells on row are those of drawn[].
int ColumnMove(const TermOut& t, int row, const Position& at, int to, std::string* out) {
  const int from = at.col;
  if (from == to) return 0;
  if (to == 0) {
    if (out) *out += '\r';
    return 1;
  }
  const int n = std::abs(to - from);
  const int relative = SequenceLength(n, true), absolute = SequenceLength(to + 1, false);
  const bool useAbsolute = t.style.absoluteMoves && absolute < relative;
  const int move = useAbsolute ? absolute : relative;
  if (to < from && t.style.backspace && n < move) {
    if (out) out->append(static_cast<size_t>(n), '\b');
    return n;
  }
  // With no tab stop set, a tab goes to the last column, and backspaces come back from there.
  const int back = t.style.cols - 1 - to;
  const int tab =
      t.tabsCleared && to > from && back >= 0 && (back == 0 || t.style.backspace) ? 1 + back : INT32_MAX;
  bool rewrite = to > from && t.drawnValid && t.drawnCellWidth == 1 && t.drawnCellHeight == 1 &&
                 row < kScreenRows && n < std::min(move, tab);
  for (int c = from; rewrite && c < to; ++c)
    rewrite = PlainByte(at.attr, at.lineDrawing, t.drawn[row][c]) >= 0;
  if (rewrite) {
    for (int c = from; out && c < to; ++c)
      *out += static_cast<char>(PlainByte(at.attr, at.lineDrawing, t.drawn[row][c]));
    return n;
  }
  if (tab < move) {
    if (out) {
      *out += '\t';
      out->append(static_cast<size_t>(back), '\b');
    }
    return tab;
  }
  if (out) {
    if (useAbsolute)
      AppendSequence(*out, to + 1, false, 'G');
    else
      AppendSequence(*out, n, true, to > from ? 'C' : 'D');
  }
  return move;
}

// From row from to row to, the column kept: a move, line feeds, or a reverse index.
int RowMove(const TermOut& t, int from, int to, std::string* out) {
  const int down = to - from;
  if (down == 0) return 0;
  bool feeds = down > 0 && down <= 3;
  for (int r = from; feeds && r < to; ++r) feeds = r != RegionBottom(t) && r < t.style.rows - 1;
  if (feeds) {
    if (out) out->append(static_cast<size_t>(down), '\n');
    return down;
  }
  if (down == -1 && t.style.reverseIndex && from != RegionTop(t)) {
    if (out) *out += "\x1bM";
    return 2;
  }
  const int relative = SequenceLength(std::abs(down), true), absolute = SequenceLength(to + 1, false);
  const bool useAbsolute = t.style.absoluteMoves && absolute < relative;
  if (out) {
    if (useAbsolute)
      AppendSequence(*out, to + 1, false, 'd');
    else
      AppendSequence(*out, std::abs(down), true, down > 0 ? 'B' : 'A');
  }
  return useAbsolute ? absolute : relative;
}

// The shortest way from at to (row, col): an absolute move, or a relative one (up or down,
// then along the row; or a carriage return first). A line feed never leaves the scroll region's
// last row (it would scroll), nor a reverse index its first. After the last column, where the
// terminal waits to wrap, a carriage return starts that row again, and a character written
// next (writing) goes to the next row's start by itself.
int MoveLength(const TermOut& t, const Position& at, int row, int col, bool writing, std::string* out) {
  if (at.row < 0 && at.wrapRow >= 0 && t.style.autoWrap) {
    if (writing && row == at.wrapRow + 1 && col == 0 && at.wrapRow != RegionBottom(t) &&
        at.wrapRow < t.style.rows - 1)
      return 0;
    Position start = at;
    start.row = at.wrapRow;
    start.col = 0;
    start.wrapRow = -1;
    const Position lost{-1, -1, at.attr, at.lineDrawing};
    const int absolute = MoveLength(t, lost, row, col, false, nullptr);
    const int returned = 1 + MoveLength(t, start, row, col, false, nullptr);
    if (out) {
      if (returned < absolute) *out += '\r';
      MoveLength(t, returned < absolute ? start : lost, row, col, false, out);
    }
    return std::min(absolute, returned);
  }
  if (at.row == row && at.col == col) return 0;
  const int absolute = 3 + Digits(row + 1) + (col > 0 ? 1 + Digits(col + 1) : 0);
  int relative = absolute + 1, fromStart = absolute + 1;
  Position along = at;
  along.row = row;
  Position start = along;
  start.col = 0;
  if (at.row >= 0 && at.col >= 0) {
    const int vertical = RowMove(t, at.row, row, nullptr);
    relative = vertical + ColumnMove(t, row, along, col, nullptr);
    fromStart = 1 + vertical + ColumnMove(t, row, start, col, nullptr);
  }
  const int best = std::min({absolute, relative, fromStart});
  if (out) {
    if (best == absolute) {
      *out += "\x1b[";
      AppendNumber(*out, row + 1);
      if (col > 0) {
        *out += ';';
        AppendNumber(*out, col + 1);
      }
      *out += 'H';
    } else {
      if (best != relative) *out += '\r';
      RowMove(t, at.row, row, out);
      ColumnMove(t, row, best == relative ? along : start, col, out);
    }
  }
  return best;
}

size_t MoveCost(const TermOut& t, const Position& at, int row, int col, bool writing = false) {
  return static_cast<size_t>(MoveLength(t, at, row, col, writing, nullptr));
}

void MoveTo(TermOut& t, int row, int col, std::string& out, bool writing = false) {
  MoveLength(t, At(t), row, col, writing, &out);
  t.row = row;
  t.col = col;
  t.wrapRow = -1;
}

// To (row, col), ready to write cell there (none: only to show the cursor) in the character
// set lineDrawing: the shortest of a move with the colours then needed, and a return to the
// saved cursor, which brings its colours and character set back, and a move from there. With
// save, the cursor is to be saved there: it must stand there, not wait to wrap.
void GoTo(TermOut& t, int row, int col, const Cell* cell, bool lineDrawing, std::string& out,
          bool save = false) {
  if (t.row == row && t.col == col) return;
  const ColourMode mode = t.style.colourMode;
  const bool writing = cell != nullptr && !save;
  auto cost = [&](const Position& at) {
    size_t n = MoveCost(t, at, row, col, writing);
    if (cell) n += SgrCost(mode, at.attr, cell->attr);
    if (cell && at.lineDrawing != lineDrawing) n += 3;
    return n;
  };
  if (t.saved) {
    const Position saved{t.savedRow, t.savedCol, t.savedAttr, t.savedLineDrawing};
    if (2 + cost(saved) < cost(At(t))) {
      out += "\0338";
      t.row = t.savedRow;
      t.col = t.savedCol;
      t.attr = t.savedAttr;
      t.lineDrawing = t.savedLineDrawing;
      t.wrapRow = -1;
    }
  }
  MoveTo(t, row, col, out, writing);
}

// Writes text that takes width terminal columns at the cursor.
void Put(TermOut& t, std::string_view text, int width, std::string& out) {
  out += text;
  t.col += width;
  // In the last column the cursor waits to wrap: where it stands then differs by terminal, but
  // one that says so wraps with the next character and starts the row again with a carriage
  // return.
  if (t.col >= t.style.cols) {
    t.wrapRow = t.row;
    t.row = t.col = -1;
  }
}

// One screen cell at a terminal position, taking cellWidth x cellHeight terminal cells. With
// save, the terminal saves the cursor there, with the colours set for the cell.
void DrawCell(TermOut& t, int row, int col, Cell cell, int cellWidth, int cellHeight, std::string& out,
              bool save = false) {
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
  GoTo(t, row, col, &cell, lineDrawing, out, save);
  SetAttribute(t, cell.attr, out);
  SetLineDrawing(t, lineDrawing, out);
  if (save) {
    out += "\0337";
    t.saved = true;
    t.savedRow = row;
    t.savedCol = col;
    t.savedAttr = t.attr;
    t.savedLineDrawing = t.lineDrawing;
  }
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

// A cell a frame sends: its terminal row, screen column and content.
struct Pending {
  int row, col;
  Cell cell;
};

// The cells of terminal rows first to last - 1 that differ from what the terminal shows, in
// order, taken into drawn[]. A row that shows the same screen row as in the last frame needs
// a look only when that row changed; one that shows another row now (the band moved) is
// compared cell by cell, so that only the cells that differ are sent.
void Collect(TermOut& t, const Screen& screen, const TerminalView& view, int first, int last,
             uint64_t changed, std::vector<Pending>& cells) {
  const auto& page = screen.cells[screen.visualPage & 1];
  for (int r = first; r < last; ++r) {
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
      cells.push_back(Pending{r, c, cell});
    }
  }
}

// Where the cursor goes at the end of a frame: a terminal position, or hidden.
struct CursorTarget {
  bool visible = false;
  int row = -1, col = -1;
};

CursorTarget CursorOf(const Screen& screen, const TerminalView& view) {
  const CursorPos& cur = screen.cursor[screen.visualPage];
  CursorTarget target;
  target.visible = screen.cursorVisible && screen.cursorStart <= 7 && screen.cursorStart <= screen.cursorEnd;
  const int row = std::min(cur.row, screen.rows);
  target.col = (std::min(cur.col, screen.cols) - 1) * view.cellWidth;
  for (int r = 0; r < view.rows; ++r)
    if (view.screenRow[r] == row) target.row = r * view.cellHeight;
  if (target.row < 0) target.visible = false;  // on a row the terminal does not show
  return target;
}

// A run of cells the greedy painter writes in one go.
struct Run {
  size_t first, last;  // indexes into the pending cells, last excluded
  int attr;
};

// Whether cell b is written by the character after cell a without a move: next on its row, or
// at the next row's start after the terminal's last column where the terminal wraps there.
bool Follows(const TermOut& t, const Pending& a, const Pending& b) {
  if (b.row == a.row) return b.col == a.col + 1;
  return t.style.autoWrap && b.row == a.row + 1 && b.col == 0 && a.col == t.style.cols - 1 &&
         a.row != RegionBottom(t) && a.row < t.style.rows - 1;
}

// The runs of the cells not yet written, in order: cells that follow one another in one colour
// attribute.
void FindRuns(const TermOut& t, const std::vector<Pending>& cells, const std::vector<char>& done,
              std::vector<Run>& runs) {
  runs.clear();
  for (size_t i = 0; i < cells.size();) {
    if (done[i]) {
      ++i;
      continue;
    }
    const int attr = cells[i].cell.attr & 0x7F;
    size_t j = i + 1;
    while (j < cells.size() && !done[j] && Follows(t, cells[j - 1], cells[j]) &&
           (cells[j].cell.attr & 0x7F) == attr)
      ++j;
    runs.push_back(Run{i, j, cells[i].cell.attr});
    i = j;
  }
}

// Sends cells in order, row by row.
void PaintInOrder(TermOut& t, const TerminalView& view, const std::vector<Pending>& cells, int save,
                  std::string& out) {
  for (size_t i = 0; i < cells.size(); ++i)
    DrawCell(t, cells[i].row * view.cellHeight, cells[i].col * view.cellWidth, cells[i].cell, view.cellWidth,
             view.cellHeight, out, static_cast<int>(i) == save);
}

// Sends cells run by run, each time the run that costs the fewest bytes to reach from where
// the cursor and the colours are (of equal ones the first, or the longest): rows of the same
// make-up (a window's frame and shadow) go out colour by colour, not colour change by colour
// change.
void PaintByCost(TermOut& t, const std::vector<Pending>& cells, bool longest, std::string& out) {
  const ColourMode mode = t.style.colourMode;
  std::vector<char> done(cells.size(), 0);
  std::vector<Run> runs;
  for (;;) {
    FindRuns(t, cells, done, runs);
    if (runs.empty()) return;
    const Run* best = nullptr;
    size_t bestCost = 0;
    const Position at = At(t);
    for (const Run& run : runs) {
      const Pending& first = cells[run.first];
      const size_t cost = MoveCost(t, at, first.row, first.col, true) + SgrCost(mode, t.attr, run.attr);
      if (!best || cost < bestCost ||
          (longest && cost == bestCost && run.last - run.first > best->last - best->first)) {
        best = &run;
        bestCost = cost;
      }
    }
    for (size_t i = best->first; i < best->last; ++i) {
      DrawCell(t, cells[i].row, cells[i].col, cells[i].cell, 1, 1, out);
      done[i] = 1;
    }
  }
}

// The colours of the runs, each once.
std::vector<int> RunColours(const std::vector<Run>& runs) {
  std::vector<int> colours;
  for (const Run& run : runs)
    if (std::find(colours.begin(), colours.end(), run.attr & 0x7F) == colours.end())
      colours.push_back(run.attr & 0x7F);
  return colours;
}

// The cells of a frame still to be painted, by terminal row and column.
struct Later {
  std::vector<char> cell = std::vector<char>(static_cast<size_t>(kScreenRows * kScreenCols), 0);
  bool At(int row, int col) const {
    return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols && cell[row * kScreenCols + col];
  }
  void Set(int row, int col, bool later) {
    if (row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols)
      cell[row * kScreenCols + col] = later ? 1 : 0;
  }
};

// The most blanks written to reach a cell: beyond, a move is shorter.
constexpr int kMostBlanks = 6;

// How many blanks, written from the cursor in the colours in force over cells still to be
// painted in this frame (their own colours come over them later), reach (row, col); -1 where
// that way does not. A blank after the last column goes on at the next row's start where the
// terminal wraps there (never below the scroll region, which would scroll).
int BlanksLength(const TermOut& t, const Later& later, int row, int col) {
  if (t.lineDrawing || t.style.cols != kScreenCols) return -1;
  int r = t.row, c = t.col;
  if (r < 0) {
    if (t.wrapRow < 0 || !t.style.autoWrap || t.wrapRow == RegionBottom(t) || t.wrapRow >= t.style.rows - 1)
      return -1;
    r = t.wrapRow + 1;
    c = 0;
  }
  for (int n = 0; n <= kMostBlanks; ++n) {
    if (r == row && c == col) return n;
    if (!later.At(r, c)) return -1;
    if (c < kScreenCols - 1) {
      ++c;
    } else {
      if (!t.style.autoWrap || r == RegionBottom(t) || r >= t.style.rows - 1) return -1;
      ++r;
      c = 0;
    }
  }
  return -1;
}

void PutBlanks(TermOut& t, int n, std::string& out) {
  for (int k = 0; k < n; ++k) {
    if (t.row < 0) {
      t.row = t.wrapRow + 1;
      t.col = 0;
      t.wrapRow = -1;
    }
    Put(t, " ", 1, out);
  }
}

// Sends cells colour by colour, the colours in the order given, the runs of each colour
// nearest first; the way to a run may write blanks over cells of colours still to come.
constexpr size_t kMostColours = 6;
void PaintByColour(TermOut& t, const std::vector<Pending>& cells, const std::vector<int>& order,
                   std::string& out) {
  std::vector<char> done(cells.size(), 0);
  static Later later;  // kept, so that painting allocates nothing
  for (const Pending& p : cells) later.Set(p.row, p.col, true);
  std::vector<Run> runs;
  for (int attr : order) {
    for (;;) {
      FindRuns(t, cells, done, runs);
      const Run* nearest = nullptr;
      size_t nearestCost = 0;
      int nearestBlanks = -1;
      const Position at = At(t);
      for (const Run& run : runs) {
        if ((run.attr & 0x7F) != attr) continue;
        const Pending& first = cells[run.first];
        size_t cost = MoveCost(t, at, first.row, first.col, true);
        const int blanks = BlanksLength(t, later, first.row, first.col);
        if (blanks >= 0 && static_cast<size_t>(blanks) < cost) cost = static_cast<size_t>(blanks);
        if (!nearest || cost < nearestCost) {
          nearest = &run;
          nearestCost = cost;
          nearestBlanks = blanks >= 0 && static_cast<size_t>(blanks) == cost ? blanks : -1;
        }
      }
      if (!nearest) break;
      if (nearestBlanks > 0) PutBlanks(t, nearestBlanks, out);
      for (size_t i = nearest->first; i < nearest->last; ++i) {
        DrawCell(t, cells[i].row, cells[i].col, cells[i].cell, 1, 1, out);
        done[i] = 1;
        later.Set(cells[i].row, cells[i].col, false);
      }
    }
  }
  for (const Pending& p : cells) later.Set(p.row, p.col, false);
}

// Of the orders of the colours, at most this many are tried, and only those whose colour
// changes cost at most kOrderSlack bytes more than the cheapest: the moves an order saves are
// seldom worth more, and each try paints the cells once more.
constexpr size_t kMostOrders = 48;
constexpr size_t kOrderSlack = 12;

// At most this many runs are painted by cost: beyond, the search costs more time than the
// bytes are worth.
constexpr size_t kMostRunsByCost = 48;

// Sends the cells: in order, or with byCost (the rows that entered a band, which share their
// make-up) the shortest way of in order and by cost, the move to the cursor after them
// included.
void Paint(TermOut& t, const TerminalView& view, const std::vector<Pending>& cells, int save,
           const CursorTarget& cursor, bool byCost, std::string& out) {
  if (cells.empty()) return;
  if (byCost && save < 0 && view.cellWidth == 1 && view.cellHeight == 1) {
    std::vector<char> none(cells.size(), 0);
    std::vector<Run> runs;
    FindRuns(t, cells, none, runs);
    if (runs.size() > 1 && runs.size() <= kMostRunsByCost) {
      TermOut best = t;
      std::string bestBytes;
      PaintInOrder(best, view, cells, -1, bestBytes);
      auto total = [&](const TermOut& u, const std::string& bytes) {
        return bytes.size() + (cursor.visible ? MoveCost(u, At(u), cursor.row, cursor.col) : 0);
      };
      auto keep = [&](const TermOut& u, std::string& bytes) {
        if (total(u, bytes) < total(best, bestBytes)) {
          best = u;
          bestBytes = std::move(bytes);
        }
      };
      for (bool longest : {false, true}) {
        TermOut u = t;
        std::string bytes;
        PaintByCost(u, cells, longest, bytes);
        keep(u, bytes);
      }
      // Colour by colour, in the orders of the colours whose colour changes cost the least:
      // the moves between the colours and to the cursor after them count as much as those.
      std::vector<int> colours = RunColours(runs);
      if (colours.size() <= kMostColours) {
        static std::vector<std::pair<size_t, std::vector<int>>> orders;  // kept from frame to frame
        orders.clear();
        std::sort(colours.begin(), colours.end());
        do {
          size_t cost = 0;
          int from = t.attr;
          for (int attr : colours) {
            cost += SgrCost(t.style.colourMode, from, attr);
            from = attr;
          }
          orders.emplace_back(cost, colours);
        } while (std::next_permutation(colours.begin(), colours.end()));
        std::stable_sort(orders.begin(), orders.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0;
             k < orders.size() && k < kMostOrders && orders[k].first <= orders[0].first + kOrderSlack; ++k) {
          TermOut u = t;
          std::string bytes;
          PaintByColour(u, cells, orders[k].second, bytes);
          keep(u, bytes);
        }
      }
      t = best;
      out += bestBytes;
      return;
    }
  }
  PaintInOrder(t, view, cells, save, out);
}

// How many cells of the band's terminal rows differ from the view when terminal row r shows
// what drawn[r + shift] shows now.
int DifferingCells(const TermOut& t, const Screen& screen, const TerminalView& view, int shift) {
  int n = 0;
  for (int r = kFixedRows; r < view.rows; ++r) {
    const int from = r + shift;
    if (from < kFixedRows || from >= view.rows) {
      n += screen.cols;  // enters the band: written whole
      continue;
    }
    for (int c = 0; c < screen.cols; ++c) n += t.drawn[from][c] == ViewCell(screen, view, r, c) ? 0 : 1;
  }
  return n;
}

// By how many rows the terminal should scroll the band (terminal rows 3 to the last) in a
// scroll region so that the rows still in view move with their cells: when the band moved by
// fewer rows than it has and that sends fewer cells than comparing; 0: not.
int BandShift(const TermOut& t, const Screen& screen, const TerminalView& view) {
  const int height = view.rows - kFixedRows;
  if (!t.drawnValid || !t.style.scrollRegion || view.cellWidth != 1 || view.cellHeight != 1 || height < 2 ||
      view.rows > t.style.rows)
    return 0;
  const int oldTop = t.drawnScreenRow[kFixedRows], newTop = view.screenRow[kFixedRows];
  const int shift = newTop - oldTop;
  if (oldTop == 0 || shift == 0 || std::abs(shift) >= height) return 0;
  for (int r = kFixedRows; r < view.rows; ++r)
    if (t.drawnScreenRow[r] != oldTop + r - kFixedRows || view.screenRow[r] != newTop + r - kFixedRows)
      return 0;
  // The sequences below cost about as much as 12 cells.
  if (DifferingCells(t, screen, view, shift) + 12 >= DifferingCells(t, screen, view, 0)) return 0;
  return shift;
}

// Scrolls the band's rows by shift in a scroll region set to them (and left set), and
// forgets what the rows that enter show: the blanks a terminal fills them with differ by
// terminal (some take the background in force, and none the foreground a cell had).
void ScrollBand(TermOut& t, const TerminalView& view, int shift, std::string& out) {
  SetLineDrawing(t, false, out);
  t.wrapRow = -1;  // whether a scroll keeps a cursor waiting to wrap differs by terminal
  if (t.regionTop != kFixedRows || t.regionBottom != view.rows - 1) {
    out += "\x1b[";
    AppendNumber(out, kFixedRows + 1);
    out += ';';
    AppendNumber(out, view.rows);
    out += 'r';
    t.regionTop = kFixedRows;
    t.regionBottom = view.rows - 1;
    t.row = t.col = 0;  // setting the region homes the cursor
  }
  const int n = std::abs(shift);
  if (t.style.scrollCounts) {
    out += "\x1b[";
    if (n > 1) AppendNumber(out, n);
    out += shift > 0 ? 'S' : 'T';
  } else if (shift > 0) {
    // A line feed on the region's last row scrolls it up.
    MoveTo(t, view.rows - 1, 0, out);
    out.append(static_cast<size_t>(n), '\n');
  } else {
    MoveTo(t, kFixedRows, 0, out);
    for (int i = 0; i < n; ++i) out += "\x1bM";
  }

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

// A cursor a few cells on along its row, over cells in the colours of the cell it stops on (a
// blank typed after the clock has set its own colours): the cells written again in those
// colours, where that costs fewer bytes than the move less the colour change, which the next
// character typed there needs anyway.
bool RewriteOnto(TermOut& t, const CursorTarget& cursor, std::string& out) {
  constexpr int kFewest = 3;
  const int n = cursor.col - t.col;
  if (t.row != cursor.row || n <= 0 || n > kFewest || cursor.col >= kScreenCols || !t.drawnValid ||
      t.drawnCellWidth != 1 || t.drawnCellHeight != 1 || t.lineDrawing || cursor.row >= kScreenRows)
    return false;
  const int attr = t.drawn[cursor.row][cursor.col].attr;
  if (SameColours(t.attr, attr)) return false;
  for (int c = t.col; c < cursor.col; ++c)
    if (PlainByte(attr, false, t.drawn[cursor.row][c]) < 0) return false;
  if (static_cast<size_t>(n) >= MoveCost(t, At(t), cursor.row, cursor.col)) return false;
  SetAttribute(t, attr, out);
  for (int c = t.col; c < cursor.col; ++c)
    out += static_cast<char>(PlainByte(attr, false, t.drawn[cursor.row][c]));
  t.col = cursor.col;
  return true;
}

void PlaceCursor(TermOut& t, const Screen& screen, const CursorTarget& cursor, std::string& out) {
  SetLineDrawing(t, false, out);
  if (cursor.visible && !RewriteOnto(t, cursor, out)) GoTo(t, cursor.row, cursor.col, nullptr, false, out);
  if ((cursor.visible ? 1 : 0) != t.cursorVisible) {
    out += cursor.visible ? "\x1b[?25h" : "\x1b[?25l";
    t.cursorVisible = cursor.visible ? 1 : 0;
  }
  if (cursor.visible && t.style.cursorShapes) {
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

// Where the terminal should save the cursor in this frame: at its first cell when a recent
// frame began there too, away from the row the cursor ends on (the clock's seconds, the band's
// rows on row 1), so that later frames come back there, with the colours set for it, in two
// bytes. The index of that cell, or -1.
int SaveAt(TermOut& t, const std::vector<Pending>& cells, const CursorTarget& cursor) {
  if (cells.empty() || (cursor.visible && cells[0].row == cursor.row)) return -1;
  const int row = cells[0].row, col = cells[0].col;
  auto recent = [&](int r, int c) {
    for (const TermOut::Place& place : t.recentFirsts)
      if (place.row == r && place.col == c) return true;
    return false;
  };
  const bool again = recent(row, col), slotInUse = t.saved && recent(t.savedRow, t.savedCol);
  std::move_backward(std::begin(t.recentFirsts), std::end(t.recentFirsts) - 1, std::end(t.recentFirsts));
  t.recentFirsts[0] = TermOut::Place{row, col};
  if (!again || !t.style.saveCursor || (t.saved && t.savedRow == row && t.savedCol == col)) return -1;
  // What it costs to come here the ordinary way; a place in use is given up only for a dearer one.
  const ColourMode mode = t.style.colourMode;
  const int reach =
      static_cast<int>(MoveCost(t, At(t), row, col) + SgrCost(mode, t.attr, cells[0].cell.attr));
  if (slotInUse && reach <= t.savedReach) return -1;
  t.savedReach = reach;
  return 0;
}

}  // namespace

void RenderClear(TermOut& t, std::string& out) {
  SetLineDrawing(t, false, out);
  if (t.regionTop >= 0) {
    out += "\x1b[r";
    t.regionTop = t.regionBottom = -1;
  }
  out += "\x1b[0m\x1b[H\x1b[2J";
  // The tab stops cleared, so that a tab reaches the last column (the frame's right edge) in one
  // byte; every clear clears them again, as a terminal may set them afresh when resized.
  if (t.style.tabs) out += "\x1b[3g";
  t.tabsCleared = t.style.tabs;
  t.attr = -1;
  t.row = t.col = 0;
  t.wrapRow = -1;
  t.drawnValid = false;
  t.saved = false;
  for (TermOut::Place& place : t.recentFirsts) place = TermOut::Place{};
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
  const uint64_t changed = t.drawnValid ? screen.changedRows[screen.visualPage & 1] : kAllRows;
  const CursorTarget cursor = CursorOf(screen, view);
  static std::vector<Pending> cells;  // kept from frame to frame, so that a frame allocates nothing
  cells.clear();
  if (const int shift = BandShift(t, screen, view)) {
    // The rows above the band first: what they write is not held up by the scroll.
    Collect(t, screen, view, 0, kFixedRows, changed, cells);
    Paint(t, view, cells, SaveAt(t, cells, cursor), CursorTarget{}, false, out);
    ScrollBand(t, view, shift, out);
    cells.clear();
    Collect(t, screen, view, kFixedRows, view.rows, changed, cells);
    Paint(t, view, cells, -1, cursor, true, out);
    t.drawnValid = true;
    PlaceCursor(t, screen, cursor, out);
    return;
  }
  Collect(t, screen, view, 0, view.rows, changed, cells);
  const int save = view.cellWidth == 1 && view.cellHeight == 1 ? SaveAt(t, cells, cursor) : -1;
  Paint(t, view, cells, save, cursor, false, out);
  t.drawnValid = true;
  PlaceCursor(t, screen, cursor, out);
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
  t.row = t.col = t.wrapRow = -1;
}

void RenderReset(TermOut& t, std::string& out) {
  SetLineDrawing(t, false, out);
  if (t.regionTop >= 0) {
    out += "\x1b[r";
    t.regionTop = t.regionBottom = -1;
    t.row = t.col = 0;
    t.wrapRow = -1;
  }
  if (t.tabsCleared) {
    // The stops as the terminal's description says it starts with, along the cursor's row.
    out += '\r';
    for (int col = t.style.tabWidth; t.style.tabWidth > 0 && col < t.style.cols; col += t.style.tabWidth) {
      AppendSequence(out, t.style.tabWidth, true, 'C');
      out += "\x1bH";
    }
    t.tabsCleared = false;
    t.col = -1;
    t.row = -1;
    t.wrapRow = -1;
  }
  out += "\x1b[0m\x1b[?25h";
  if (t.style.cursorShapes) out += "\x1b[0 q";
  t.attr = -1;
  t.cursorVisible = 1;
  t.cursorShape = -1;
  t.saved = false;
}

}  // namespace penwick
