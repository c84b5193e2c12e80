#include "app/commands.h"
#include "app/replaceddiary.h"
#include "controls/menu.h"
#include "kit/helpcall.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/clock.h"
#include "services/keyboard.h"

namespace penwick {

namespace {

struct DropDown {
  const char* hotkeys;
  std::vector<std::string> items;
  int column;
  const char* helpPrefix;
};

const DropDown& MenuOf(int number) {
  static const DropDown kMenus[4] = {
      {"COSE", {"&Entry", "&Open", "&Save", "&Exit"}, 3, "file"},
      {"ADSI", {"&Active Diary", "&Delete", "&Search", "Diary &Info"}, 9, "EDIT"},
      {"EI", {"&Export", "&Import"}, 15, "DOS"},
      {"ED", {"&Entry", "&Diary"}, 21, "PRINT"},
  };
  return kMenus[number - 1];
}

Place RunCommand(Session& s, int code) {
  switch (code) {
    case 11: return EditEntry(s);
    case 12: return OpenOrDeleteEntry(s);
    case 13: return SaveEntry(s);
    case 14: return ExitProgram(s);
    case 21: return ActiveDiary(s);
    case 22: return OpenOrDeleteEntry(s);
    case 23: return SearchEntries(s);
    case 24: return ShowDiaryInfo(s);
    case 31: return ExportEntry(s);
    case 32: return ImportEntry(s);
    case 41:
    case 42: return PrintCommand(s);
    default: return Place::MainMenu;
  }
}

}  // namespace

Place MainMenu(Session& s) {
  s.menu.listTitle = "";
  // One element more than the titles: the bar may append its Help title.
  s.menu.menuList = {"FEAP", "&File", "&Edit", "&Text", "&Print", "&Blank", ""};
  SetCursorVisible(false);
  int count = 5;
  s.menu.moved = 0;
  int functionKey = 0;
  MenuBar(2, 49, count, s.menu.menuList, s.menu.menuNumber, s.menu.moved, 1, "FILE", MouseSetting(), 0,
          &functionKey);
  // F2: the calendar, over the bar as it stands; Escape there comes back to the bar.
  if (functionKey == key::kF2) {
    if (std::optional<Place> reopened = ReopenReplacedDiary(s)) return *reopened;
    return Place::Calendar;
  }
  // Columns 46 to 59: the clock starts at column 60.
  PrintAt(2, 46, s.program.currentDiaryName.substr(0, 14), 49);
  SetClock(2, 60, 49, 0, 1);

  // A replaced diary is told and opened again; the command chosen then goes on in it.
  auto replacedAndLeft = [&s]() {
    std::optional<Place> reopened = ReopenReplacedDiary(s);
    return reopened && *reopened != Place::MainMenu ? reopened : std::nullopt;
  };
  if (s.menu.menuNumber == 5) {
    if (std::optional<Place> left = replacedAndLeft()) return *left;
    return LockScreen(s);
  }
  if (s.menu.menuNumber == 0) s.menu.menuNumber = 4;
  if (s.menu.menuNumber < 1 || s.menu.menuNumber > 4) s.menu.menuNumber = 1;
  for (;;) {
    const DropDown& drop = MenuOf(s.menu.menuNumber);
    s.menu.menuList = {drop.hotkeys};
    s.menu.menuList.insert(s.menu.menuList.end(), drop.items.begin(), drop.items.end());
    int listed = s.menu.menuNumber;
    int selected = 0;
    PickList(4, drop.column, 49, 2, static_cast<int>(drop.items.size()), s.menu.listTitle, s.menu.menuList,
             selected, s.menu.moved, s.menu.menuNumber, 1, drop.helpPrefix, MouseSetting(), 0);
    if (s.menu.moved == kMovedByClick) {
      // A click on another title of the bar acts there as Enter does: Blank locks the screen,
      // Help shows its help and leaves the bar where it was.
      s.menu.moved = 0;
      if (s.menu.menuNumber == 5) {
        if (std::optional<Place> left = replacedAndLeft()) return *left;
        return LockScreen(s);
      }
      if (s.menu.menuNumber > 5) {
        ShowHelp(0, "", 1, "FILE" + std::to_string(s.menu.menuNumber));
        s.menu.menuNumber = listed;
        return Place::MainMenu;
      }
      continue;
    }
    if (selected == 0) return Place::MainMenu;
    if (s.menu.menuNumber == listed) {
      s.menu.commandCode = 10 * s.menu.menuNumber + selected;
      // Every command but the two that close the diary works on the file under its name.
      if (s.menu.commandCode != 14 && s.menu.commandCode != 21)
        if (std::optional<Place> left = replacedAndLeft()) return *left;
      return RunCommand(s, s.menu.commandCode);
    }
    if (s.menu.menuNumber == 5) s.menu.menuNumber = 1;
    if (s.menu.menuNumber == 0) s.menu.menuNumber = 4;
  }
}

}  // namespace penwick
