/*
 * Drives MenuBar and PickList with scripted keys and checks the values they pass back, the cells
 * they draw and the help they ask for. In a menu list, element 0 holds one hotkey per entry and
 * the entries start at index 1; a blank there makes an entry unavailable, and # makes it a
 * separator. Help requests go to a shared vector through the fixture's hook, and SetUp empties it.
 * Scripts that run out leave the menu open, which lets the tests look at its highlight and frame.
 * CenterText is tested on its own.
 */
#include "controls/menu.h"

#include <string>
#include <vector>

#include "services/keyboard.h"
#include "support/harness.h"

using namespace penwick;

namespace {

// The arguments of one help call. The defaulted comparison lets whole vectors of requests be
// checked at once, including their order and number.
struct HelpRequest {
  int colour;
  std::string title;
  int named;
  std::string name;
  bool operator==(const HelpRequest&) const = default;
};

// Shared by all the tests here, so it has to be emptied before each one.
std::vector<HelpRequest> helpAsked;

void RecordHelp(int colour, const std::string& title, int named, const std::string& name) {
  helpAsked.push_back({colour, title, named, name});
}

class MenuTest : public ScreenTest {
 protected:
  // The base class prepares the screen first. Clearing the requests here also covers Reset, which
  // calls this method.
  void SetUp() override {
    ScreenTest::SetUp();
    helpAsked.clear();
  }
  // As a member, the hook exists before SetUp runs and lasts until the fixture is destroyed.
  MenuHelpForTest help{RecordHelp};
  // gtest calls SetUp once per test, so loops over cases call it again through here to get a fresh
  // screen and an empty request list.
  void Reset() {
    NewScript();
    SetUp();
  }
  // The controls drop keys typed ahead; a pause puts the script after that.
  void Script(std::initializer_list<int> keys) {
    backend.Pause(1);
    backend.Keys(keys);
  }
};

// The & marks the letter drawn in the hotkey colour and is not shown itself. Each call builds a
// new list, which matters because MenuBar may add a Help title to the one it is given.
MenuList MainTitles() { return {"FETPB", "&File", "&Edit", "&Text", "&Print", "&Blank"}; }

// --- Menu bar ---

TEST_F(MenuTest, BarLayoutAndColours) {
  MenuList list = MainTitles();
  int count = 5, selected = 0;
  // With x in every column, any cell the bar fails to draw shows up in the row comparison.
  for (int col = 1; col <= 80; ++col) PokeCell(2, col, Cell{'x', 7});
  // No keys are queued: with the sixth argument set to 1 the bar is drawn and the call returns,
  // with selected corrected from 0 to 1. count and list change too, as Help becomes title 6 with
  // the hotkey H.
  MenuBar(2, 49, count, list, selected, 1, 1, "FILE", 0, 0);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(count, 6);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[6], "Help");
  EXPECT_EQ(list[0], "FETPBH");
  EXPECT_EQ(Row(2), "  File  Edit  Text  Print  Blank" + std::string(42, ' ') + "Help" + std::string(2, ' '));
  const struct {
    int col, attr;
  } cells[] = {{1, 49},  {3, 14},  {6, 14},  {7, 49},  {9, 63},  {10, 49}, {15, 63},
               {21, 63}, {28, 63}, {29, 49}, {75, 63}, {76, 49}, {80, 49}};
  // 49 is foreground 1 on background 3 (3 * 16 + 1), and 63 is the same background with 15 for
  // hotkey letters. The selected title is 14 throughout, its hotkey included.
  for (const auto& c : cells) EXPECT_EQ(Attr(2, c.col), c.attr) << "column " << c.col;
  EXPECT_TRUE(helpAsked.empty());
}

TEST_F(MenuTest, BarWithoutRoomAddsNoHelp) {
  MenuList list = {"ABC", "A" + std::string(30, 'a'), "B" + std::string(30, 'b'), "Ccc"};
  // This lies at index count + 1, where a Help title would be stored, so it shows that none was
  // added.
  list.push_back("untouched");
  int count = 3, selected = 1;
  Script({key::kLeft, key::kEnter});  // wraps to the last title, not to a Help title
  MenuBar(2, 49, count, list, selected, 0, 1, "X", 0, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list[0], "ABC");
  EXPECT_EQ(list[4], "untouched");
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(At(2, 69, 4), "Ccc ");  // starts at column 3 + 33 + 33; the next free column is 74
}

