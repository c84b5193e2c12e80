#include "controls/editbox.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "controls/edithistory.h"
#include "controls/formattw.h"
#include "controls/insertch.h"
#include "pc/machine.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

struct Box {
  std::vector<std::string> lines;  // lines[0] is line 1
  WordGoesOn goesOn;               // goesOn[k - 1]: line k ends inside a word that goes on below
  int top = 0, left = 0;
  int width = 0, count = 0;
  int row = 1, column = 1;  // R and X; column can be width + 1
  bool insert = true;
  bool ctrlQ = false;
  int dirtyFrom = 1, dirtyTo = 0;  // lines to redraw besides the cursor's
};

std::string& LineAt(Box& box, int k) { return box.lines[static_cast<size_t>(k - 1)]; }

void MarkDirty(Box& box, int from, int to) {
  if (box.dirtyFrom > box.dirtyTo) {
    box.dirtyFrom = from;
    box.dirtyTo = to;
  } else {
    box.dirtyFrom = std::min(box.dirtyFrom, from);
    box.dirtyTo = std::max(box.dirtyTo, to);
  }
}

// One line as one run of cells: the screen compares it whole, so an unchanged line costs no
// screen traffic and no terminal output.
void DrawLine(Box& box, int k) {
  const std::string& text = LineAt(box, k);
  const auto attr = static_cast<uint8_t>(CurrentAttribute());
  std::array<Cell, kScreenCols> cells;
  const size_t n = std::min(static_cast<size_t>(box.width), cells.size());
  for (size_t c = 0; c < n; ++c) cells[c] = Cell{static_cast<uint8_t>(text[c]), attr};
  PokeCells(box.top + k, box.left + 2, std::span<const Cell>(cells.data(), n));
}

void Redraw(Box& box) {
  SetCursorVisible(false);
  int from = std::max(box.dirtyFrom, 1), to = std::min(box.dirtyTo, box.count);
  for (int k = from; k <= to; ++k) DrawLine(box, k);
  if (box.row < from || box.row > to) DrawLine(box, box.row);
  box.dirtyFrom = 1;
  box.dirtyTo = 0;
  if (box.insert)
    SetCursorShape(6, 7);
  else
    SetCursorShape(1, 7);
  LocateCursor(box.top + box.row, box.left + 1 + box.column);
  SetCursorVisible(true);
}

void TrimBlanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
}

// Appends s with every run of blanks made one blank.
void AppendReduced(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
}

void FillLines(Box& box, const std::string& text, int from) {
  std::string_view rest = text;
  for (int k = from; k <= box.count; ++k) {
    const LineCut cut = CutLine(rest, box.width);
    std::string& line = LineAt(box, k);
    line.assign(rest.substr(0, cut.lineLength));
    line.resize(static_cast<size_t>(box.width), ' ');
    // A word wider than the line was broken inside it.
    box.goesOn[static_cast<size_t>(k - 1)] =
        k < box.count && cut.restBegin == cut.lineLength && cut.restBegin < cut.restEnd;
    rest = rest.substr(cut.restBegin, cut.restEnd - cut.restBegin);
  }
}

// Line k and the next are one word across the line end, as InsertChar joins them.
bool GoesOn(const std::vector<std::string>& lines, const WordGoesOn& goesOn, size_t k) {
  return k + 1 < lines.size() && k < goesOn.size() && goesOn[k] &&
         lines[k].find_first_not_of(' ') != std::string::npos && !lines[k + 1].empty() &&
         lines[k + 1][0] != ' ';
}

void DeleteAt(Box& box, int column) {
  std::string& line = LineAt(box, box.row);
  if (column < 1 || column > box.width) return;
  line.erase(static_cast<size_t>(column - 1), 1);
  line.push_back(' ');
}

