/*
 * Queues keystrokes in a scripted backend, runs PromptedInput on a test screen, and checks the
 * value, the cells, the cursor and the bell count. The script must be queued before Run, which
 * returns a value only if the program ended inside the call, as on Ctrl+C or when the keys run
 * out. Several tests leave out Enter on purpose, so that the screen and cursor can be examined in
 * the middle of editing. ReadLineValue, the rule for trimming, quotes and commas, is tested
 * directly without a screen. Loops call Reset so that each case starts afresh.
 */
#include "controls/lineinput.h"

#include <string>
#include <variant>
#include <vector>

#include "services/keyboard.h"
#include "support/harness.h"

using namespace penwick;

namespace {

class LineInputTest : public ScreenTest {
 protected:
  // Types the strokes and Enter at row 5, column 1, with no prompt.
  std::string Answer(std::initializer_list<Stroke> strokes) {
    LocateCursor(5, 1);
    Script(strokes);
    // Enter is added here, so the stroke lists in the tables must not end with it.
    backend.Key(key::kEnter);
    // No case expects this text, so a call that never stores a value is noticed.
    std::string value = "unset";
    auto end = Run([&] { value = PromptedInput("", false, false); });
    // The message is evaluated only when the check fails, which is just when end holds a value.
    EXPECT_FALSE(end.has_value()) << end->message;
    return value;
  }
};

// value is compared only for valid lines.
struct ValueCase {
  const char* line;
  bool valid;
  const char* value;
};

// Blanks are trimmed only outside quotes. A quote counts only as the first non-blank character, so
// a"b" is kept as it stands. After a closing quote only blanks may follow, and a quote left open
// runs to the end of the line with its commas and blanks. A comma outside quotes makes the line
// invalid.
TEST(ReadLineValueTest, BlanksQuotesAndCommas) {
  // clang-format off
  const ValueCase cases[] = {
      {"", true, ""},
      {"     ", true, ""},
      {"  word  ", true, "word"},
      {"two words ", true, "two words"},
      {"\"a, b\"", true, "a, b"},
      {"a, b", false, ""},
      {"a,", false, ""},
      {"  \"quoted\"   ", true, "quoted"},
      {"\"quoted\"x", false, ""},
      {"\"open, ended  ", true, "open, ended  "},
      {"\"", true, ""},
      {"\"\"", true, ""},
      {"a\"b\"", true, "a\"b\""},
      {"  \" lead", true, " lead"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string value = "unset";
    EXPECT_EQ(ReadLineValue(c.line, value), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// An initializer_list does not own its strokes. They live as long as the local array of cases that
// the braces fill, so a case copied out of that scope would point at dead storage.
struct EditCase {
  const char* name;
  std::initializer_list<Stroke> strokes;
  const char* value;
};

// Typing overwrites until Ins switches insert on. Left, Ctrl+J and Ctrl+Right switch it off again,
// while Del and Backspace leave it on. In {"abc", Home, Ins, "X", Left, "Y"} the line becomes
// Xabc, Left steps back onto the X with insert off, and Y replaces it: Yabc.
TEST_F(LineInputTest, EditingKeys) {
  // The plain numbers in the table are control letters for the same moves: 11 is Home, 14 End, 18
  // Ins, 29 Left, 28 Right, 2 and 6 a word left and right, and 5 cuts the rest of the line.
  const int L = key::kLeft, R = key::kRight, H = key::kHome, E = key::kEnd, I = key::kIns, D = key::kDel,
            BS = key::kBackspace, CL = key::kCtrlLeft, CR = key::kCtrlRight;
  // clang-format off
  const EditCase cases[] = {
      {"overwrite in the middle", {"abc", L, L, "X"}, "aXc"},
      {"insert at the start", {"abc", H, I, "X"}, "Xabc"},
      {"Left switches insert off", {"abc", H, I, "X", L, "Y"}, "Yabc"},
      {"Del leaves insert on", {"abcd", H, I, D, "X"}, "Xbcd"},
      {"Backspace leaves insert on", {"abcd", L, I, BS, "X"}, "abXd"},
      {"Ctrl+J switches insert off", {"abc", H, I, 10, "X"}, "Xbc"},
      {"Backspace at the end", {"abc", BS}, "ab"},
      {"Backspace at the start deletes the first character", {"abc", H, BS}, "bc"},
      {"Backspace on an empty line", {BS, BS, "a"}, "a"},
      {"Del in the middle", {"abc", H, D}, "bc"},
      {"Del at the end", {"abc", D}, "abc"},
      {"Left at the start", {"ab", H, L, "X"}, "Xb"},
      {"End", {"abc", H, E, "d"}, "abcd"},
      {"Escape empties the line", {"abc", key::kEscape, "d"}, "d"},
      {"Ctrl+U empties the line", {"abc", 21, "d"}, "d"},
      {"Ctrl+End cuts the rest", {"abcdef", H, R, R, key::kCtrlEnd}, "ab"},
      {"Right at the end types a blank", {"a", R, "b"}, "a b"},
      {"the blank of Right is trimmed", {"a", R, R}, "a"},
      {"the blank of Right stays in quotes", {"\"a", R}, "a "},
      {"Tab to column 8 in overwrite", {"\"", key::kTab, "x"}, "       x"},
      {"Tab inserts up to the next multiple of 8", {"\"ab", H, R, I, key::kTab}, "       ab"},
      {"Tab at a multiple of 8 types 8 blanks", {"\"1234567", key::kTab, "x"}, "1234567        x"},
      {"Ctrl+Left to the last word", {"one two3 four", CL, "X"}, "one two3 Xour"},
      {"Ctrl+Left twice", {"one two3 four", CL, CL, "X"}, "one Xwo3 four"},
      {"Ctrl+Left from inside a word", {"abc def", L, CL, "X"}, "abc Xef"},
      {"Ctrl+Left over trailing separators", {"ab-- ", CL, "X"}, "Xb--"},
      {"Ctrl+Right to the next word", {"one two3 four", H, CR, "X"}, "one Xwo3 four"},
      {"Ctrl+Right stops after a separator run", {"a-+b", H, CR, "X"}, "a-+X"},
      {"Ctrl+Right past the last word", {"ab cd", H, CR, CR, "X"}, "ab cdX"},
      {"Ctrl+Right switches insert off", {"ab cd", H, I, CR, "X"}, "ab Xd"},
      {"control-letter moves", {"abc", 11, 18, "X", 14, "Y"}, "XabcY"},
      {"Ctrl+] and Ctrl+E", {"abc", 29, 29, 5}, "a"},
      {"Ctrl+\\ and Ctrl+B", {"ab cd", 11, 28, 28, 28, 28, 2, "X"}, "ab Xd"},
      {"Ctrl+F", {"ab cd", 11, 6, "X"}, "ab Xd"},
      {"Ctrl+A is typed", {"a", 1}, "a\x01"},
      {"a byte above 127 is typed", {"a", 0xE9}, "a\xE9"},
      {"keys without effect", {"a", key::kF1, key::kF12, 20, -130, "b"}, "ab"},
      {"refused keys", {"a", key::kUp, key::kPgDn, 7, 12, key::kAltF1, "b"}, "ab"},
      {"quoted comma", {"\"x, y\""}, "x, y"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // The result is already trimmed and unquoted, so cases about blanks begin with a quote to keep
    // them visible. Tab counts that quote: from position 1 in "\"ab" it inserts 7 blanks to reach
    // position 8.
    EXPECT_EQ(Answer(c.strokes), c.value);
  }
}

struct BellCase {
  int key;
  int bells;
};

TEST_F(LineInputTest, RefusedKeysRingTheBellAndOthersAreSilent) {
  // clang-format off
  const BellCase cases[] = {
      {key::kUp, 1},       {key::kDown, 1},      {key::kPgUp, 1},     {key::kPgDn, 1},     {key::kCtrlHome, 1},
      {key::kCtrlPgUp, 1}, {key::kCtrlPgDn, 1},  {key::kShiftTab, 1}, {7, 1},              {12, 1},
      {-33, 1},            {-50, 1},             {-120, 1},           {-129, 1},           {key::kShiftF1, 1},
      {-113, 1},           {-140, 1},            {key::kF1, 0},       {key::kF10, 0},      {key::kF11, 0},
      {10, 0},             {20, 0},              {30, 0},             {-130, 0},           {-148, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Reset();
    // Refused and silent keys alike leave the text and its echo unchanged. Only the bell count
    // tells them apart.
    EXPECT_EQ(Answer({"ab", c.key}), "ab");
    EXPECT_EQ(Row(5).substr(0, 3), "ab ");
    EXPECT_EQ(backend.bells, c.bells);
  }
}

TEST_F(LineInputTest, TheLineHoldsAtMost255Characters) {
  const std::string full(255, 'a');
  struct {
    const char* name;
    int key;
  } cases[] = {{"character", 'b'}, {"Right", key::kRight}, {"Tab", key::kTab}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Each of the three keys would add a 256th character: Right at the end types a blank, and Tab
    // types several. The line stays as it was and the bell rings once.
    EXPECT_EQ(Answer({full.c_str(), c.key}), full);
    EXPECT_EQ(backend.bells, 1);
  }
  // A Tab that would pass the limit types none of its blanks; one that fits is typed whole.
  Reset();
  // The quote and 246 letters make 247 characters. Tab adds one blank to reach 248, and b still
  // fits.
  std::string quoted = "\"" + std::string(246, 'a');
  EXPECT_EQ(Answer({quoted.c_str(), key::kTab, "b"}), std::string(246, 'a') + " b");
  EXPECT_EQ(backend.bells, 0);
  Reset();
  // Here the line has 250 characters and Tab would need 6 more to reach 256, so it is refused
  // whole. The b that follows is then the 251st character.
  quoted = "\"" + std::string(249, 'a');
  EXPECT_EQ(Answer({quoted.c_str(), key::kTab, "b"}), std::string(249, 'a') + "b");
  EXPECT_EQ(backend.bells, 1);
  // Overwriting within a full line does not grow it.
  Reset();
  // Tab overwrites the first 8 letters with blanks and b takes the ninth place, which leaves 246.
  // The leading blanks are trimmed from the value.
  EXPECT_EQ(Answer({full.c_str(), key::kHome, key::kTab, "b"}), "b" + std::string(246, 'a'));
  EXPECT_EQ(backend.bells, 0);
}

TEST_F(LineInputTest, PromptEchoAndColours) {
  LocateCursor(9, 9);
  SetColour(0, 3);
  backend.Text("Head");
  backend.Key(key::kEnter);
  std::string value;
  // The second argument adds "? " after the prompt. The prompt is 26 characters long, so the typed
  // text starts at column 9 + 26 + 2 = 37.
  Run([&] { value = PromptedInput("Enter Heading(10 spaces): ", true, false); });
  EXPECT_EQ(value, "Head");
  EXPECT_EQ(At(9, 9, 32), "Enter Heading(10 spaces): ? Head");
  // Background 3 and foreground 0 make 3 * 16 + 0 = 48, and the echo at column 37 has the same
  // colour as the prompt.
  EXPECT_EQ(Attr(9, 9), 48);
  EXPECT_EQ(Attr(9, 37), 48);
  // Without staying on the line, Enter moves the cursor to column 1 of the next row.
  EXPECT_EQ(CursorRow(), 10);
  EXPECT_EQ(CursorCol(), 1);
}

TEST_F(LineInputTest, StayOnLineKeepsTheRow) {
  LocateCursor(9, 60);
  backend.Text("secret");
  backend.Key(key::kEnter);
  std::string value;
  // The third argument keeps the cursor on its row after Enter.
  Run([&] { value = PromptedInput("", false, true); });
  EXPECT_EQ(value, "secret");
  EXPECT_EQ(CursorRow(), 9);
}

TEST_F(LineInputTest, ShorterLineBlanksWhatWasLeftBehind) {
  LocateCursor(5, 1);
  backend.Text("abcdef");
  // There is no Enter, so the script runs out while the line is still being edited.
  backend.Keys({key::kHome, key::kDel, key::kDel});
  auto end = Run([&] { PromptedInput("> ", false, false); });
  ASSERT_TRUE(end.has_value());  // the script ended while editing
  EXPECT_EQ(end->status, kExitScriptEnded);
  // Two deletions shorten the line by two, and the cells that held e and f must be blanked. The
  // cursor is back at column 3, just after the prompt.
  EXPECT_EQ(At(5, 1, 10), "> cdef    ");
  EXPECT_EQ(CursorCol(), 3);
}

TEST_F(LineInputTest, InvalidLineRedoesFromStart) {
  struct {
    bool stay;
    int redoRow, promptRow;
  } cases[] = {{false, 7, 8}, {true, 6, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stay);
    Reset();
    // The dots show whether anything is written to row 6. Without staying on the line, Enter moves
    // there and the message goes one row further down, so the row must remain intact.
    for (int col = 1; col <= 80; ++col) PokeCell(6, col, Cell{'.', 7});
    LocateCursor(5, 1);
    SetColour(14, 1);
    backend.Text("a,b");
    backend.Key(key::kEnter);
    backend.Text("ok");
    backend.Key(key::kEnter);
    std::string value;
    // A single call reads both lines: the comma makes the first invalid, and the prompt is shown
    // again for the second.
    Run([&] { value = PromptedInput("Name: ", false, c.stay); });
    EXPECT_EQ(value, "ok");
    EXPECT_EQ(At(5, 1, 10), "Name: a,b ");
    if (!c.stay) {
      EXPECT_EQ(Row(6), std::string(80, '.'));
    }
    EXPECT_EQ(At(c.redoRow, 1, 15), "Redo from start");
    // Foreground 14 on background 1 gives 16 + 14 = 30, so the message uses the current colours.
    EXPECT_EQ(Attr(c.redoRow, 1), 30);
    EXPECT_EQ(At(c.promptRow, 1, 9), "Name: ok ");
  }
}

TEST_F(LineInputTest, LongLineWrapsAndScrollsAsOneValue) {
  // 10 characters on row 49 and 80 on row 50 scroll the screen once; the 91st goes to row 50.
  std::string text;
  for (int i = 0; i < 90; ++i) text += static_cast<char>('A' + i % 26);
  text += "!";
  LocateCursor(49, 71);
  backend.Text(text);
  // After the scroll the first character is on row 48, not 49. Home has to follow it there for #
  // to replace the A.
  backend.Keys({key::kHome, '#', key::kEnter});
  std::string value;
  Run([&] { value = PromptedInput("", false, true); });
  EXPECT_EQ(value, "#" + text.substr(1));
  EXPECT_EQ(At(48, 71, 10), "#" + text.substr(1, 9));
  EXPECT_EQ(Row(49), text.substr(10, 80));
  EXPECT_EQ(At(50, 1, 2), "! ");
  // Enter leaves the cursor on the last row of the text, not on row 48 where the edit was made.
  EXPECT_EQ(CursorRow(), 50);

  // After the scroll, moves and partial redraws land on the rows the text went up to.
  Reset();
  LocateCursor(49, 71);
  backend.Text(text);
  // Three steps left from the end, past !, L and K, land on the K, which X replaces. It stands in
  // column 79 of row 49, hence "JXL" from column 78.
  backend.Keys({key::kLeft, key::kLeft, key::kLeft, 'X', key::kHome});
  auto end = Run([&] { PromptedInput("", false, false); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(At(49, 78, 3), "JXL");
  EXPECT_EQ(At(50, 1, 2), "! ");
  EXPECT_EQ(CursorRow(), 48);
  EXPECT_EQ(CursorCol(), 71);
}

TEST_F(LineInputTest, CursorShapeFollowsTheModeAndIsRestored) {
  SetCursorShape(11, 12);
  SetCursorVisible(false);
  backend.Text("ab");
  // The script ends without Enter, so the editing cursor is still in place: visible, and a single
  // line (7 to 7) for overwriting.
  auto end = Run([&] { PromptedInput("", false, false); });
  ASSERT_TRUE(end.has_value());
  int start, stop;
  GetCursorShape(start, stop);
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(start, 7);
  EXPECT_EQ(stop, 7);

  Reset();
  backend.Keys({'a', key::kIns});
  Run([&] { PromptedInput("", false, false); });
  GetCursorShape(start, stop);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(stop, 7);

  Reset();
  SetCursorShape(11, 12);
  SetCursorVisible(false);
  // The line ends with insert still on, so the caller's shape and hidden state must come back from
  // that mode too.
  backend.Keys({key::kIns, 'a', key::kEnter});
  Run([&] { PromptedInput("", false, false); });
  GetCursorShape(start, stop);
  EXPECT_FALSE(CursorVisible());
  EXPECT_EQ(start, 11);
  EXPECT_EQ(stop, 12);
}

TEST_F(LineInputTest, CtrlCPrintsBreakAndEndsTheProgram) {
  LocateCursor(12, 9);
  backend.Text("abc");
  backend.Keys({key::kLeft, key::kCtrlC, 'x', key::kEnter});
  auto end = Run([&] { PromptedInput("? ", false, false); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, kExitBreak);
  EXPECT_EQ(end->message, "*Break*");
  // Left put the cursor on the c, and the message is printed from there, over it.
  EXPECT_EQ(At(12, 9, 11), "? ab*Break*");
  // The x and the Enter after Ctrl+C are never read.
  EXPECT_EQ(backend.KeysLeft(), 2u);
}

}  // namespace