// A positive result is the chosen title. Escape gives 0, PgUp -1, PgDn -2 and Del -3.
struct BarCase {
  const char* name;
  const char* hotkeys;
  int selected;
  int confirmOnHotkey;
  std::initializer_list<int> keys;
  int result;
};

// H is added at the end of the hotkey string. "FEAP" therefore puts H in place 5, which selects
// title 5 and not Help. A hotkey whose place lies beyond the titles, such as Y in place 7, goes to
// title 1. An unavailable title ignores Enter but accepts Down.
TEST_F(MenuTest, BarKeys) {
  const int L = key::kLeft, R = key::kRight, D = key::kDown, E = key::kEnter;
  // clang-format off
  const BarCase cases[] = {
      {"Enter", "FETPB", 1, 0, {E}, 1},
      {"Down", "FETPB", 3, 0, {D}, 3},
      {"a hotkey only moves", "FETPB", 1, 0, {'T', key::kEscape}, 0},
      {"hotkey then Enter", "FETPB", 1, 0, {'T', E}, 3},
      {"lower-case hotkey", "FETPB", 1, 0, {'p', E}, 4},
      {"confirming hotkey", "FETPB", 1, 1, {'P'}, 4},
      {"short hotkey string: H", "FEAP", 1, 0, {'H', E}, 5},
      {"short hotkey string: A", "FEAP", 1, 0, {'A', E}, 3},
      {"short hotkey string: B and T", "FEAP", 2, 0, {'B', 'T', E}, 2},
      {"hotkey beyond the titles", "FETPBXY", 3, 0, {'Y', E}, 1},
      {"first of two equal hotkeys", "FEFPB", 4, 0, {'F', E}, 1},
      {"Right on Help wraps to 1", "FETPB", 1, 0, {L, R, E}, 1},
      {"Left on 1 reaches Help", "FETPB", 1, 0, {L, D}, 6},
      {"Right moves on", "FETPB", 1, 0, {R, R, E}, 3},
      {"Enter on an unavailable title", "F TPB", 1, 0, {R, E, R, E}, 3},
      {"Down on an unavailable title", "F TPB", 1, 0, {R, D}, 2},
      {"selected out of range", "FETPB", 7, 0, {E}, 1},
      {"selected on Help on entry", "FETPB", 6, 0, {E}, 1},
      {"Escape", "FETPB", 3, 0, {key::kEscape}, 0},
      {"PgUp", "FETPB", 3, 0, {key::kPgUp}, -1},
      {"PgDn", "FETPB", 3, 0, {key::kPgDn}, -2},
      {"Del", "FETPB", 3, 0, {key::kDel}, -3},
      {"ignored keys", "FETPB", 1, 0, {-33, key::kUp, key::kHome, key::kEnd, key::kTab, ' ', E}, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // The list and count are rebuilt for each case, because the call before added Help to both. A
    // selected value of 6 is out of range on entry, when there are only 5 titles, and becomes 1.
    MenuList list = MainTitles();
    list[0] = c.hotkeys;
    int count = 5, selected = c.selected;
    Script(c.keys);
    auto end = Run([&] { MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 0, c.confirmOnHotkey); });
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(selected, c.result);
    // Together with the missing end value, this shows that the last key of the script, and no
    // earlier one, closed the bar.
    EXPECT_EQ(backend.KeysLeft(), 0u);
    EXPECT_TRUE(helpAsked.empty());
  }
}

TEST_F(MenuTest, BarHelp) {
  MenuList list = MainTitles();
  int count = 5, selected = 1;
  // F1 on title 2 asks for FILE2. Two steps left reach Help by wrapping, where Enter asks for
  // FILE6 and keeps the bar open, and Down then closes it with 6.
  Script({key::kRight, key::kF1, key::kLeft, key::kLeft, key::kEnter, key::kDown});
  MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 0, 0);
  EXPECT_EQ(selected, 6);
  const std::vector<HelpRequest> expected = {{0, "", 1, "FILE2"}, {0, "", 1, "FILE6"}};
  EXPECT_EQ(helpAsked, expected);

  Reset();
  list = MainTitles();
  count = 5;
  Script({key::kF1, key::kEscape});
  // The seventh argument is 0 here, so help is asked for without a name, whatever the title.
  MenuBar(2, 49, count, list, selected, 0, 0, "FILE", 0, 0);
  EXPECT_EQ(helpAsked, (std::vector<HelpRequest>{{0, "", 0, ""}}));
}

