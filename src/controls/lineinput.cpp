#include "controls/lineinput.h"

#include <string.h>

#include <algorithm>
#include <exception>

#include "host/programend.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

constexpr size_t kLongestLine = 255;

PromptTidy* activeTidy = nullptr;

// Text at the cursor, as PrintText writes it, told first to the tidy that keeps the cells.
void Echo(std::string_view text) {
  if (activeTidy != nullptr) activeTidy->Note(ActivePage(), CursorRow(), CursorCol(), text.size());
  PrintText(text);
}

// The line may be a password: it never moves in memory while typed (its room is taken up front)
// and is wiped when the edit is done.
struct EditLine {
  EditLine() { line.reserve(kLongestLine + 1); }
  EditLine(const EditLine&) = delete;
  EditLine& operator=(const EditLine&) = delete;
  ~EditLine() { explicit_bzero(line.data(), line.capacity()); }
  std::string line;
  size_t cursor = 0;
  bool insert = false;
  int anchorRow = 1, anchorCol = 1;  // where character 0 is shown
};

long OffsetOf(int row, int col) { return static_cast<long>(row - 1) * ScreenCols() + (col - 1); }

void PositionOf(const EditLine& e, size_t index, int& row, int& col) {
  long offset = OffsetOf(e.anchorRow, e.anchorCol) + static_cast<long>(index);
  row = static_cast<int>(offset / ScreenCols()) + 1;
  col = static_cast<int>(offset % ScreenCols()) + 1;
}

void PlaceCursor(const EditLine& e) {
  int row, col;
  PositionOf(e, e.cursor, row, col);
  LocateCursor(row, col);
}

void ShowMode(const EditLine& e) { SetCursorShape(e.insert ? 4 : 7, 7); }

void InsertOff(EditLine& e) {
  e.insert = false;
  ShowMode(e);
}

// Shows the line from index from to its end, blanking what a longer line had left behind.
// PrintText scrolls at the last row; the anchor follows the text up.
void Redraw(EditLine& e, size_t from, size_t oldLength) {
  int row, col;
  PositionOf(e, from, row, col);
  LocateCursor(row, col);
  std::string tail = e.line.substr(from);
  if (oldLength > e.line.size()) tail.append(oldLength - e.line.size(), ' ');
  long end = OffsetOf(row, col) + static_cast<long>(tail.size());
  Echo(tail);
  explicit_bzero(tail.data(), tail.size());
  int unscrolledRow = static_cast<int>(end / ScreenCols()) + 1;
  e.anchorRow -= unscrolledRow - CursorRow();
  PlaceCursor(e);
}

void Type(EditLine& e, const std::string& chars) {
  size_t grown = e.insert ? e.line.size() + chars.size() : std::max(e.line.size(), e.cursor + chars.size());
  if (grown > kLongestLine) {
    Bell();
    return;
  }
  size_t oldLength = e.line.size();
  if (e.insert)
    e.line.insert(e.cursor, chars);
  else
    e.line.replace(e.cursor, chars.size(), chars);
  size_t from = e.cursor;
  e.cursor += chars.size();
  Redraw(e, from, oldLength);
}

void DeleteAt(EditLine& e, size_t index) {
  size_t oldLength = e.line.size();
  e.line.erase(index, 1);
  Redraw(e, index, oldLength);
}

void DeleteFrom(EditLine& e, size_t index) {
  size_t oldLength = e.line.size();
  e.line.erase(index);
  Redraw(e, index, oldLength);
}

// A paste is typed into the line as one text, its line ends and tabs as blanks, so that it
// never ends the line; what goes past the line's room is left out, with the bell.
void Paste(EditLine& e) {
  PastedText paste = TakePaste();
  std::string chars = paste.text;
  for (char& c : chars)
    if (c == '\n' || c == '\t') c = ' ';
  const size_t room = kLongestLine - std::min(kLongestLine, e.insert ? e.line.size() : e.cursor);
  const bool fits = chars.size() <= room;
  if (!fits) chars.resize(room);
  if (!chars.empty()) Type(e, chars);
  if (!fits || paste.lost) Bell();
  explicit_bzero(chars.data(), chars.size());
  explicit_bzero(paste.text.data(), paste.text.size());
}