int LastNonBlank(const std::string& line) {
  const size_t last = line.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

bool IsBlankAt(Box& box, int column) {
  return column > box.width || LineAt(box, box.row)[static_cast<size_t>(column - 1)] == ' ';
}

void WordRight(Box& box) {
  int& x = box.column;
  if (x > box.width) return;
  while (x < box.width && !IsBlankAt(box, x)) ++x;
  while (x < box.width && IsBlankAt(box, x)) ++x;
}

// Column width + 1 counts as a blank, so from there the cursor goes to the line's last word.
void WordLeft(Box& box) {
  int& x = box.column;
  while (x > 1 && !IsBlankAt(box, x)) --x;
  while (x > 1 && IsBlankAt(box, x)) --x;
  while (x > 1 && !IsBlankAt(box, x)) --x;
  if (x > 1) ++x;
}

// The text of lines from..end with single blanks between their words, none at either end. A
// word that goes on across a line end is joined without one.
std::string JoinedText(const std::vector<std::string>& lines, const WordGoesOn& goesOn, int from) {
  std::string text;
  bool glued = false;
  for (size_t k = static_cast<size_t>(from - 1); k < lines.size(); ++k) {
    std::string_view part = lines[k];
    TrimBlanks(part);
    if (part.empty()) continue;
    if (!text.empty() && !glued) text.push_back(' ');
    AppendReduced(text, part);
    glued = GoesOn(lines, goesOn, k);
  }
  return text;
}

void Reflow(Box& box) {
  // No blank before the first word: blank lines at the top would leave one, and a first word
  // as wide as the box would then be broken in two.
  FillLines(box, JoinedText(box.lines, box.goesOn, 1), 1);
  MarkDirty(box, 1, box.count);
}

void JoinWithLineAbove(Box& box) {
  MarkDirty(box, 1, box.count);
  if (GoesOn(box.lines, box.goesOn, static_cast<size_t>(box.row - 2))) {
    // The word above goes on into this line: there is no blank between them to take out. The
    // lines from the one above are re-wrapped all the same, and the cursor stays on the
    // character it was on.
    int line = box.row, column = 1;
    Rewrap(box.lines, box.goesOn, box.row - 1, line, column, box.width, box.count);
    box.row = std::min(line, box.count);
    box.column = line > box.count ? box.width : column;
    return;
  }
  box.row -= 1;
  box.column = box.width + 1;
  // The blank and the marker widen the text until they are taken out again. Lines to spare
  // below the box keep what they push past its last line, so that it can come back then; the
  // box's own lines come out as they would without them.
  std::vector<std::string> lines = box.lines;
  lines.resize(2 * lines.size(), std::string(static_cast<size_t>(box.width), ' '));
  WordGoesOn goesOn = box.goesOn;
  goesOn.resize(lines.size(), false);
  InsertChar(lines, goesOn, ' ', box.row, box.column, box.width, 2 * box.count);
  auto keep = [&] {
    lines.resize(static_cast<size_t>(box.count));
    goesOn.resize(static_cast<size_t>(box.count));
    goesOn.back() = false;
    box.lines = std::move(lines);
    box.goesOn = std::move(goesOn);
  };
  if (box.row > box.count) {  // the blank found no room; there is nothing of it to remove
    keep();
    box.row = box.count;
    box.column = box.width;
    return;
  }
  // The inserted blank stands at column X - 1. Only blanks go: a blank from the end of the line
  // above and the inserted one, or at column 1 the inserted one and the blank after it. A line
  // above that was full left no blank before the inserted one, whose column then holds the last
  // letter of the line's last word; that letter stays, and the cursor stands one blank after the
  // word, where the joined line begins or would begin, as after every other join.
  std::string& line = lines[static_cast<size_t>(box.row - 1)];
  const size_t x = static_cast<size_t>(box.column);
  if (x <= 2) {
    line.erase(0, std::min(x, line.size()));
    box.column -= 1;
    // A break before the blank was a break inside the word the blank was glued to; without the
    // blank, the word above ends with its line.
    if (box.row > 1) goesOn[static_cast<size_t>(box.row - 2)] = false;
  } else if (line[x - 3] == ' ') {
    line.erase(x - 3, 2);
    box.column -= 1;
  } else {
    line.erase(x - 2, 1);
  }
  line.resize(static_cast<size_t>(box.width), ' ');
  const bool spilled = std::any_of(lines.begin() + box.count, lines.end(),
                                   [](const std::string& l) { return LastNonBlank(l) != 0; });
  const std::string rest = spilled ? JoinedText(lines, goesOn, box.row) : std::string();
  keep();
  // What they pushed past the last line fills the room they left; the text before the cursor
  // keeps its columns.
  if (spilled) FillLines(box, rest, box.row);
}

// False when there is no line to spare.
bool BreakLine(Box& box) {
  if (box.row == box.count || LastNonBlank(LineAt(box, box.count)) != 0) return false;
  std::string& line = LineAt(box, box.row);
  const size_t x = static_cast<size_t>(std::min(box.column, box.width + 1) - 1);
  std::string moved = line.substr(x);
  moved.resize(static_cast<size_t>(box.width), ' ');
  line.replace(x, std::string::npos, line.size() - x, ' ');
  box.lines.pop_back();
  box.lines.insert(box.lines.begin() + box.row, std::move(moved));
  // The moved part ends as the line did; the line cut short ends its word.
  const bool goesOn = box.goesOn[static_cast<size_t>(box.row - 1)];
  box.goesOn.pop_back();
  box.goesOn.insert(box.goesOn.begin() + box.row, goesOn);
  box.goesOn[static_cast<size_t>(box.row - 1)] = false;
  box.goesOn.back() = false;
  box.row += 1;
  box.column = 1;
  MarkDirty(box, box.row - 1, box.count);
  return true;
}

void DeleteLine(Box& box) {
  if (box.row < box.count) {
    box.lines.erase(box.lines.begin() + (box.row - 1));
    box.lines.emplace_back(static_cast<size_t>(box.width), ' ');
    box.goesOn.erase(box.goesOn.begin() + (box.row - 1));
    box.goesOn.push_back(false);
    if (box.row > 1) box.goesOn[static_cast<size_t>(box.row - 2)] = false;  // its word went with the line
    MarkDirty(box, box.row, box.count);
  }
  box.column = 1;
}

void Type(Box& box, char ch) {
  int landedRow = 0, landedColumn = 0;  // where ch went; 0 when it was pushed out of the box
  if (box.insert) {
    InsertChar(box.lines, box.goesOn, ch, box.row, box.column, box.width, box.count);
    if (box.row > box.count) {
      box.row = box.count;
      box.column = box.width;
    } else {
      landedRow = box.row;
      landedColumn = box.column - 1;
    }
    MarkDirty(box, 1, box.count);
  } else {
    // From just past the last column, overwriting goes on at the start of the next line.
    if (box.column > box.width) {
      if (box.row < box.count) {
        box.row += 1;
        box.column = 1;
      } else {
        box.column = box.width;
      }
    }
    LineAt(box, box.row)[static_cast<size_t>(box.column - 1)] = ch;
    landedRow = box.row;
    landedColumn = box.column;
    if (box.column < box.width) {
      box.column += 1;
    } else if (box.row < box.count) {
      MarkDirty(box, box.row, box.row);
      box.row += 1;
      box.column = 1;
    }
  }
  // A blank with nothing after it on its line ends the word there.
  if (ch == ' ' && landedRow != 0 &&
      LineAt(box, landedRow).find_first_not_of(' ', static_cast<size_t>(landedColumn)) == std::string::npos)
    box.goesOn[static_cast<size_t>(landedRow - 1)] = false;
  if (box.ctrlQ && ch == 'y' && landedRow != 0) {
    // The y and the rest of its line go; the cursor stands where the y was.
    box.row = landedRow;
    box.column = landedColumn;
    std::string& line = LineAt(box, box.row);
    line.replace(static_cast<size_t>(box.column - 1), std::string::npos,
                 static_cast<size_t>(box.width - box.column + 1), ' ');
    box.goesOn[static_cast<size_t>(box.row - 1)] = false;
    MarkDirty(box, box.row, box.row);
  }
  box.ctrlQ = false;
}

size_t droppedSteps = 0;

// A mark lasts only while its word still reaches across the line end: a line gone blank, or a
// next line gone blank at its start or empty, ended the word there, and a later change must not
// join the two again.
void ForgetEndedWords(Box& box) {
  for (int k = 1; k <= box.count; ++k) {
    if (!box.goesOn[static_cast<size_t>(k - 1)]) continue;
    if (k == box.count || LastNonBlank(LineAt(box, k)) == 0 || LineAt(box, k + 1)[0] == ' ')
      box.goesOn[static_cast<size_t>(k - 1)] = false;
  }
}

// A left click on a text line puts the cursor there, no further right than End would; the wheel
// moves it three lines. Other buttons and clicks beside the lines do nothing.
void Point(Box& box) {
  const int16_t wheel = MouseWheel();
  if (wheel != 0) {
    box.row = std::clamp(box.row + 3 * wheel, 1, box.count);
    return;
  }
  int16_t left, right, x, y;
  MouseState(left, right, x, y);
  const int line = y / 8 + 1 - box.top, column = x / 8 + 1 - (box.left + 1);
  if (left == 0 || line < 1 || line > box.count || column < 0 || column > box.width + 1) return;
  const int last = LastNonBlank(LineAt(box, line));
  box.row = line;
  box.column = std::clamp(column, 1, last == 0 ? 1 : last + 1);
}

size_t NonBlanks(const Box& box) {
  size_t n = 0;
  for (const std::string& line : box.lines)
    n += line.size() - static_cast<size_t>(std::count(line.begin(), line.end(), ' '));
  return n;
}

// Pasted text goes in as it would be typed, in one change: a line end breaks the line, a tab is
// a blank. It stops before the first character that does not fit (one that would push text out
// of the box, or overwrite the last cell again, or a line end with no line to spare); false
// then.
bool PasteText(Box& box, std::string_view text) {
  box.ctrlQ = false;
  for (char c : text) {
    if (c == '\n') {
      if (!BreakLine(box)) return false;
      continue;
    }
    const char ch = c == '\t' ? ' ' : c;
    if (box.insert) {
      const Box before = box;
      const size_t had = NonBlanks(box);
      Type(box, ch);
      if (NonBlanks(box) < had + (ch == ' ' ? 0 : 1)) {
        box = before;
        return false;
      }
    } else {
      // Where the character goes; the cursor standing still there after it means the box is full.
      int row = box.row, column = box.column;
      if (column > box.width) {
        if (row < box.count) {
          row += 1;
          column = 1;
        } else {
          column = box.width;
        }
      }
      Type(box, ch);
      if (box.row == row && box.column == column && &c != &text.back()) {
        ForgetEndedWords(box);
        return false;
      }
    }
    ForgetEndedWords(box);
  }
  return true;
}

std::string Leave(const Box& box) {
  std::string text;
  for (const std::string& line : box.lines) {
    std::string_view part = line;
    TrimBlanks(part);
    AppendReduced(text, " ");
    AppendReduced(text, part);
  }
  std::string_view result = text;
  TrimBlanks(result);
  return std::string(result);
}

}  // namespace