TEST_F(MenuTest, BarRedrawsTheTitleItLeaves) {
  MenuList list = MainTitles();
  list[0] = "F TPB";
  int count = 5, selected = 1;
  Script({key::kRight});  // the script ends with title 2 highlighted
  Run([&] { MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 0, 0); });
  EXPECT_EQ(Attr(2, 3), 63);  // F in the hotkey colour again
  EXPECT_EQ(Attr(2, 4), 49);
  EXPECT_EQ(Attr(2, 9), 8);  // the unavailable title highlighted
  EXPECT_EQ(Attr(2, 12), 8);

  Reset();
  list = MainTitles();
  list[0] = "F TPB";
  count = 5;
  // The path is title 2, 3, 2, 1 and then Help, so title 2 has been highlighted and left twice
  // before its colours are checked.
  Script({key::kRight, key::kRight, key::kLeft, key::kLeft, key::kLeft});  // ends on Help
  Run([&] { MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 0, 0); });
  // 56 is foreground 8 on background 3. Leaving the title must bring back this plain look, not the
  // hotkey colour that other titles get.
  EXPECT_EQ(Attr(2, 9), 56);  // unavailable: no hotkey letter
  EXPECT_EQ(Attr(2, 10), 56);
  EXPECT_EQ(Attr(2, 15), 63);
  EXPECT_EQ(Attr(2, 75), 14);
  EXPECT_EQ(Attr(2, 78), 14);
}

TEST_F(MenuTest, BarDropsKeysTypedAhead) {
  MenuList list = MainTitles();
  int count = 5, selected = 1;
  // If this Escape were read, selected would be 0. Only the Enter queued after the pause may
  // count.
  backend.TypeAhead({key::kEscape});
  Script({key::kEnter});
  MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 0, 0);
  EXPECT_EQ(selected, 1);
}

// --- Pick list ---

MenuList EditItems() { return {"ADSI", "&Add", "&Delete", "&Search", "&Insert"}; }

