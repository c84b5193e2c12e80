// Menu bar, pick list and CenterText.
#pragma once

#include <string>
#include <vector>

#include "kit/helpcall.h"

namespace penwick {

// Element 0: the hotkey string (a blank makes an item unavailable, "#" a separator line in a
// pick list); elements 1..n: captions, "&" before the letter drawn in the hotkey colour.
using MenuList = std::vector<std::string>;

// A one-row bar of titles; adds its own "Help" title when there is room. Result in selected:
// 1..n (Enter or Down), n + 1 (Help, with Down), 0 Escape, -1 PgUp, -2 PgDn, -3 Del. With
// functionKey given, F2 ends the bar too: *functionKey is then key::kF2 (else 0) and selected
// the title highlighted, which may be the Help title that the next call comes back to.
void MenuBar(int row, int colour, int& count, MenuList& list, int& selected, int drawOnly, int namedHelp,
             const std::string& helpPrefix, int mouse, int confirmOnHotkey, int* functionKey = nullptr);

// A framed drop-down list. selected: 1..n, or 0 when cancelled; after Left or Right, the item
// highlighted then, with moved = -1 and menuNumber lowered or raised by 1. With the mouse, a
// list that hangs from bar title menuNumber ends on a left click on another title of the bar
// drawn last, with moved = kMovedByClick and menuNumber that title.
void PickList(int row, int column, int colour, int frameStyle, int count, const std::string& title,
              MenuList& list, int& selected, int& moved, int& menuNumber, int namedHelp,
              const std::string& helpPrefix, int mouse, int confirmOnHotkey);

// The mouse argument of the bar and the list: 0 off; otherwise the mouse setting, to which a list
// may add these.
inline constexpr int kMouseKeepOnRightClick = 2;  // a right click does not cancel the list
inline constexpr int kMouseClickHighlights = 4;   // a left click highlights an item but does not choose it
inline constexpr int kMovedByClick = -2;

// While it lives, the bar and the list call help instead of the help call installed before.
class MenuHelpForTest {
 public:
  explicit MenuHelpForTest(HelpCall help);
  ~MenuHelpForTest();
  MenuHelpForTest(const MenuHelpForTest&) = delete;
  MenuHelpForTest& operator=(const MenuHelpForTest&) = delete;

 private:
  HelpCall previous_;
};

// Trims text of leading and trailing blanks in place and returns it centred in width, the odd
// blank going to the right; a text as wide as width or wider comes back trimmed alone.
std::string CenterText(std::string& text, int width);

}  // namespace penwick