bool IsWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsTypedControl(int k) {
  switch (k) {
    // clang-format off
    case key::kCtrlA: case key::kCtrlD: case key::kCtrlO: case key::kCtrlP: case key::kCtrlQ: case key::kCtrlS:
    case key::kCtrlV: case key::kCtrlW: case key::kCtrlX: case key::kCtrlY: case key::kCtrlZ:
      return true;
    // clang-format on
    default: return false;
  }
}

// Keys of the extended keyboard that the line refuses with the bell.
bool IsRefused(int k) {
  switch (k) {
    // clang-format off
    case key::kUp: case key::kDown: case key::kPgUp: case key::kPgDn: case key::kCtrlHome:
    case key::kCtrlPgUp: case key::kCtrlPgDn: case key::kShiftTab: case key::kCtrlG: case key::kCtrlL:
      return true;
    // clang-format on
    default: break;
  }
  int scan = -k;
  bool altLetter = (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50);
  bool altDigit = scan >= 120 && scan <= 129;
  bool modifiedF1ToF10 = scan >= 84 && scan <= 113;
  bool modifiedF11F12 = scan >= 135 && scan <= 140;
  return altLetter || altDigit || modifiedF1ToF10 || modifiedF11F12;
}

[[noreturn]] void Break(int cursorStart, int cursorEnd, bool cursorVisible) {
  Echo("*Break*");
  SetCursorShape(cursorStart, cursorEnd);
  SetCursorVisible(cursorVisible);
  EndProgram(kExitBreak, "*Break*");
}

// Edits until Enter.
void Edit(EditLine& e, int cursorStart, int cursorEnd, bool cursorVisible) {
  for (;;) {
    int k = GetKey();
    switch (k) {
      case key::kEnter: InsertOff(e); return;
      case key::kCtrlC: Break(cursorStart, cursorEnd, cursorVisible);
      case key::kCtrlEnter: InsertOff(e); break;
      case key::kBackspace:
        if (e.line.empty()) break;
        if (e.cursor > 0) --e.cursor;
        DeleteAt(e, e.cursor);
        break;
      case key::kDel:
        if (e.cursor < e.line.size()) DeleteAt(e, e.cursor);
        break;
      // clang-format off
      case key::kLeft: case key::kCtrlBracket:
        InsertOff(e);
        if (e.cursor > 0) --e.cursor;
        PlaceCursor(e);
        break;
      // clang-format on
      // clang-format off
      case key::kRight: case key::kCtrlBackslash:
        InsertOff(e);
        if (e.cursor < e.line.size()) {
          ++e.cursor;
          PlaceCursor(e);
          // clang-format on
        } else {
          Type(e, " ");
        }
        break;
      // clang-format off
      case key::kHome: case key::kCtrlK:
        InsertOff(e);
        e.cursor = 0;
        PlaceCursor(e);
        break;
      // clang-format on
      // clang-format off
      case key::kEnd: case key::kCtrlN:
        InsertOff(e);
        e.cursor = e.line.size();
        PlaceCursor(e);
        break;
      // clang-format on
      // clang-format off
      case key::kCtrlLeft: case key::kCtrlB:
        InsertOff(e);
        while (e.cursor > 0 && !IsWordChar(e.line[e.cursor - 1])) --e.cursor;
        while (e.cursor > 0 && IsWordChar(e.line[e.cursor - 1])) --e.cursor;
        PlaceCursor(e);
        break;
      // clang-format on
      // clang-format off
      case key::kCtrlRight: case key::kCtrlF:
        InsertOff(e);
        while (e.cursor < e.line.size() && IsWordChar(e.line[e.cursor])) ++e.cursor;
        while (e.cursor < e.line.size() && !IsWordChar(e.line[e.cursor])) ++e.cursor;
        PlaceCursor(e);
        break;
      // clang-format on
      // clang-format off
      case key::kCtrlEnd: case key::kCtrlE:
        InsertOff(e);
        DeleteFrom(e, e.cursor);
        break;
      // clang-format on
      // clang-format off
      case key::kEscape: case key::kCtrlU:
        InsertOff(e);
        e.cursor = 0;
        DeleteFrom(e, 0);
        break;
      // clang-format on
      case key::kTab: Type(e, std::string(8 - e.cursor % 8, ' ')); break;
      // clang-format off
      case key::kIns: case key::kCtrlR:
        e.insert = !e.insert;
        ShowMode(e);
        break;
      // clang-format on
      case key::kMouse: break;  // prompts take no clicks, and say nothing of them
      case key::kPaste: Paste(e); break;
      default:
        if ((k >= 32 && k <= 255) || IsTypedControl(k))
          Type(e, std::string(1, static_cast<char>(k)));
        else if (IsRefused(k))
          Bell();
        break;
    }
  }
}

}  // namespace

