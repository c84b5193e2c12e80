/*
 * Runs the two menu controls, a title bar across one row and a framed pick list. Each loops the
 * same way: highlight the current entry, read a key or mouse report, move, and leave with the
 * outcome in selected. Both take a list whose entry 0 is the hotkey string, one character per
 * entry (a blank for unavailable, "#" for a pick list separator), with captions from entry 1 on.
 * The bar leaves its title positions in MenuTitles(), which outlives the call, so a pick list
 * opened later can tell that a click landed on another title.
 */
#include "controls/menu.h"

#include <algorithm>
#include <vector>

#include "kit/helpcall.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

// The letter painted as the hotkey comes from the caption, but the key that is matched comes from
// the hotkey string in entry 0, so the two have to agree.
struct Caption {
  std::string shown;  // without its first "&"
  int hotkeyAt = 0;   // position of that "&" counted from 1; 0 when there is no hotkey letter
  char letter = 0;
};

// "E&xit" gives shown "Exit", hotkeyAt 2 and letter 'x', so the letter is repainted one column
// right of the caption's start. A caption that ends in its only "&" loses it and has no hotkey; a
// number outside the list gives an empty caption.
Caption SplitCaption(const MenuList& list, int i) {
  Caption c;
  if (i < 1 || i >= static_cast<int>(list.size())) return c;
  const std::string& caption = list[i];
  size_t amp = caption.find('&');
  if (amp == std::string::npos) {
    c.shown = caption;
    return c;
  }
  c.shown = caption.substr(0, amp) + caption.substr(amp + 1);
  if (amp + 1 < caption.size()) {
    c.hotkeyAt = static_cast<int>(amp) + 1;
    c.letter = caption[amp + 1];
  }
  return c;
}

// The character of item i in the hotkey string; 0 beyond its end.
char HotkeyOf(const MenuList& list, int i) {
  // The 0 is neither a blank nor "#", so an entry past the end of the hotkey string counts as
  // available but cannot be reached by a letter.
  if (list.empty() || i < 1 || i > static_cast<int>(list[0].size())) return 0;
  return list[0][i - 1];
}

bool Unavailable(const MenuList& list, int i) { return HotkeyOf(list, i) == ' '; }

