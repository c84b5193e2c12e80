/*
 * Feeds scripted keys to the whole program and checks what the main menu leaves in the session and
 * on the screen. Each case opens a diary first, adds its own keys and runs until the script is
 * used up, so the state judged is the one after the last key. A second test reads the diary name
 * and the clock off the bar.
 */
#include "app/state.h"
#include "appfixture.h"

namespace penwick::apptest {
namespace {

using MainMenuTest = AppTest;

TEST_F(MainMenuTest, KeysOnTheBarAndInTheLists) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    // The code stays 0 while no item has been picked; 41 is the first item of menu 4, 11 the first
    // of menu 1.
    int menuNumber, commandCode;
    int listColumn;  // text column of the drop-down left open, or 0 at the bar
    std::vector<const char*> items;
    int highlighted;  // bar title start column drawn in 14 on 0, or 0
  };
  const Case cases[] = {
      {"Escape on the bar opens Print", {key::kEscape}, 4, 0, 23, {"Entry", "Diary"}, 0},
      {"its first item prints the entry", {key::kEscape, key::kEnter}, 4, 41, 0, {}, 21},
      {"Left on File opens Print", {key::kEnter, key::kLeft}, 4, 0, 23, {"Entry", "Diary"}, 0},
      {"and Entry there is 41", {key::kEnter, key::kLeft, key::kEnter}, 4, 41, 0, {}, 21},
      {"Right on Print opens File",
       {'P', key::kEnter, key::kRight},
       1,
       0,
       5,
       {"Entry", "Open", "Save", "Exit"},
       0},
      {"Down on Help opens File", {key::kLeft, key::kDown}, 1, 0, 5, {"Entry", "Open", "Save", "Exit"}, 0},
      {"Right on Edit opens Text", {'E', key::kEnter, key::kRight}, 3, 0, 17, {"Export", "Import"}, 0},
      {"Escape in a list goes back to its title", {'E', key::kEnter, key::kEscape}, 2, 0, 0, {}, 9},
      {"a hotkey moves the highlight only", {'A', 'T', 'B'}, 0, 0, 0, {}, 15},
      {"the bar comes back on the menu used",
       {'E', key::kEnter, 'I', key::kEnter, key::kEnter},
       2,
       24,
       0,
       {},
       9},
      {"C in the File list is Entry", {key::kEnter, 'C', key::kEnter}, 1, 11, 0, {}, 0},
      {"PgUp on the bar opens File", {key::kPgUp}, 1, 0, 5, {"Entry", "Open", "Save", "Exit"}, 0},
      {"Del on the bar opens File", {'E', key::kDel}, 1, 0, 5, {"Entry", "Open", "Save", "Exit"}, 0},
      {"Up on the first item goes back to the bar", {'E', key::kEnter, key::kUp}, 2, 0, 0, {}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewScript();
    WriteDiary("work.cat", Diary("pw", 1));
    OpenDiary(1, "pw");
    for (int k : c.keys) backend.Key(k);
    EXPECT_EQ(Run().status, kExitScriptEnded);
    // 0 leaves the menu number unjudged: the hotkey case opens no list and is told by its
    // highlight at column 15.
    if (c.menuNumber) {
      EXPECT_EQ(session->menu.menuNumber, c.menuNumber);
    }
    EXPECT_EQ(session->menu.commandCode, c.commandCode);
    // Items stand on successive rows from 5, so Save in the File list is read at row 7, column 5,
    // over its own four characters.
    for (size_t i = 0; i < c.items.size(); ++i)
      EXPECT_EQ(At(5 + static_cast<int>(i), c.listColumn, static_cast<int>(std::string(c.items[i]).size())),
                c.items[i]);
    if (c.highlighted) {
      EXPECT_EQ(AttrAt(0, 2, c.highlighted), 14);
    }
  }
}

TEST_F(MainMenuTest, TheBarShowsTheDiaryNameAndTheClock) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('E', 'I');
  EXPECT_EQ(Run().status, kExitScriptEnded);
  EXPECT_EQ(At(2, 46, 12), "work.cat    ");
  // 49 is 1 + 16 * 3: foreground 1 on background 3.
  EXPECT_EQ(AttrAt(0, 2, 46), 49);
  EXPECT_NE(At(2, 60, 10), std::string(10, ' '));
}

}  // namespace
}  // namespace penwick::apptest