std::string PromptedInput(const std::string& prompt, bool questionMark, bool stayOnLine) {
  // Text typed while the terminal was too small to show this is still typed into it.
  KeysTypedUnseenTaken unseenTyped;
  bool cursorVisible = CursorVisible();
  int cursorStart, cursorEnd;
  GetCursorShape(cursorStart, cursorEnd);
  for (;;) {
    Echo(prompt);
    if (questionMark) Echo("? ");
    EditLine e;
    e.anchorRow = CursorRow();
    e.anchorCol = CursorCol();
    SetCursorVisible(true);
    ShowMode(e);
    Edit(e, cursorStart, cursorEnd, cursorVisible);

    int lastRow, lastCol;
    PositionOf(e, e.line.empty() ? 0 : e.line.size() - 1, lastRow, lastCol);
    if (stayOnLine) {
      int endRow, endCol;
      PositionOf(e, e.line.size(), endRow, endCol);
      LocateCursor(lastRow, endRow == lastRow ? endCol : ScreenCols());
    } else {
      LocateCursor(lastRow, 1);
      NewLine();
    }
    std::string value;
    if (ReadLineValue(e.line, value)) {
      SetCursorShape(cursorStart, cursorEnd);
      SetCursorVisible(cursorVisible);
      return value;
    }
    NewLine();
    Echo("Redo from start");
    NewLine();
  }
}

PromptTidy::PromptTidy() : outer_(activeTidy), unwinding_(std::uncaught_exceptions()) {
  const SavedArea* area = TopWindowArea();
  // Inside the frame: the frame and the shadow are the window's, yet a prompt may write over them.
  if (area != nullptr) {
    top_ = area->winTop + 1;
    left_ = area->winLeft + 1;
    bottom_ = area->winBottom - 1;
    right_ = area->winRight - 1;
  }
  activeTidy = this;
}

PromptTidy::~PromptTidy() {
  // A program end leaves the screen as it is, "*Break*" included.
  if (std::uncaught_exceptions() == unwinding_) Tidy();
  activeTidy = outer_;
}

void PromptTidy::Note(int page, int row, int column, size_t count) {
  const int cols = ScreenCols();
  for (size_t i = 0; i < count; ++i, ++column) {
    if (column > cols) {
      column = 1;
      ++row;
    }
    // Below the last row the screen scrolls: nothing there is in its place to keep.
    if (row > ScreenRows()) return;
    if (row >= top_ && row <= bottom_ && column >= left_ && column <= right_) continue;
    bool known = false;
    for (const Kept& k : kept_) known = known || (k.page == page && k.row == row && k.column == column);
    if (!known) kept_.push_back(Kept{page, row, column, GetCell(page, row, column)});
  }
}

void PromptTidy::Tidy() {
  for (const Kept& k : kept_) PutCell(k.page, k.row, k.column, k.cell);
  kept_.clear();
}

bool ReadLineValue(const std::string& line, std::string& value) {
  value.clear();
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return true;
  if (line[first] == '"') {
    size_t close = line.find('"', first + 1);
    if (close == std::string::npos) {
      value = line.substr(first + 1);
      return true;
    }
    if (line.find_first_not_of(' ', close + 1) != std::string::npos) return false;
    value = line.substr(first + 1, close - first - 1);
    return true;
  }
  if (line.find(',', first) != std::string::npos) return false;
  value = line.substr(first, line.find_last_not_of(' ') - first + 1);
  return true;
}

}  // namespace penwick
