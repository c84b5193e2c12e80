#include "app/commands.h"
#include "controls/menu.h"
#include "kit/windows.h"
#include "platform/platform.h"
#include "services/clock.h"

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

Place RunCommand(int code) {
  switch (code) {
    case 11: return EditEntry();
    case 12: return OpenOrDeleteEntry();
    case 13: return SaveEntry();
    case 14: return ExitProgram();
    case 21: return ActiveDiary();
    case 22: return OpenOrDeleteEntry();
    case 23: return SearchEntries();
    case 24: return ShowDiaryInfo();
    case 31: return ExportEntry();
    case 32: return ImportEntry();
    case 41:
    case 42: return PrintCommand();
    default: return Place::MainMenu;
  }
}

}  // namespace

Place MainMenu() {
  menu.listTitle = "";
  // One element more than the titles: the bar may append its Help title.
  menu.menuList = {"FEAP", "&File", "&Edit", "&Text", "&Print", "&Blank", ""};
  SetCursorVisible(false);
  int count = 5;
  menu.moved = 0;
  MenuBar(2, 49, count, menu.menuList, menu.menuNumber, menu.moved, 1, "FILE", 0, 0);
  // Columns 46 to 59: the clock starts at column 60.
  PrintAt(2, 46, program.currentDiaryName.substr(0, 14), 49);
  SetClock(2, 60, 49, 0, 1);

  if (menu.menuNumber == 5) return LockScreen();
  if (menu.menuNumber == 0) menu.menuNumber = 4;
  if (menu.menuNumber < 1 || menu.menuNumber > 4) menu.menuNumber = 1;
  for (;;) {
    const DropDown& drop = MenuOf(menu.menuNumber);
    menu.menuList = {drop.hotkeys};
    menu.menuList.insert(menu.menuList.end(), drop.items.begin(), drop.items.end());
    int listed = menu.menuNumber;
    int selected = 0;
    PickList(4, drop.column, 49, 2, static_cast<int>(drop.items.size()), menu.listTitle, menu.menuList,
             selected, menu.moved, menu.menuNumber, 1, drop.helpPrefix, 0, 0);
    if (selected == 0) return Place::MainMenu;
    if (menu.menuNumber == listed) {
      menu.commandCode = 10 * menu.menuNumber + selected;
      return RunCommand(menu.commandCode);
    }
    if (menu.menuNumber == 5) menu.menuNumber = 1;
    if (menu.menuNumber == 0) menu.menuNumber = 4;
  }
}

}  // namespace penwick
