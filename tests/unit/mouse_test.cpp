// The controls with the mouse on: clicks and the wheel on the menu bar, pick lists and the edit
// box, and the controls that take no mouse saying nothing of it.
#include <string>
#include <vector>

#include "controls/editbox.h"
#include "controls/fieldinput.h"
#include "controls/lineinput.h"
#include "controls/menu.h"
#include "services/keyboard.h"
#include "support/harness.h"

using namespace penwick;

namespace {

// A key, or a mouse report on a terminal cell (the terminal is 80 x 50: the cell is the screen's).
struct Act {
  Act(int k) : key(k) {}  // NOLINT(google-explicit-constructor): a key stands for itself in a script
  Act(int k, int r, int c, MouseButton b = MouseButton::Left) : key(k), row(r), col(c), button(b) {}
  int key;
  int row = 0, col = 0;
  MouseButton button = MouseButton::Left;
};
Act K(int key) { return Act(key); }
Act Click(int row, int col) { return Act(key::kMouse, row, col); }
Act RightClick(int row, int col) { return Act(key::kMouse, row, col, MouseButton::Right); }
Act MiddleClick(int row, int col) { return Act(key::kMouse, row, col, MouseButton::Middle); }
const Act kWheelUp{key::kMouse, 30, 40, MouseButton::WheelUp},
    kWheelDown{key::kMouse, 30, 40, MouseButton::WheelDown};

std::vector<std::string> helpAsked;
void RecordHelp(int, const std::string&, int, const std::string& name) { helpAsked.push_back(name); }

class MouseTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    helpAsked.clear();
  }
  void Acts(const std::vector<Act>& acts) { Acts(backend, acts); }
  static void Acts(ScriptedBackend& to, const std::vector<Act>& acts) {
    to.Pause(1);  // after the controls' flush of keys typed ahead
    for (const Act& a : acts) {
      if (a.key == key::kMouse)
        to.Click(a.row, a.col, a.button);
      else
        to.Key(a.key);
    }
  }
  MenuHelpForTest help{RecordHelp};
};

// File 3-6, Edit 9-12, Text 15-18, Print 21-25, Blank 28-32, Help 75-78 on row 2.
MenuList Titles(const char* hotkeys = "FETPB") {
  return {hotkeys, "&File", "&Edit", "&Text", "&Print", "&Blank"};
}

TEST_F(MouseTest, BarTakesALeftClickOnATitleAsMovingThereAndEnter) {
  const int E = key::kEnter, D = key::kDown;
  struct Case {
    const char* what;
    const char* hotkeys;
    std::vector<Act> acts;
    int result;
    std::vector<std::string> help;
  };
  // clang-format off
  const Case cases[] = {
      {"a title", "FETPB", {Click(2, 10)}, 2, {}},
      {"its first letter", "FETPB", {Click(2, 21)}, 4, {}},
      {"its last letter", "FETPB", {Click(2, 32)}, 5, {}},
      {"Help shows its help and the bar stays", "FETPB", {Click(2, 76), key::kEscape}, 0, {"FILE6"}},
      {"between titles", "FETPB", {Click(2, 7), Click(2, 13), Click(2, 50), E}, 1, {}},
      {"another row", "FETPB", {Click(3, 10), Click(1, 10), E}, 1, {}},
      {"a right or middle click, and the wheel", "FETPB", {RightClick(2, 10), MiddleClick(2, 10), kWheelDown, E}, 1, {}},
      {"an unavailable title: there, and no more", "F TPB", {Click(2, 10), E, D}, 2, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    helpAsked.clear();
    MenuList list = Titles(c.hotkeys);
    int count = 5, selected = 1;
    Acts(c.acts);
    EXPECT_FALSE(Run([&] { MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 1, 0); }).has_value());
    EXPECT_EQ(selected, c.result);
    EXPECT_EQ(helpAsked, c.help);
    EXPECT_EQ(backend.KeysLeft(), 0u);
    EXPECT_EQ(backend.bells, 0);
  }
}