// Position of the typed letter in the hotkey string, from its first character; 0 when absent.
int FindHotkey(const MenuList& list, int k) {
  if (list.empty()) return 0;
  // Letters are folded to upper case, 'f' (102) to 'F' (70), so the hotkey string must hold
  // capitals. With duplicates the first entry wins.
  char c = static_cast<char>(k >= 'a' && k <= 'z' ? k - 32 : k);
  size_t p = list[0].find(c);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

void AskHelp(int namedHelp, const std::string& name) {
  if (namedHelp != 0)
    CallHelp(0, "", namedHelp, name);
  else
    CallHelp(0, "", 0, "");
}

// The screen cell of the report read last, when it was a left click.
bool LeftClick(int& row, int& col) {
  int16_t left, right, x, y;
  MouseState(left, right, x, y);
  // Mouse positions are in units of 8 per cell, counted from 0: x 600 is column 76, within the
  // Help title at 75 to 78.
  row = y / 8 + 1;
  col = x / 8 + 1;
  return left != 0;
}

// The title of the bar drawn last that the report read last clicked; 0 for none.
int ClickedTitle() {
  int row, col;
  if (!LeftClick(row, col)) return 0;
  const Machine::Titles& t = MenuTitles();
  // A row of 0 means no bar has been recorded. The blanks between titles belong to none of them.
  if (t.row == 0 || row != t.row) return 0;
  for (int i = 1; i <= t.count; ++i)
    if (col >= t.first[i] && col <= t.last[i]) return i;
  return 0;
}

// --- Menu bar ---

struct Bar {
  int row, colour, hotColour, greyColour;
  int titles;     // count, with the Help title when added
  int helpTitle;  // its number, or 0
  // Starting columns, indexed by title number; element 0 is unused.
  std::vector<int> start;
};

void DrawTitle(const Bar& b, const MenuList& list, int i) {
  if (i == b.helpTitle) {
    PrintAt(b.row, 75, "Help", b.colour);
    PrintAt(b.row, 75, "H", b.hotColour);
    return;
  }
  Caption c = SplitCaption(list, i);
  if (Unavailable(list, i)) {
    PrintAt(b.row, b.start[i], c.shown, b.greyColour);
    return;
  }
  PrintAt(b.row, b.start[i], c.shown, b.colour);
  if (c.hotkeyAt > 0) PrintAt(b.row, b.start[i] + c.hotkeyAt - 1, std::string(1, c.letter), b.hotColour);
}

// Paints over the whole caption, hotkey letter included, on background 0. DrawTitle has to follow
// when the highlight moves on, to bring the bar's colours back.
void HighlightTitle(const Bar& b, const MenuList& list, int i) {
  PrintAt(b.row, b.start[i], SplitCaption(list, i).shown, Unavailable(list, i) ? 8 : 14);
}

// --- Pick list ---

struct List {
  int n, width, textColumn, left, firstRow;
  int colour, hotColour, greyColour;
  std::string separator;
};

int ItemRow(const List& l, int i) { return l.firstRow + i - 1; }

std::string Fit(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// The first drawing goes into a fresh window and needs no padding. A redraw after a highlight
// does, because HighlightItem coloured the full width and the blanks after a short caption must be
// repainted too.
void DrawItem(const List& l, const MenuList& list, int i, bool padded) {
  if (i < 1 || i > l.n) return;
  if (HotkeyOf(list, i) == '#') {
    PrintAt(ItemRow(l, i), l.left, l.separator, l.colour);
    return;
  }
  Caption c = SplitCaption(list, i);
  std::string text = padded ? Fit(c.shown, l.width) : c.shown;
  if (Unavailable(list, i)) {
    PrintAt(ItemRow(l, i), l.textColumn, text, l.greyColour);
    return;
  }
  PrintAt(ItemRow(l, i), l.textColumn, text, l.colour);
  if (c.hotkeyAt > 0)
    PrintAt(ItemRow(l, i), l.textColumn + c.hotkeyAt - 1, std::string(1, c.letter), l.hotColour);
}

void HighlightItem(const List& l, const MenuList& list, int i) {
  // With no items there is no row to draw on; item 1 is still what Enter reports.
  if (i < 1 || i > l.n) return;
  PrintAt(ItemRow(l, i), l.textColumn, Fit(SplitCaption(list, i).shown, l.width),
          Unavailable(list, i) ? 8 : 14);
  // A short terminal's band keeps the line the user is about to choose in view.
  SetFocusHighlight(ItemRow(l, i));
}

enum class MouseAction { Ignore, Highlight, Choose, Cancel, OtherTitle };

// What the report read last does to the list; current becomes the item it highlights. The wheel
// steps as Up and Down do but stops at the first and the last item.
MouseAction ListMouse(const List& l, const MenuList& list, int& current, int mouse, int menuNumber) {
  const int16_t wheel = MouseWheel();
  if (wheel != 0) {
    int next = current + wheel;
    // From item 2 with a separator at 3, a wheel step of 1 lands on 4. The result is tested before
    // current changes, so a step off either end leaves the highlight alone.
    if (next >= 1 && next <= l.n && HotkeyOf(list, next) == '#') next += wheel;
    if (next < 1 || next > l.n) return MouseAction::Ignore;
    current = next;
    return MouseAction::Highlight;
  }
  int16_t left, right, x, y;
  MouseState(left, right, x, y);
  if (right != 0) return (mouse & kMouseKeepOnRightClick) ? MouseAction::Ignore : MouseAction::Cancel;
  int row, col;
  if (!LeftClick(row, col)) return MouseAction::Ignore;
  const int item = row - l.firstRow + 1;
  // Accepts the cells between the two frame columns, so the blanks beside a caption count as part
  // of its item.
  if (item >= 1 && item <= l.n && col > l.left && col < l.left + l.width + 3) {
    if (HotkeyOf(list, item) == '#') return MouseAction::Ignore;
    current = item;
    return (mouse & kMouseClickHighlights) ? MouseAction::Highlight : MouseAction::Choose;
  }
  const int title = ClickedTitle();
  const int titles = MenuTitles().count;
  // Only a list whose menuNumber is one of the recorded titles can be left this way; a click on
  // its own title is ignored.
  if (title != 0 && menuNumber >= 1 && menuNumber <= titles && title != menuNumber)
    return MouseAction::OtherTitle;
  return MouseAction::Ignore;
}

// Printed from the window's left column, so for styles up to 8 the first and last characters fall
// on the frame: width 20 gives 24 characters. Styles above 8 give the bare line of 22.
std::string SeparatorLine(int frameStyle, int width) {
  std::string line(static_cast<size_t>(width + 2), static_cast<char>(196));
  if (frameStyle > 8) return line;
  if (frameStyle <= 0) return " " + line + " ";
  if (frameStyle % 2 == 1) return std::string(1, static_cast<char>(195)) + line + static_cast<char>(180);
  return std::string(1, static_cast<char>(199)) + line + static_cast<char>(182);
}

}  // namespace

// The earlier handler is saved before the new one goes in and is put back by the destructor, so
// nested objects must end in reverse order.
MenuHelpForTest::MenuHelpForTest(HelpCall help) : previous_(InstalledHelpCall()) { InstallHelpCall(help); }

MenuHelpForTest::~MenuHelpForTest() { InstallHelpCall(previous_); }

void MenuBar(int row, int colour, int& count, MenuList& list, int& selected, int drawOnly, int namedHelp,
             const std::string& helpPrefix, int mouse, int confirmOnHotkey, int* functionKey) {
  FlushKeys();
  if (functionKey != nullptr) *functionKey = 0;
  if (list.empty()) list.emplace_back();
  int n = std::max(count, 0);
  // Both derived colours keep the background and replace the foreground: colour 23 gives 31 for
  // hotkeys and 24 for unavailable titles. The start table has room for a Help title at n + 1.
  Bar b{row, colour, colour / 16 * 16 + 15, colour / 16 * 16 + 8, n, 0, std::vector<int>(n + 2, 0)};
  PrintAt(row, 1, std::string(80, ' '), colour);
  // F2 may have left the bar on its Help title: the bar comes back there.
  const bool onHelp = functionKey != nullptr && selected == n + 1;
  if ((selected < 1 || selected > n) && !onHelp) selected = 1;

  int next = 3;
  for (int i = 1; i <= n; ++i) {
    b.start[i] = next;
    DrawTitle(b, list, i);
    // Two blanks part the titles: "File" at column 3 is followed by a title at column 9.
    next = b.start[i] + static_cast<int>(SplitCaption(list, i).shown.size()) + 2;
  }
  // Help is added only when the last title ends by column 70. count and list belong to the caller
  // and come back with Help included; its "H" falls at position n + 1 when the hotkey string holds
  // exactly n characters.
  if (next < 74) {
    count = n + 1;
    if (static_cast<int>(list.size()) < n + 2) list.resize(n + 2);
    list[n + 1] = "Help";
    list[0] += "H";
    b.titles = n + 1;
    b.helpTitle = n + 1;
    b.start[n + 1] = 75;
    DrawTitle(b, list, n + 1);
  }
  if (selected > b.titles) selected = 1;

  Machine::Titles& shown = MenuTitles();
  shown = {};
  shown.row = row;
  // Titles beyond the fixed table are still drawn and reached by key, but cannot be clicked.
  shown.count = std::min(b.titles, static_cast<int>(std::size(shown.first)) - 1);
  for (int i = 1; i <= shown.count; ++i) {
    shown.first[i] = b.start[i];
    shown.last[i] = b.start[i] + static_cast<int>(SplitCaption(list, i).shown.size()) - 1;
  }

  if (mouse != 0) MouseShow();
  int current = selected;
  for (;;) {
    HighlightTitle(b, list, current);
    if (drawOnly != 0) break;
    int k = GetKey();
    if (k == key::kMouse) {
      // A left click on a title: there, then Enter.
      const int title = ClickedTitle();
      if (title == 0) continue;
      // The old title is redrawn here because old is taken from current only afterwards, so the
      // redraw further down sees no change.
      k = key::kEnter;
      if (title != current) {
        DrawTitle(b, list, current);
        current = title;
      }
    }
    int old = current;
    bool chosen = false;
    bool enter = false;
    if (k == key::kF2 && functionKey != nullptr) {
      *functionKey = k;
      break;
    }
    if (k == key::kDel || k == key::kPgDn || k == key::kPgUp || k == key::kEscape) {
      // These negative values and 0 are results for the caller, so the loop is left before the
      // wrap below could turn them into a title number.
      current = k == key::kDel ? -3 : k == key::kPgDn ? -2 : k == key::kPgUp ? -1 : 0;
      break;
    }
    switch (k) {
      // Down skips the checks made for Enter, so selected can come back as an unavailable title or
      // as Help.
      case key::kDown: chosen = true; break;
      case key::kRight: ++current; break;
      case key::kLeft: --current; break;
      case key::kF1: AskHelp(namedHelp, helpPrefix + std::to_string(current)); break;
      case key::kEnter: enter = true; break;
      default:
        if (k > 32) {
          int p = FindHotkey(list, k);
          if (p > 0) {
            current = p;
            enter = confirmOnHotkey != 0;
          }
        }
        break;
    }
    if (current > b.titles) current = 1;
    if (current < 1) current = b.titles;
    if (enter && !Unavailable(list, current)) {
      if (current == b.helpTitle)
        AskHelp(namedHelp, helpPrefix + std::to_string(current));
      else
        chosen = true;
    }
    if (current != old) DrawTitle(b, list, old);
    if (chosen) {
      HighlightTitle(b, list, current);
      break;
    }
  }
  selected = current;
  if (mouse != 0) MouseHide();
}

void PickList(int row, int column, int colour, int frameStyle, int count, const std::string& title,
              MenuList& list, int& selected, int& moved, int& menuNumber, int namedHelp,
              const std::string& helpPrefix, int mouse, int confirmOnHotkey) {
  FlushKeys();
  selected = 1;
  moved = 0;
  if (list.empty()) list.emplace_back();
  int n = std::max(0, std::min(count, static_cast<int>(list.size()) - 1));

  int width = static_cast<int>(title.size());
  // Measured with the "&" still in the caption, so the width can be one more than the longest text
  // shown.
  for (int i = 1; i <= n; ++i) width = std::max(width, static_cast<int>(list[i].size()));
  if (column < 2) column = 2;
  if (column + width > 79) column = 79 - width;
  // Two rows for the frame and, with a title, two for it and its separator. Five items under a
  // title take 9 rows, the first item on row + 3.
  int height = n + 2 + (title.empty() ? 0 : 2);
  const int outerHighlight = Focus().highlight.top;  // a list opened from within another
  if (OpenWindow(row, column, height, width + 4, colour, frameStyle, 4, 0) != 0) {
    // The kit drew nothing; there is no list to choose from and no window to close.
    Bell();
    selected = 0;
    return;
  }

  int bg = colour / 16 * 16;
  List l{n,
         width,
         column + 2,
         column,
         title.empty() ? row + 1 : row + 3,
         colour,
         bg + 15,
         bg + 8,
         SeparatorLine(frameStyle, width)};
  if (!title.empty()) {
    std::string shown = title;
    if (static_cast<int>(shown.size()) < width) shown = CenterText(shown, width);
    PrintAt(row + 1, l.textColumn, shown, colour);
    PrintAt(row + 2, column, l.separator, colour);
  }
  for (int i = 1; i <= n; ++i) DrawItem(l, list, i, false);

  if (mouse != 0) MouseShow();
  int current = 1;
  for (;;) {
    HighlightItem(l, list, current);
    int k = GetKey();
    int old = current;
    bool enter = false;
    if (k == key::kMouse) {
      const MouseAction a = ListMouse(l, list, current, mouse, menuNumber);
      if (a == MouseAction::Ignore) continue;
      if (a == MouseAction::Cancel) {
        current = 0;
        break;
      }
      if (a == MouseAction::OtherTitle) {
        // No key has been read since ListMouse ran, so this looks at the same click and finds the
        // same title.
        menuNumber = ClickedTitle();
        moved = kMovedByClick;
        break;
      }
      enter = a == MouseAction::Choose;
    }
    switch (k) {
      case key::kDown:
        ++current;
        if (current < n && HotkeyOf(list, current) == '#') ++current;
        break;
      case key::kRight:
        // menuNumber is not wrapped here and can come back as 0 or past the last title; the caller
        // has to bring it into range.
        ++menuNumber;
        moved = -1;
        break;
      case key::kLeft:
        --menuNumber;
        moved = -1;
        break;
      case key::kUp:
        // Up from item 1 gives 0, which closes the list just as Escape does, while Down past the
        // last item wraps to the first.
        --current;
        if (current > 0 && HotkeyOf(list, current) == '#') --current;
        break;
      case key::kF1:
        AskHelp(namedHelp, helpPrefix + std::to_string(menuNumber) + std::to_string(current));
        break;
      case key::kEnter: enter = true; break;
      case key::kEscape: current = 0; break;
      default:
        // Keeps a typed blank (32) or "#" (35) from matching the marks of unavailable items and
        // separators.
        if (k > 35) {
          int p = FindHotkey(list, k);
          if (p > 0) {
            current = p;
            enter = confirmOnHotkey != 0;
          }
        }
        break;
    }
    if (current < 1 || moved == -1) break;
    if (current > n) current = 1;
    if (current != old) DrawItem(l, list, old, true);
    if (enter && !Unavailable(list, current)) break;
  }
  // The loop is left by break alone, so the pointer, the window and the outer list's highlight are
  // put back whatever ended it.
  selected = current;
  if (mouse != 0) MouseHide();
  CloseWindow(0);
  SetFocusHighlight(outerHighlight);
}

// Trims the caller's text in place as well as returning the padded copy, which is why PickList
// passes a copy of its title. An odd blank goes to the right: 5 characters in width 10 get 2
// before and 3 after. Text too long for width comes back trimmed but uncut.
std::string CenterText(std::string& text, int width) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
  } else {
    size_t last = text.find_last_not_of(' ');
    text = text.substr(first, last - first + 1);
  }
  int pad = width - static_cast<int>(text.size());
  if (pad <= 0) return text;
  return std::string(pad / 2, ' ') + text + std::string(pad - pad / 2, ' ');
}

}  // namespace penwick