size_t EditBoxDroppedStepsForTest() { return droppedSteps; }

void EditBox(std::string& text, int top, int left, int bottom, int right,
             void (*edited)(std::span<const std::string> lines)) {
  // Text typed while the terminal was too small to show this is still typed into it.
  KeysTypedUnseenTaken unseenTyped;
  Box box;
  box.top = top;
  box.left = left;
  box.width = right - left - 3;
  box.count = bottom - top - 1;
  if (box.width < 1 || box.count < 1) return;

  const int savedRow = CursorRow(), savedCol = CursorCol();
  box.lines.resize(static_cast<size_t>(box.count));
  box.goesOn.assign(static_cast<size_t>(box.count), false);
  FillLines(box, text, 1);
  MarkDirty(box, 1, box.count);
  // The program may end while the box is open (a signal, a terminal gone): text is then what
  // the box holds, as on Escape, so that the end can keep it.
  struct HandBack {
    const Box& box;
    std::string& text;
    int unwinding = std::uncaught_exceptions();
    ~HandBack() {
      if (std::uncaught_exceptions() > unwinding) text = Leave(box);
    }
  } handBack{box, text};

  EditHistory history;
  const BoxRef now{box.lines, box.goesOn, box.row, box.column};
  const bool mouse = MouseSetting() != 0;
  if (mouse) MouseShow();
  if (edited != nullptr) edited(box.lines);
  for (;;) {
    Redraw(box);
    droppedSteps = history.dropped;
    const int16_t k = GetKey();
    if (k == key::kEscape) break;
    if (k == key::kMouse) {
      EndTypingRun(history, now);
      Point(box);
      continue;
    }
    if (k == key::kPaste) {
      PastedText paste = TakePaste();
      EndTypingRun(history, now);
      StartEdit(history, now, false);
      const bool whole = PasteText(box, paste.text);
      MarkDirty(box, 1, box.count);
      FinishEdit(history, now, false, false);
      explicit_bzero(paste.text.data(), paste.text.size());
      if (edited != nullptr) edited(box.lines);
      if (!whole || paste.lost) Tone(999, 1);
      continue;
    }
    if (k == key::kCtrlU || k == key::kCtrlR) {
      if (k == key::kCtrlU ? UndoEdit(history, now) : RedoEdit(history, now)) {
        box.ctrlQ = false;
        MarkDirty(box, 1, box.count);
        if (edited != nullptr) edited(box.lines);
      } else {
        Tone(999, 1);
      }
      continue;
    }
    const bool typed = k >= 32 && k <= 255;
    const bool changes =
        typed || k == key::kDel || k == key::kBackspace || k == key::kEnter || k == key::kCtrlZ;
    const bool cut = box.ctrlQ && k == 'y';
    // Ctrl+Q y is a step of its own, not part of a run of typing.
    const bool run = typed && !cut;
    if (changes)
      StartEdit(history, now, run);
    else
      EndTypingRun(history, now);
    switch (k) {
      case key::kIns: box.insert = !box.insert; break;
      case key::kLeft: box.column = std::max(box.column - 1, 1); break;
      case key::kRight:
        if (box.column < box.width) box.column += 1;
        break;
      case key::kUp: box.row = std::max(box.row - 1, 1); break;
      case key::kDown: box.row = std::min(box.row + 1, box.count); break;
      case key::kHome: box.column = 1; break;
      case key::kEnd: {
        const int last = LastNonBlank(LineAt(box, box.row));
        box.column = last == 0 ? 1 : last + 1;
        break;
      }
      case key::kCtrlRight: WordRight(box); break;
      case key::kCtrlLeft: WordLeft(box); break;
      case key::kDel: DeleteAt(box, box.column); break;
      case key::kBackspace:
        if (box.column > 1) {
          DeleteAt(box, box.column - 1);
          box.column -= 1;
        } else if (box.row == 1) {
          Reflow(box);
        } else {
          JoinWithLineAbove(box);
        }
        break;
      case key::kEnter:
        if (!BreakLine(box)) Bell();
        break;
      case key::kCtrlZ: DeleteLine(box); break;
      case key::kCtrlQ: box.ctrlQ = true; break;
      default:
        if (k >= 32 && k <= 255)
          Type(box, static_cast<char>(k));
        else
          Tone(999, 1);
        break;
    }
    ForgetEndedWords(box);
    if (changes) FinishEdit(history, now, run, k == ' ');
    if (changes && edited != nullptr) edited(box.lines);
  }
  if (mouse) MouseHide();

  text = Leave(box);
  LocateCursor(savedRow, savedCol);
  SetCursorVisible(true);
}

}  // namespace penwick