TEST_F(MouseTest, WithTheMouseArgument0AClickIsDropped) {
  MenuList list = Titles();
  int count = 5, selected = 1;
  Acts({Click(2, 10), K(key::kEnter)});
  Run([&] { MenuBar(2, 49, count, list, selected, 0, 1, "FILE", 0, 0); });
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(backend.bells, 0);
}

// The Edit drop-down under a bar: items Active Diary to Diary Info on rows 5 to 8, columns 11 to
// 22 inside the frame at columns 9 and 24.
TEST_F(MouseTest, ListsTakeClicksAndTheWheel) {
  const int E = key::kEnter;
  struct Case {
    const char* what;
    const char* hotkeys;
    int mouse;
    std::vector<Act> acts;
    int selected, moved, menu;
  };
  const int keep = 1 | kMouseKeepOnRightClick, highlight = 1 | kMouseClickHighlights;
  // clang-format off
  const Case cases[] = {
      {"a left click chooses", "ADSI", 1, {Click(7, 12)}, 3, 0, 2},
      {"anywhere between the frames", "ADSI", 1, {Click(6, 23)}, 2, 0, 2},
      {"the frame is outside", "ADSI", 1, {Click(6, 9), Click(4, 12), Click(9, 12), E}, 1, 0, 2},
      {"an unavailable item is only highlighted", "A SI", 1, {Click(6, 12), key::kDown, E}, 3, 0, 2},
      {"a separator is no item", "A#SI", 1, {Click(6, 12), E}, 1, 0, 2},
      {"where a click only highlights, Enter chooses", "ADSI", highlight, {Click(7, 12), E}, 3, 0, 2},
      {"where a click only highlights, Escape still cancels", "ADSI", highlight, {Click(7, 12), key::kEscape}, 0, 0, 2},
      {"the wheel steps down", "ADSI", 1, {kWheelDown, kWheelDown, E}, 3, 0, 2},
      {"the wheel stops at the last item", "ADSI", 1, {kWheelDown, kWheelDown, kWheelDown, kWheelDown, E}, 4, 0, 2},
      {"the wheel stops at the first item", "ADSI", 1, {kWheelDown, kWheelUp, kWheelUp, kWheelUp, E}, 1, 0, 2},
      {"the wheel steps over a separator", "A#SI", 1, {kWheelDown, E}, 3, 0, 2},
      {"a right click cancels", "ADSI", 1, {kWheelDown, RightClick(30, 40)}, 0, 0, 2},
      {"where Escape ends the program, a right click does not", "ADSI", keep, {RightClick(6, 12), E}, 1, 0, 2},
      {"a click outside is ignored", "ADSI", 1, {Click(30, 40), Click(2, 50), E}, 1, 0, 2},
      {"a click on the title it hangs from is ignored", "ADSI", 1, {Click(2, 10), E}, 1, 0, 2},
      {"a click on another title ends it", "ADSI", 1, {kWheelDown, Click(2, 16)}, 2, kMovedByClick, 3},
      {"Blank and Help are titles too", "ADSI", 1, {Click(2, 76)}, 1, kMovedByClick, 6},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    MenuList bar = Titles();
    int count = 5, title = 2;
    MenuBar(2, 49, count, bar, title, 1, 1, "FILE", 1, 0);
    MenuList list = {c.hotkeys, "&Active Diary", "&Delete", "&Search", "Diary &Info"};
    int selected = -1, moved = 9, menu = 2;
    Acts(c.acts);
    EXPECT_FALSE(Run([&] {
                   PickList(4, 9, 49, 2, 4, "", list, selected, moved, menu, 1, "EDIT", c.mouse, 0);
                 }).has_value());
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(backend.KeysLeft(), 0u);
    EXPECT_EQ(backend.bells, 0);
  }
}

