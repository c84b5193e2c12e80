#include "controls/fieldinput.h"

#include <string.h>

#include "pc/machine.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

// Escape, Enter, Ctrl+Enter, Tab, Shift+Tab, Up, Down, PgUp, PgDn, Ctrl+G, Ctrl+A, then F1 to F10
// plain, with Shift, with Ctrl and with Alt.
// clang-format off
constexpr int kExitKeys[51] = {
    27,  13,  10,  9,   -15, -72, -80, -73, -81, 7,    1,
    -59, -60, -61, -62, -63, -64, -65, -66, -67, -68,
    -84, -85, -86, -87, -88, -89, -90, -91, -92, -93,
    -94, -95, -96, -97, -98, -99, -100, -101, -102, -103,
    -104, -105, -106, -107, -108, -109, -110, -111, -112, -113,
};
// clang-format on

struct Field {
  std::string& text;
  int row, column, page;
  size_t index = 0;
  bool insert = false;
};

int ExitIndex(int k, int exitKeys) {
  int last = exitKeys >= 1 && exitKeys <= 50 ? exitKeys : 50;
  for (int i = 0; i <= last; ++i)
    if (kExitKeys[i] == k) return i;
  return -1;
}

void ShowMode(const Field& f) {
  if (f.insert)
    SetCursorShape(4, 7);
  else
    SetCursorShape(6, 7);
}

void LocateOnPage(int page, int row, int col) {
  int active = ActivePage();
  SetActivePage(page);
  LocateCursor(row, col);
  SetActivePage(active);
}

void PlaceCursor(const Field& f) { LocateOnPage(f.page, f.row, f.column + static_cast<int>(f.index)); }

// The character keeps the colour of its cell, which is the field colour.
void ShowChar(const Field& f, size_t i) {
  int col = f.column + static_cast<int>(i);
  if (col < 1 || col > ScreenCols()) return;
  Cell cell = GetCell(f.page, f.row, col);
  cell.ch = static_cast<uint8_t>(f.text[i]);
  PutCell(f.page, f.row, col, cell);
}

void Draw(const Field& f) {
  SetCursorShape(11, 12);
  for (size_t i = 0; i < f.text.size(); ++i) ShowChar(f, i);
  PlaceCursor(f);
  ShowMode(f);
}

void Blank(Field& f, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) f.text[i] = ' ';
  Draw(f);
}

void DeleteAt(Field& f) {
  f.text.erase(f.index, 1);
  f.text.push_back(' ');
  Draw(f);
}

bool Full(const Field& f) {
  const size_t width = f.text.size();
  return f.index >= width || (f.insert && f.text[width - 1] != ' ');
}

bool Typeable(int k, const std::string& allowed) {
  return k >= 32 && k <= 126 && (allowed.empty() || allowed.find(static_cast<char>(k)) != std::string::npos);
}

void TypeChar(Field& f, char ch) {
  if (Full(f)) {
    Bell();
    return;
  }
  if (f.insert) {
    f.text.pop_back();
    f.text.insert(f.index, 1, ch);
    Draw(f);
  } else {
    f.text[f.index] = ch;
    ShowChar(f, f.index);
  }
  ++f.index;
}

// A paste is typed character by character, its line ends and tabs as blanks; only what the field
// allows counts (the date field takes its digits and '/'), and the bell sounds once when the
// field is full before the paste ends or a character could not go in.
void Paste(Field& f, const std::string& allowed) {
  PastedText paste = TakePaste();
  bool lost = paste.lost;
  for (char c : paste.text) {
    const char ch = c == '\n' || c == '\t' ? ' ' : c;
    if (allowed.empty() && static_cast<unsigned char>(ch) > 126) lost = true;
    if (!Typeable(static_cast<unsigned char>(ch), allowed)) continue;
    if (Full(f)) {
      lost = true;
      break;
    }
    TypeChar(f, ch);
  }
  if (lost) Bell();
  explicit_bzero(paste.text.data(), paste.text.size());
}

void Handle(Field& f, int k, const std::string& allowed) {
  size_t width = f.text.size();
  switch (k) {
    case key::kIns:
      f.insert = !f.insert;
      ShowMode(f);
      return;
    case key::kDel:
      if (f.index < width) DeleteAt(f);
      return;
    case key::kBackspace:
      if (f.index > 0) {
        --f.index;
        DeleteAt(f);
      }
      return;
    case key::kLeft:
      if (f.index > 0)
        --f.index;
      else
        Bell();
      return;
    case key::kRight:
      if (f.index < width)
        ++f.index;
      else
        Bell();
      return;
    case key::kHome: f.index = 0; return;
    case key::kEnd: {
      size_t last = f.text.find_last_not_of(' ');
      f.index = last == std::string::npos ? 0 : last + 1;
      return;
    }
    case key::kCtrlHome:
      f.index = 0;
      Blank(f, 0, width);
      return;
    case key::kCtrlEnd: Blank(f, f.index, width); return;
    case key::kCtrlBackspace: Blank(f, 0, f.index < width ? f.index + 1 : width); return;
    case key::kMouse: return;  // the field takes no clicks, and says nothing of them
    case key::kPaste: Paste(f, allowed); return;
    default: break;
  }
  if (Typeable(k, allowed))
    TypeChar(f, static_cast<char>(k));
  else
    Bell();
}

}  // namespace

int FieldInput(const std::string& allowed, std::string& text, int row, int column, int colour, int page,
               int exitKeys) {
  // Text typed while the terminal was too small to show this is still typed into it.
  KeysTypedUnseenTaken unseenTyped;
  page &= 1;
  int active = ActivePage();
  SetActivePage(page);
  int savedRow = CursorRow(), savedCol = CursorCol();
  SetActivePage(active);
  int savedStart, savedEnd;
  GetCursorShape(savedStart, savedEnd);
  bool savedVisible = CursorVisible();

  // Foreground and background exchanged, without blink.
  int a = colour & 255;
  uint8_t attr = static_cast<uint8_t>(a / 16 + 16 * (a % 16 % 8));
  Field f{text, row, column, page};
  for (size_t i = 0; i < text.size(); ++i) {
    int col = column + static_cast<int>(i);
    if (col >= 1 && col <= ScreenCols()) PutCell(page, row, col, Cell{' ', attr});
  }
  SetCursorVisible(true);
  Draw(f);

  // The first key is pushed back and handled as the loop handles every key; an exit key ends
  // the field before anything else happens.
  int k = GetKey();
  int exit;
  for (;;) {
    exit = ExitIndex(k, exitKeys);
    if (exit >= 0) break;
    Handle(f, k, allowed);
    PlaceCursor(f);
    k = GetKey();
  }

  LocateOnPage(page, savedRow, savedCol);
  SetCursorShape(savedStart, savedEnd);
  SetCursorVisible(savedVisible);
  return exit;
}

}  // namespace penwick