TEST_F(MenuTest, ListLayoutWithoutTitle) {
  MenuList list = EditItems();
  list[0] = "A SI";
  // Values that no result here uses, so both must be overwritten. They are set as soon as the list
  // opens, since it never closes in this test.
  int selected = -5, moved = 7, menu = 2;
  Script({});  // the list stays open when the script ends
  auto end = Run([&] { PickList(4, 9, 49, 2, 4, "", list, selected, moved, menu, 1, "EDIT", 0, 0); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(moved, 0);
  // w = 7: the window is 11 columns wide, rows 4 to 9, text from column 11.
  const std::string side = "\xBA";
  EXPECT_EQ(At(4, 9, 11), "\xC9" + std::string(9, '\xCD') + "\xBB");
  // The width counts the & marks: "&Delete" has 7 characters, so its text is padded by one blank.
  // A frame and a blank on each side make 11 columns.
  EXPECT_EQ(At(5, 9, 11), side + " Add     " + side);
  EXPECT_EQ(At(6, 9, 11), side + " Delete  " + side);
  EXPECT_EQ(At(9, 9, 11), "\xC8" + std::string(9, '\xCD') + "\xBC");
  const struct {
    int row, col, attr;
  } cells[] = {{5, 11, 14}, {5, 17, 14}, {5, 18, 49}, {6, 11, 56}, {6, 12, 56}, {7, 11, 63},
               {7, 12, 49}, {8, 11, 63}, {10, 10, 8}, {5, 20, 8},  {5, 19, 49}};
  // The highlight covers the full 7 columns, 11 to 17, and stops before the blank at 18. The 8s in
  // row 10 and column 20 are the shadow, just outside the window.
  for (const auto& c : cells) EXPECT_EQ(Attr(c.row, c.col), c.attr) << c.row << "," << c.col;
}

TEST_F(MenuTest, ListTitleAndSeparators) {
  const struct {
    const char* title;
    const char* longest;
    const char* shown;
  } titles[] = {{" SELECT DIARY ", "WORK.CAT    ", " SELECT DIARY "},
                {" SELECT DIARY ", "WORK.CAT       ", " SELECT DIARY  "},
                {"  Pick ", "WORK.CAT       ", "     Pick      "}};
  for (const auto& t : titles) {
    SCOPED_TRACE(t.shown);
    Reset();
    MenuList list = {"", "*Create Diary*", t.longest};
    int selected, moved, menu = 0;
    Script({});
    Run([&] { PickList(15, 30, 64, 2, 2, t.title, list, selected, moved, menu, 0, "", 0, 0); });
    // The window is as wide as its longest text. In 15 columns "SELECT DIARY" leaves 3 blanks, 1
    // before it and 2 after, so the odd one goes to the right.
    int w = static_cast<int>(std::string(t.shown).size());
    EXPECT_EQ(At(16, 32, w), t.shown);
    EXPECT_EQ(Attr(16, 32), 64);
    // A title takes one row and a line under it another, so the items start three rows below the
    // top of the frame.
    EXPECT_EQ(At(17, 30, w + 4), "\xC7" + std::string(w + 2, '\xC4') + "\xB6");
    EXPECT_EQ(At(18, 32, 14), "*Create Diary*");
    EXPECT_EQ(Attr(18, 32), 14);
    EXPECT_EQ(At(19, 32, 8), "WORK.CAT");
    EXPECT_EQ(Attr(19, 32), 64);
  }

  // The ends of a separator must match the frame: blanks where style 0 has none, and joints to a
  // single or a double side for the others.
  const struct {
    int style;
    std::string line;
  } seps[] = {{0, " " + std::string(6, '\xC4') + " "},
              {1, "\xC3" + std::string(6, '\xC4') + "\xB4"},
              {4, "\xC7" + std::string(6, '\xC4') + "\xB6"},
              {7, "\xC3" + std::string(6, '\xC4') + "\xB4"}};
  for (const auto& s : seps) {
    SCOPED_TRACE(s.style);
    Reset();
    MenuList list = {"A#B", "Open", "", "Quit"};
    int selected, moved, menu = 0;
    Script({});
    Run([&] { PickList(4, 3, 49, s.style, 3, "", list, selected, moved, menu, 0, "", 0, 0); });
    // The widest item has 4 characters, so the line spans 8 columns with its ends in the frame.
    // Item 2 is in row 6, below the top edge and item 1.
    EXPECT_EQ(At(6, 3, 8), s.line);
  }
}

TEST_F(MenuTest, ListColumnAdjustment) {
  // A column moved left so that the text ends in column 80 still leaves the frame off the
  // screen: the kit refuses that window.
  const struct {
    int column, left;
    bool opens;
  } cases[] = {{1, 2, true}, {-4, 2, true}, {66, 66, true}, {70, 0, false}, {69, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Reset();
    MenuList list = {"", "0123456789"};
    int selected, moved, menu = 0;
    Script({});
    // The text is 10 wide, so the window takes 14 columns. Columns below 2 are moved to 2, and at
    // 66 the frame ends in column 79. At 69 it would end in column 82, so the window is refused.
    auto end = Run([&] { PickList(4, c.column, 49, 1, 1, "", list, selected, moved, menu, 0, "", 0, 0); });
    EXPECT_EQ(OpenWindowCount(), c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_EQ(At(4, c.left, 1), "\xDA");
      EXPECT_EQ(At(5, c.left + 2, 10), "0123456789");
    } else {
      // A refused list returns at once with 0, like a cancelled one, and rings the bell. A list
      // that opens stays open until the script runs out.
      EXPECT_FALSE(end.has_value());
      EXPECT_EQ(selected, 0);
      EXPECT_EQ(backend.bells, 1);
    }
  }
}

// count is kept apart from the list so that the two can disagree. The last three fields are the
// values expected after the call.
struct ListCase {
  const char* name;
  MenuList list;
  int count;
  int confirmOnHotkey;
  std::initializer_list<int> keys;
  int selected, moved, menu;
};

// The hotkeys are 1 to 9 and then A to Q, 26 in all, so G is entry 16. With a smaller n the string
// is longer than the list, and 9 among 5 entries leads back to entry 1.
MenuList Entries(int n) {
  MenuList list = {"123456789ABCDEFGHIJKLMNOPQ"};
  for (int i = 1; i <= n; ++i) list.push_back("entry " + std::to_string(i));
  return list;
}

// Down wraps from the last item to the first, but Up on the first cancels. Moves pass over
// separators, except that a separator in last place is still landed on, and one in first place
// makes Up cancel from item 2. A count larger than the list is cut to it: with 3 items and a count
// of 9, three Downs wrap to 1.
TEST_F(MenuTest, ListKeys) {
  const int U = key::kUp, D = key::kDown, E = key::kEnter;
  // clang-format off
  const ListCase cases[] = {
      {"Enter", EditItems(), 4, 0, {E}, 1, 0, 2},
      {"a hotkey only moves", EditItems(), 4, 0, {'S', key::kEscape}, 0, 0, 2},
      {"hotkey then Enter", EditItems(), 4, 0, {'S', E}, 3, 0, 2},
      {"lower-case hotkey", EditItems(), 4, 0, {'i', E}, 4, 0, 2},
      {"confirming hotkey", EditItems(), 4, 1, {'D'}, 2, 0, 2},
      {"G", Entries(26), 26, 0, {'G', E}, 16, 0, 2},
      {"J", Entries(26), 26, 0, {'J', E}, 19, 0, 2},
      {"Q", Entries(26), 26, 0, {'q', E}, 26, 0, 2},
      {"a hotkey beyond a page of 5", Entries(5), 5, 0, {D, D, '9', E}, 1, 0, 2},
      {"first of two equal hotkeys", {"ABA", "a", "b", "c"}, 3, 0, {D, D, 'A', E}, 1, 0, 2},
      {"codes up to 35 are no hotkeys", {"!\"$", "a", "b", "c"}, 3, 0, {D, D, '!', '"', E}, 3, 0, 2},
      {"36 is a hotkey", {"!\"$", "a", "b", "c"}, 3, 0, {'$', E}, 3, 0, 2},
      {"Down wraps", EditItems(), 4, 0, {D, D, D, D, E}, 1, 0, 2},
      {"Up on item 1 cancels", EditItems(), 4, 0, {U}, 0, 0, 2},
      {"Up moves back", EditItems(), 4, 0, {D, D, U, E}, 2, 0, 2},
      {"Escape", EditItems(), 4, 0, {D, key::kEscape}, 0, 0, 2},
      {"Right", EditItems(), 4, 0, {D, key::kRight}, 2, -1, 3},
      {"Left", EditItems(), 4, 0, {key::kLeft}, 1, -1, 1},
      {"Left on an unavailable item", {"A B", "a", "b", "c"}, 3, 0, {D, key::kLeft}, 2, -1, 1},
      {"Enter on an unavailable item", {"A B", "a", "b", "c"}, 3, 0, {D, E, D, E}, 3, 0, 2},
      {"ignored keys", EditItems(), 4, 0,
       {key::kHome, key::kEnd, key::kPgUp, key::kPgDn, key::kTab, -30, key::kF1 - 1, E}, 1, 0, 2},
      {"an empty hotkey string", {"", "a", "b"}, 2, 0, {'A', 'B', D, E}, 2, 0, 2},
      {"a hotkey string shorter than the list", {"A", "a", "b", "c"}, 3, 0, {D, D, E}, 3, 0, 2},
      {"Down skips a separator", {"A#B", "a", "", "b"}, 3, 0, {D, E}, 3, 0, 2},
      {"Up skips a separator", {"A#B", "a", "", "b"}, 3, 0, {D, U, E}, 1, 0, 2},
      {"a separator on item 1 makes Up cancel", {"#AB", "", "a", "b"}, 3, 0, {D, U}, 0, 0, 2},
      {"a separator as the last item is reached", {"AB#", "a", "b", ""}, 3, 0, {D, D, E}, 3, 0, 2},
      {"count above the list", {"ABC", "a", "b", "c"}, 9, 0, {D, D, D, E}, 1, 0, 2},
      {"no items: Enter still gives 1", {"123"}, 0, 0, {D, E}, 1, 0, 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    MenuList list = c.list;
    // selected and moved must be overwritten in each case. menu goes in as 2: Left makes it 1 and
    // Right 3, both with moved at -1, and selected keeps the current item even if it is
    // unavailable.
    int selected = -9, moved = 5, menu = 2;
    Script(c.keys);
    auto end = Run([&] {
      PickList(4, 9, 49, 2, c.count, c.count > 20 ? "" : "Title", list, selected, moved, menu, 1, "EDIT", 0,
               c.confirmOnHotkey);
    });
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(backend.KeysLeft(), 0u);
    // However the list was closed, its window must be gone.
    EXPECT_EQ(OpenWindowCount(), 0);
  }
}

TEST_F(MenuTest, ListHelp) {
  MenuList list = EditItems();
  int selected, moved, menu = 2;
  Script({key::kDown, key::kDown, key::kF1, key::kEnter});
  PickList(4, 9, 49, 2, 4, "", list, selected, moved, menu, 1, "EDIT", 0, 0);
  EXPECT_EQ(selected, 3);
  // The name is built from the prefix, the menu number and the item: EDIT, 2 and 3.
  EXPECT_EQ(helpAsked, (std::vector<HelpRequest>{{0, "", 1, "EDIT23"}}));

  Reset();
  Script({key::kF1, key::kEscape});
  PickList(4, 9, 49, 2, 4, "", list, selected, moved, menu, 0, "EDIT", 0, 0);
  EXPECT_EQ(helpAsked, (std::vector<HelpRequest>{{0, "", 0, ""}}));
}

TEST_F(MenuTest, ListRedrawsTheItemItLeaves) {
  MenuList list = {"A#B", "&Open", "", "Qu&it"};
  int selected, moved, menu = 0;
  // Down from item 1 passes the separator to item 3, so this path crosses it three times. It has
  // to be unbroken afterwards, and item 1 back in its normal colours.
  Script({key::kDown, key::kUp, key::kDown});  // ends with item 3 highlighted
  Run([&] { PickList(4, 3, 49, 2, 3, "", list, selected, moved, menu, 0, "", 0, 0); });
  EXPECT_EQ(At(5, 5, 4), "Open");
  EXPECT_EQ(Attr(5, 5), 63);
  EXPECT_EQ(Attr(5, 6), 49);
  EXPECT_EQ(At(6, 3, 9), "\xC7" + std::string(7, '\xC4') + "\xB6");
  EXPECT_EQ(At(7, 5, 5), "Quit ");
  EXPECT_EQ(Attr(7, 5), 14);
  EXPECT_EQ(Attr(7, 9), 14);  // padded to the width
}

TEST_F(MenuTest, ListRestoresTheScreenAndLeavesOtherWindowsOpen) {
  for (int r = 1; r <= 50; ++r)
    for (int c = 1; c <= 80; ++c)
      PokeCell(r, c, Cell{static_cast<uint8_t>('a' + (r + c) % 26), static_cast<uint8_t>(r)});
  // A window opened by someone else lies partly under the list. The snapshot is taken after it is
  // opened, so closing the list must restore that window and not the letters beneath it.
  ASSERT_EQ(OpenWindow(3, 2, 10, 40, 30, 0, 0, 0), 0);
  std::vector<std::string> before;
  // The letters vary with both row and column, so text restored one cell off would not match.
  for (int r = 1; r <= 50; ++r) before.push_back(Row(r));
  MenuList list = EditItems();
  int selected, moved, menu = 2;
  Script({key::kDown, key::kEnter});
  PickList(4, 9, 49, 2, 4, "", list, selected, moved, menu, 1, "EDIT", 0, 0);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(OpenWindowCount(), 1);
  for (int r = 1; r <= 50; ++r) EXPECT_EQ(Row(r), before[r - 1]) << "row " << r;

  // A list the kit refuses: nothing is drawn and the window beneath stays open.
  Script({key::kEnter});
  PickList(45, 9, 49, 2, 4, "", list, selected, moved, menu, 1, "EDIT", 0, 0);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(OpenWindowCount(), 1);
  EXPECT_EQ(backend.bells, 1);
  for (int r = 1; r <= 50; ++r) EXPECT_EQ(Row(r), before[r - 1]) << "row " << r;
}

// The text is trimmed in place and the padded form is returned. An odd blank goes to the right:
// "ab" in 5 columns gets 1 before and 2 after. Text wider than the field is returned trimmed but
// not cut.
TEST(CenterTextTest, TrimsAndCentres) {
  const struct {
    const char* text;
    int width;
    const char* result;
    const char* trimmed;
  } cases[] = {
      {"", 12, "            ", ""},
      {" SELECT DIARY ", 15, " SELECT DIARY  ", "SELECT DIARY"},
      {"ab", 5, " ab  ", "ab"},
      {"  ab  ", 4, " ab ", "ab"},
      {"  longer text ", 4, "longer text", "longer text"},
      {"exact", 5, "exact", "exact"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // CenterText changes its argument, so it needs a string of its own and not the table's
    // literal.
    std::string text = c.text;
    EXPECT_EQ(CenterText(text, c.width), c.result);
    EXPECT_EQ(text, c.trimmed);
  }
}

}  // namespace