// A list that hangs from no title (the entry and diary lists) ignores the bar.
TEST_F(MouseTest, AListOfNoTitleIgnoresTheBar) {
  MenuList bar = Titles();
  int count = 5, title = 1;
  MenuBar(2, 49, count, bar, title, 1, 1, "FILE", 1, 0);
  MenuList list = {"", "one", "two"};
  int selected = -1, moved = 9, menu = 0;
  Acts({Click(2, 16), Click(17, 33)});
  Run([&] { PickList(15, 30, 64, 2, 2, "", list, selected, moved, menu, 0, "", 1, 0); });
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(menu, 0);
}

// Remembers the cursor as it stood when Escape was read.
class EscapeProbe : public ScriptedBackend {
 public:
  bool ReadKey(int timeoutMs, int16_t& k) override {
    const bool got = ScriptedBackend::ReadKey(timeoutMs, k);
    if (got && k == key::kEscape) atEscape = TheScreen().cursor[0];
    return got;
  }
  CursorPos atEscape{0, 0};
};

// A box of 4 lines of 10 columns on rows 3 to 6, columns 3 to 12.
TEST_F(MouseTest, EditBoxTakesClicksAndTheWheel) {
  struct Case {
    const char* what;
    std::vector<Act> acts;
    int row, column;  // R and X at Escape
    std::string text;
  };
  const std::string opened = "hello     world     abcdefghij", left = "hello world abcdefghij";
  // clang-format off
  const Case cases[] = {
      {"a click on a character", {Click(4, 5)}, 2, 3, left},
      {"past the line's end, as End", {Click(3, 12)}, 1, 6, left},
      {"past the end of a full line", {Click(5, 13)}, 3, 11, left},
      {"the blank column before the text", {Click(5, 2)}, 3, 1, left},
      {"a blank line", {Click(6, 7)}, 4, 1, left},
      {"outside the lines", {Click(4, 5), Click(2, 5), Click(7, 5), Click(4, 1), Click(4, 14)}, 2, 3, left},
      {"other buttons", {Click(4, 5), RightClick(3, 3), MiddleClick(3, 3)}, 2, 3, left},
      {"the wheel moves three lines", {kWheelDown}, 4, 1, left},
      {"and back, no further than line 1", {kWheelDown, kWheelUp, kWheelUp}, 1, 1, left},
      {"typing goes on where the click put the cursor", {Click(4, 8), K('s')}, 2, 7, "hello worlds abcdefghij"},
      // A click ends a run of typing: the undo takes back only what came after it.
      {"a click ends a run of typing", {K('x'), Click(4, 3), K('y'), K(key::kCtrlU)}, 2, 1,
       "xhello world abcdefghij"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EscapeProbe probe;
    InstallBackend(&probe);
    ResetWindows();
    SetTextMode(80, 50);
    std::string text = opened;
    Acts(probe, c.acts);
    probe.Key(key::kEscape);
    EXPECT_FALSE(Run([&] { EditBox(text, 2, 1, 7, 14); }).has_value());
    EXPECT_EQ(probe.atEscape.row - 2, c.row);
    EXPECT_EQ(probe.atEscape.col - 2, c.column);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(probe.bells, 0);
    InstallBackend(&backend);
  }
}

// Prompts and the date field take no mouse: a click there says nothing and changes nothing, as
// does one in the edit box with the mouse setting off.
TEST_F(MouseTest, ControlsWithoutTheMouseSayNothingOfAClick) {
  Acts({Click(10, 5), K('a'), RightClick(10, 5), K(key::kEnter)});
  LocateCursor(10, 1);
  std::string line;
  Run([&] { line = PromptedInput("", false, false); });
  EXPECT_EQ(line, "a");

  std::string date = "12/25/26";
  Acts({Click(12, 20), K('0'), kWheelDown, K(key::kEnter)});
  Run([&] { FieldInput("0123456789/", date, 12, 20, 49, 0, 1); });
  EXPECT_EQ(date, "02/25/26");

  backend.mouse = false;
  std::string text = "hello";
  Acts({Click(3, 5), K('x'), K(key::kEscape)});
  Run([&] { EditBox(text, 2, 1, 7, 14); });
  EXPECT_EQ(text, "xhello");
  EXPECT_EQ(backend.bells, 0);
}

}  // namespace
