/*
 * Feeds scripted keystrokes to FieldInput, an editor for one fixed-width field on the screen, and
 * compares what it leaves behind. The fixture's Edit queues the keys, runs the field and hands
 * back the exit index, or kScriptEnds when the keys ran out with the field still open. The tests
 * then look at the text, the screen cells, the bell count and the cursor. Ending a script without
 * an exit key is how they see the cursor as it stands during editing.
 */
#include "controls/fieldinput.h"

#include <string>
#include <variant>
#include <vector>

#include "services/keyboard.h"
#include "support/harness.h"

using namespace penwick;

namespace {

constexpr int kRow = 7, kCol = 32;
constexpr int kScriptEnds = -1;  // no exit key: the field is still open when the keys run out

class FieldInputTest : public ScreenTest {
 protected:
  // The exit-key index, or kScriptEnds.
  int Edit(const std::string& allowed, std::string& text, int exitKeys,
           std::initializer_list<Stroke> strokes) {
    Script(strokes);
    int result = kScriptEnds;
    // When the keys run out, control leaves FieldInput without a return, so the assignment is
    // never made and result keeps kScriptEnds. The status check below makes sure that running out
    // was the reason.
    auto end = Run([&] { result = FieldInput(allowed, text, kRow, kCol, 11, 0, exitKeys); });
    if (end) {
      EXPECT_EQ(end->status, kExitScriptEnded);
    }
    return result;
  }
};

struct FieldCase {
  const char* name;
  const char* allowed;
  const char* text;
  // Chooses which exit keys end the field; a refused one rings the bell. Up has index 5, so it
  // ends the field with 6 but not with 1. Alt+F10 has index 50 and is taken with 0 but not with
  // 49, while -1 lets Ctrl+A out with 10. Escape gives 0 and Enter 1.
  int exitKeys;
  // An initializer_list only refers to its elements, which live as long as the case table, so a
  // copy of a case must not outlive the table.
  std::initializer_list<Stroke> strokes;
  int result;
  // Includes the trailing blanks, because the length of the text is the width of the field and
  // editing must not change it.
  const char* after;
  int index;  // where the cursor stands when the script ends; -1 when the field ended
  int bells;
};

// The characters accepted in a date field; an empty list accepts printable ones.
const char* kDate = "0123456789/";

// The cursor may stand one place past the last character: in an eight-character date, eight Rights
// reach index 8 and the ninth rings. Inserting needs a trailing blank to push out, so "abc  "
// takes an X at index 1 and becomes "aXbc ", while a full "abcde" rings and stays. Ctrl+Backspace
// also blanks the character under the cursor, turning "abcdef" at index 2 into "   def".
TEST_F(FieldInputTest, KeysAndResults) {
  const int L = key::kLeft, R = key::kRight, I = key::kIns;
  // clang-format off
  const FieldCase cases[] = {
      {"a letter in a date field", kDate, "12/21/93", 1, {"a", key::kEnter}, 1, "12/21/93", -1, 1},
      {"a digit overwrites", kDate, "12/21/93", 1, {"5", key::kEnter}, 1, "52/21/93", -1, 0},
      {"Right up to the end, then the bell", kDate, "12/21/93", 1, {R, R, R, R, R, R, R, R, R}, kScriptEnds,
       "12/21/93", 8, 1},
      {"typing after the end", kDate, "12/21/93", 1, {key::kEnd, "1"}, kScriptEnds, "12/21/93", 8, 1},
      {"End after two letters", "", "ab   ", 1, {key::kEnd}, kScriptEnds, "ab   ", 2, 0},
      {"End on blanks", "", "     ", 1, {R, R, key::kEnd}, kScriptEnds, "     ", 0, 0},
      {"Home", "", "abc", 1, {R, R, key::kHome, "x"}, kScriptEnds, "xbc", 1, 0},
      {"Left at the start", "", "abc", 1, {L, R, L}, kScriptEnds, "abc", 0, 1},
      {"Ctrl+Backspace at index 2", "", "abcdef", 1, {R, R, key::kCtrlBackspace}, kScriptEnds, "   def", 2, 0},
      {"Ctrl+Backspace at the end", "", "abc", 1, {key::kEnd, key::kCtrlBackspace}, kScriptEnds, "   ", 3, 0},
      {"Ctrl+End keeps the index", "", "abcdef", 1, {R, R, key::kCtrlEnd, "X"}, kScriptEnds, "abX   ", 3, 0},
      {"Ctrl+Home", "", "abc", 1, {R, key::kCtrlHome, "x"}, kScriptEnds, "x  ", 1, 0},
      {"Del pulls the rest left", "", "abcde", 1, {R, key::kDel}, kScriptEnds, "acde ", 1, 0},
      {"Del at the end", "", "abc", 1, {key::kEnd, key::kDel}, kScriptEnds, "abc", 3, 0},
      {"Backspace", "", "abcde", 1, {R, R, key::kBackspace}, kScriptEnds, "acde ", 1, 0},
      {"Backspace at the start", "", "abc", 1, {key::kBackspace}, kScriptEnds, "abc", 0, 0},
      {"insert into trailing blanks", "", "abc  ", 1, {R, I, "X"}, kScriptEnds, "aXbc ", 2, 0},
      {"insert with a full field", "", "abcde", 1, {I, "X", "Y"}, kScriptEnds, "abcde", 0, 2},
      {"Ins again overwrites", "", "abcde", 1, {I, I, "X"}, kScriptEnds, "Xbcde", 1, 0},
      {"any printable with an empty list", "", "abc", 1, {"~ ", key::kEnter}, 1, "~ c", -1, 0},
      {"bytes above 126 are refused", "", "abc", 1, {0xE9, 129, key::kEnter}, 1, "abc", -1, 2},
      {"Escape first", kDate, "12/21/93", 1, {key::kEscape}, 0, "12/21/93", -1, 0},
      {"Enter first", kDate, "12/21/93", 1, {key::kEnter}, 1, "12/21/93", -1, 0},
      {"Escape keeps the edit", kDate, "12/21/93", 1, {"0", key::kEscape}, 0, "02/21/93", -1, 0},
      {"Up with exit keys 1", "", "abc", 1, {key::kUp, key::kEnter}, 1, "abc", -1, 1},
      {"Up with exit keys 6", "", "abc", 6, {key::kUp}, 5, "abc", -1, 0},
      {"Tab and Ctrl+G are not exits with 1", "", "abc", 1, {key::kTab, 7, key::kEnter}, 1, "abc", -1, 2},
      {"Ctrl+G with exit keys 9", "", "abc", 9, {7}, 9, "abc", -1, 0},
      {"Alt+F10 with exit keys 0", "", "abc", 0, {key::kAltF1 - 9}, 50, "abc", -1, 0},
      {"Alt+F10 with exit keys 49", "", "abc", 49, {key::kAltF1 - 9, key::kEscape}, 0, "abc", -1, 1},
      {"Ctrl+A with all exit keys", "", "abc", -1, {"x", 1}, 10, "xbc", -1, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bells and cursor are compared per case, so nothing may carry over from the case before.
    Reset();
    std::string text = c.text;
    EXPECT_EQ(Edit(c.allowed, text, c.exitKeys, c.strokes), c.result);
    EXPECT_EQ(text, c.after);
    EXPECT_EQ(At(kRow, kCol, static_cast<int>(text.size())), c.after);
    EXPECT_EQ(backend.bells, c.bells);
    // Once the field has ended, the cursor is back where it was before the call, so there is no
    // index to compare.
    if (c.index >= 0) {
      EXPECT_EQ(CursorCol(), kCol + c.index);
    }
  }
}

TEST_F(FieldInputTest, FieldColourIsTheArgumentSwappedWithoutBlink) {
  // The low three bits of the old foreground become the background, and the old background with
  // its top bit becomes the foreground. 158 is 9 * 16 + 14, so the new foreground is 9 and the
  // background 14 - 8 = 6. Dropping that 8 keeps the blink bit clear.
  const struct { int colour, attr; } cases[] = {{11, 48}, {158, 9 + 16 * 6}, {0x4F, 4 + 16 * 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    Reset();
    // Dots in another attribute make a write outside the field's three cells visible on either
    // side.
    for (int col = 1; col <= 80; ++col) PokeCell(kRow, col, Cell{'.', 7});
    std::string text = "ab ";
    backend.Keys({key::kEnter});
    Run([&] { FieldInput("", text, kRow, kCol, c.colour, 0, 1); });
    EXPECT_EQ(At(kRow, kCol - 1, 5), ".ab .");
    for (int col = kCol; col < kCol + 3; ++col) EXPECT_EQ(Attr(kRow, col), c.attr);
    EXPECT_EQ(Attr(kRow, kCol + 3), 7);
  }
}

TEST_F(FieldInputTest, CursorShapesAndRestore) {
  LocateCursor(20, 5);
  SetCursorShape(11, 12);
  SetCursorVisible(false);
  std::string text = "abc";
  int start, stop;
  // No exit key is given, so the shape read below is the one used while editing, before anything
  // is restored.
  Edit("", text, 1, {key::kRight});
  EXPECT_TRUE(CursorVisible());
  GetCursorShape(start, stop);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(stop, 7);

  Reset();
  Edit("", text, 1, {key::kIns, key::kDel});
  GetCursorShape(start, stop);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(stop, 7);

  Reset();
  LocateCursor(20, 5);
  SetCursorShape(11, 12);
  SetCursorVisible(false);
  // The text carries over from the run above, where Del left "bc ", so the inserted x has a blank
  // to use up.
  EXPECT_EQ(Edit("", text, 1, {key::kIns, "x", key::kEnter}), 1);
  GetCursorShape(start, stop);
  EXPECT_EQ(start, 11);
  EXPECT_EQ(stop, 12);
  EXPECT_FALSE(CursorVisible());
  EXPECT_EQ(CursorRow(), 20);
  EXPECT_EQ(CursorCol(), 5);
}

// With no cell to edit, each key must leave the empty string alone; the deleting and clearing keys
// do so silently.
TEST_F(FieldInputTest, EmptyFieldWritesNothingAndStillEnds) {
  for (int col = 1; col <= 80; ++col) PokeCell(kRow, col, Cell{'.', 7});
  std::string text;
  EXPECT_EQ(Edit("", text, 1,
                 {"a", key::kRight, key::kLeft, key::kDel, key::kBackspace, key::kEnd, key::kCtrlBackspace,
                  key::kCtrlEnd, key::kCtrlHome, key::kIns, "b", key::kEnter}),
            1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(Row(kRow), std::string(80, '.'));
  EXPECT_EQ(Attr(kRow, kCol), 7);
  EXPECT_EQ(backend.bells, 4);  // a, Right, Left, b
}

}  // namespace
