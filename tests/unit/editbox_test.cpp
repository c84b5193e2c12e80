#include "controls/editbox.h"

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/crashkeep.h"
#include "services/keyboard.h"
#include "support/harness.h"

using namespace penwick;

namespace {

// Remembers the cursor as it stood when Escape was read, the screen's change count at every
// key read, and the rows each frame found changed. The tone's pause reads the keys after it
// ahead, so a script puts no moves between a tone and the Escape.
class ProbeBackend : public ScriptedBackend {
 public:
  bool ReadKey(int timeoutMs, int16_t& k) override {
    const bool got = ScriptedBackend::ReadKey(timeoutMs, k);
    if (got) {
      // Taken when a key is read, so the difference between two neighbouring values is what
      // handling the earlier key changed on the screen.
      generations.push_back(TheScreen().generation);
      if (k == key::kEscape) {
        atEscape = TheScreen().cursor[0];
        GetCursorShape(shapeStart, shapeEnd);
        visibleAtEscape = CursorVisible();
      }
    }
    return got;
  }
  void Present(const Screen& screen) override {
    ScriptedBackend::Present(screen);
    // One bit for each screen row, lowest bit for row 1, taken from the page being shown.
    frameRows.push_back(screen.changedRows[screen.visualPage]);
  }
  CursorPos atEscape{0, 0};
  std::vector<uint64_t> frameRows;
  int shapeStart = -1, shapeEnd = -1;
  bool visibleAtEscape = false;
  std::vector<uint64_t> generations;
};

// A control key sends the place of its letter in the alphabet: Q is the 17th, Z the 26th.
constexpr int kCtrlQ = 17, kCtrlZ = 26;
constexpr int kBs = key::kBackspace, kEnter = key::kEnter, kRight = key::kRight, kDown = key::kDown,
              kEnd = key::kEnd, kIns = key::kIns;

// A box of 4 lines of 10 columns: rows 3 to 6, columns 3 to 12.
constexpr int kTop = 2, kLeft = 1, kBottom = 7, kRight14 = 14, kW = 10, kN = 4;

// What one run of the box leaves behind. The lines come from the screen at full width, blanks
// included, so they can differ from the text, in which runs of blanks are reduced to one.
struct Outcome {
  std::string text;
  std::vector<std::string> lines;
  int row = 0, column = 0;  // R and X when Escape was read
  int bells = 0;
};

class EditBoxTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Tables call SetUp again for each case, so a fresh probe is needed to drop the tones, frames
    // and change counts of the case before. It is assigned to the same member, which keeps the
    // installed address valid.
    probe = ProbeBackend();
    InstallBackend(&probe);
    ResetWindows();
    SetTextMode(80, 50);
    SetColour(0, 3);
  }

  // Text that opens as exactly these box lines.
  static std::string Layout(const std::vector<std::string>& lines, int width) {
    // Each line is padded to the width and followed by one blank that stands for the line break.
    // At width 10, hello becomes 11 characters. Without that blank a full line such as abcdefghij
    // would run into the next line and form one long word with it.
    std::string text;
    for (std::string line : lines) {
      line.resize(static_cast<size_t>(width), ' ');
      text += line + " ";
    }
    return text;
  }

  // Missing lines are filled in as blank ones, so a case lists just the lines that hold text: abc
  // alone becomes abc with 7 blanks, followed by three lines of 10 blanks.
  static std::vector<std::string> Padded(std::vector<std::string> lines, int width, int count) {
    lines.resize(static_cast<size_t>(count));
    for (std::string& line : lines) line.resize(static_cast<size_t>(width), ' ');
    return lines;
  }

  // The added Escape both closes the box and makes the probe take its snapshot, so the strokes
  // passed in must not hold an Escape of their own.
  void Script(const std::vector<Stroke>& strokes) {
    probe.Script(strokes);
    probe.Key(key::kEscape);
  }

  // The text is a copy, which EditBox changes in place and which goes back in the Outcome. SetUp
  // has to come before each call, or tones and frames of an earlier run would be counted as well.
  Outcome Edit(std::string text, const std::vector<Stroke>& strokes, int top = kTop, int left = kLeft,
               int bottom = kBottom, int right = kRight14) {
    Script(strokes);
    auto end = Run([&] { EditBox(text, top, left, bottom, right); });
    // The message is read only when the check fails, that is, when there is an end to read it
    // from.
    EXPECT_FALSE(end.has_value()) << end->message;
    Outcome out;
    out.text = text;
    // The edges and the columns beside the text take up the rest: the default box gives 14 - 1 - 3
    // = 10 columns and 7 - 2 - 1 = 4 lines, the entry window 77 - 5 - 3 = 69 columns and 47 - 8 -
    // 1 = 38 lines.
    const int width = right - left - 3, count = bottom - top - 1;
    for (int k = 1; k <= count; ++k) out.lines.push_back(At(top + k, left + 2, width));
    out.row = probe.atEscape.row - top;
    // Column 1 of the text is at left + 2. In the default box, screen column 3 gives 3 - 1 - 1 =
    // 1, and 13 gives 11, the place past the last column that End reaches on a full line.
    out.column = probe.atEscape.col - left - 1;
    out.bells = probe.bells;
    return out;
  }

  ProbeBackend probe;
};

// One row of a key table. The tone count defaults to 0 and is still compared, so a case that gives
// none also demands silence.
struct KeyCase {
  const char* what;
  std::vector<std::string> lines;
  std::vector<Stroke> keys;
  std::vector<std::string> want;
  int row, column;
  int bells = 0;
};

class EditBoxKeys : public EditBoxTest {
 protected:
  void Check(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
      SetUp();
      const Outcome out = Edit(Layout(c.lines, kW), c.keys);
      EXPECT_EQ(out.lines, Padded(c.want, kW, kN)) << c.what;
      EXPECT_EQ(out.row, c.row) << c.what;
      EXPECT_EQ(out.column, c.column) << c.what;
      EXPECT_EQ(out.bells, c.bells) << c.what;
    }
  }
};

// The cursor has columns 1 to 10 and, on a full line, 11: End goes there, Right stops at 10. In
// "ab cd  ef" the words start at 1, 4 and 8, so two Ctrl+Right reach 8 and a third, finding no
// further word, goes to 10. In the last case Down is the one key of eight that has a function,
// which leaves 7 tones.
TEST_F(EditBoxKeys, Movement) {
  const std::string full = "abcdefghij";
  // clang-format off
  Check({
      {"Right stops in the last column", {"hello"}, {kRight, kRight, kRight, kRight, kRight, kRight, kRight,
       kRight, kRight, kRight, kRight, kRight}, {"hello"}, 1, 10},
      {"Left and Up stop at 1, Down at the last line", {"a", "b", "c", "d"},
       {key::kLeft, key::kUp, kDown, kDown, kDown, kDown, kDown, kDown}, {"a", "b", "c", "d"}, 4, 1},
      {"Up and Down keep the column", {"hello", "", "x"}, {kRight, kRight, kRight, kDown, kDown, key::kUp},
       {"hello", "", "x"}, 2, 4},
      {"End goes after the last non-blank", {"hello"}, {kEnd}, {"hello"}, 1, 6},
      {"End on a full line goes past the last column", {full}, {kEnd}, {full}, 1, 11},
      {"End on a blank line goes to column 1", {""}, {kRight, kRight, kEnd}, {""}, 1, 1},
      {"Home", {"hello"}, {kEnd, key::kHome}, {"hello"}, 1, 1},
      {"Ctrl+Right to the next word", {"ab cd  ef"}, {key::kCtrlRight}, {"ab cd  ef"}, 1, 4},
      {"Ctrl+Right over a double blank", {"ab cd  ef"}, {key::kCtrlRight, key::kCtrlRight}, {"ab cd  ef"}, 1, 8},
      {"Ctrl+Right stops in the last column", {"ab cd  ef"},
       {key::kCtrlRight, key::kCtrlRight, key::kCtrlRight}, {"ab cd  ef"}, 1, 10},
      {"Ctrl+Right past the last column stays", {full}, {kEnd, key::kCtrlRight}, {full}, 1, 11},
      {"Ctrl+Left from a blank to the word before", {"ab cd  ef"}, {kEnd, key::kCtrlLeft}, {"ab cd  ef"}, 1, 8},
      {"Ctrl+Left from inside a word to the word before", {"ab cd  ef"},
       {kEnd, key::kLeft, key::kCtrlLeft}, {"ab cd  ef"}, 1, 4},
      {"Ctrl+Left from the first word to column 1", {"ab cd"}, {kRight, key::kCtrlLeft}, {"ab cd"}, 1, 1},
      {"Ctrl+Left from past the last column to the last word", {"aaaa bbbzz"}, {kEnd, key::kCtrlLeft},
       {"aaaa bbbzz"}, 1, 6},
      {"keys without a function sound the tone and change nothing", {"hello"},
       {key::kDown, key::kTab, key::kPgUp, key::kPgDn, key::kF1, key::kCtrlHome, key::kCtrlEnd, 1},
       {"hello"}, 2, 1, 7},
  });
  // clang-format on
}

TEST_F(EditBoxKeys, DeletingAndTyping) {
  const std::string full = "abcdefghij";
  // Four such lines leave no free cell in the box, so a letter typed at the end has nowhere to go.
  const std::string a10(10, 'a');
  // clang-format off
  Check({
      {"Del pulls the line left and leaves other lines", {"hello", "world"}, {key::kDel}, {"ello", "world"}, 1, 1},
      {"Del past the last column does nothing", {full}, {kEnd, key::kDel}, {full}, 1, 11},
      {"Backspace inside a line", {"hello"}, {kRight, kRight, kBs}, {"hllo"}, 1, 2},
      {"Backspace past the last column", {full}, {kEnd, kBs}, {"abcdefghi"}, 1, 10},
      {"insert typing", {"hello"}, {"abc"}, {"abchello"}, 1, 4},
      {"insert into a full line wraps its last word", {"aaaa bbbbb"}, {"x"}, {"xaaaa", "bbbbb"}, 1, 2},
      {"insert past the last column takes the last word along", {"aaaa bbbbb"}, {kEnd, "c"},
       {"aaaa", "bbbbbc"}, 2, 7},
      {"insert pushed out of the box is dropped", {a10, a10, a10, a10}, {kDown, kDown, kDown, kEnd, "x"},
       {a10, a10, a10, a10}, 4, 10},
      {"typed character 255 edits like any other", {"\xff\xff\xff\xff\xff \xff" "bcd"}, {kRight, "x"},
       {"\xff" "x\xff\xff\xff\xff", "\xff" "bcd"}, 1, 3},
      {"character code 255 typed", {"ab"}, {kEnd, 255, "c"}, {"ab\xff" "c"}, 1, 5},
      {"overwrite typing", {"hello"}, {kIns, "xy"}, {"xyllo"}, 1, 3},
      {"overwrite typing runs on across lines", {full, "klmnopqrst"},
       {kIns, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, "1234"},
       {"abcdefgh12", "34mnopqrst"}, 2, 3},
      {"overwrite in the last column of the last line stays there", {},
       {kDown, kDown, kDown, kIns, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, "xyz"},
       {"", "", "", "         z"}, 4, 10},
      {"overwrite past the last column goes on at the next line", {full, "klm"}, {kEnd, kIns, "q"},
       {full, "qlm"}, 2, 2},
      {"overwrite past the last column of the last line takes the last column", {"", "", "", full},
       {kDown, kDown, kDown, kEnd, kIns, "q"}, {"", "", "", "abcdefghiq"}, 4, 10},
      {"Ins twice is insert mode again", {"hello"}, {kIns, kIns, "x"}, {"xhello"}, 1, 2},
  });
  // clang-format on
}

TEST_F(EditBoxKeys, CtrlQThenY) {
  // clang-format off
  Check({
      {"y blanks itself and the rest of the line", {"abc defgh"}, {kRight, kRight, kRight, kRight, kCtrlQ, "y"},
       {"abc"}, 1, 5},
      {"a capital Y is only typed", {"abc defgh"}, {kRight, kRight, kRight, kRight, kCtrlQ, "Y"},
       {"abc Ydefgh"}, 1, 6},
      {"moving does not clear the flag", {"abc defgh"}, {kCtrlQ, kRight, kRight, kRight, kRight, "y"},
       {"abc"}, 1, 5},
      {"any typed character clears the flag", {"abc de"}, {kRight, kRight, kRight, kRight, kCtrlQ, "ay"},
       {"abc ayde"}, 1, 7},
      {"overwritten into the last column, the cursor comes back to it", {"abcdefghij", "k"},
       {kIns, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kCtrlQ, "y"},
       {"abcdefghi", "k"}, 1, 10},
      {"overwritten into the last column of the last line, only the y goes", {"", "", "", "abcdefghij"},
       {kDown, kDown, kDown, kIns, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight,
        kCtrlQ, "y"},
       {"", "", "", "abcdefghi"}, 4, 10},
      {"a y that wrapped to the next line", {"aaaa bbbbb", "cc"}, {kEnd, kCtrlQ, "y"}, {"aaaa", "bbbbb"}, 2, 6},
      // Followed to the letter, the y pushed out of the box would still step back and blank the
      // last letter typed before it.
      {"a y pushed out of the box leaves the line whole", {"", "", "", "aaaa bbbb"},
       {kDown, kDown, kDown, kEnd, " ", kCtrlQ, "y"}, {"", "", "", "aaaa bbbb"}, 4, 10},
  });
  // clang-format on
}

TEST_F(EditBoxKeys, LinesBreakJoinAndGo) {
  // clang-format off
  Check({
      {"Enter moves the rest of the line down", {"abc defgh"}, {kRight, kRight, kRight, kRight, kEnter},
       {"abc", "defgh"}, 2, 1},
      {"Enter pushes the lines below down", {"aa", "bb", "cc"}, {kDown, kRight, kEnter}, {"aa", "b", "b", "cc"}, 3, 1},
      {"Enter past the last column opens a blank line", {"abcdefghij", "x"}, {kEnd, kEnter},
       {"abcdefghij", "", "x"}, 2, 1},
      {"Enter refused while the last line holds text", {"a", "", "", "d"}, {kRight, kEnter},
       {"a", "", "", "d"}, 1, 2, 1},
      {"Enter refused on the last line", {"a"}, {kDown, kDown, kDown, kEnter}, {"a"}, 4, 1, 1},
      {"Ctrl+Z deletes the line", {"aa", "bb", "cc", "dd"}, {kDown, kRight, kCtrlZ}, {"aa", "cc", "dd", ""}, 2, 1},
      {"Ctrl+Z on the last line only goes to column 1", {"aa", "bb", "cc", "dd"},
       {kDown, kDown, kDown, kRight, kRight, kCtrlZ}, {"aa", "bb", "cc", "dd"}, 4, 1},
      {"Backspace at the top re-flows blank lines and double blanks away", {"ab  cd", "", "ef", "gh"}, {kBs},
       {"ab cd ef", "gh"}, 1, 1},
      {"Backspace at the top leaves no blank before the first word", {"", "", "abcdefghij", "k"}, {kBs},
       {"abcdefghij", "k"}, 1, 1},
      {"Backspace at the top undoes a break", {"abc defgh"},
       {kRight, kRight, kRight, kRight, kEnter, key::kUp, key::kHome, kBs}, {"abc defgh"}, 1, 1},
      // Backspace at column 1 of line 2.
      {"join: the word does not fit after hello", {"hello", "world", "xx yy"}, {kDown, kBs},
       {"hello", "world xx", "yy"}, 1, 7},
      {"join: a blank line above", {"", "world", "more"}, {kDown, kBs}, {"world", "more"}, 1, 1},
      {"join: a full line above keeps its last word whole", {"aaaa bbbzz", "world", "more"}, {kDown, kBs},
       {"aaaa", "bbbzz", "world more"}, 2, 7},
      {"join: after a full line above, what fits joins its last word", {"aaaa bbbzz", "wo", "more"},
       {kDown, kBs}, {"aaaa", "bbbzz wo", "more"}, 2, 7},
      {"join: a one-word line above stays", {"aaaaaaaaaa", "world", "x"}, {kDown, kBs},
       {"aaaaaaaaaa", "world x"}, 2, 1},
      {"join: a word the join pushes out of the box comes back into the room it leaves",
       {"", "", "aaaaaaaaaa", "bbbbbbbbb"}, {kDown, kDown, kDown, kBs}, {"", "", "aaaaaaaaaa", "bbbbbbbbb"}, 4, 1},
      {"join: what no longer fits in a full box falls away", {"aaaa bbbzz", "cccccccccc", "dddddddddd", "eeeeeeeeee"},
       {kDown, kBs}, {"aaaa", "bbbzz", "cccccccccc", "dddddddddd"}, 2, 7},
      {"join re-wraps the lines below", {"ab", "cd", "ef"}, {kDown, kBs}, {"ab cd ef"}, 1, 4},
  });
  // clang-format on
}

// A paste goes in as its characters typed in a row, as one change: its line ends break lines,
// its tabs are blanks. It stops before the first character that would push text out of the box
// (or overwrite the last cell again, or find no line to spare), with one tone.
TEST_F(EditBoxKeys, PastesAreTypedInOneChange) {
  struct PasteCase {
    const char* what;
    std::vector<std::string> lines;
    std::vector<Stroke> before;
    std::string paste;
    std::vector<Stroke> after;
    std::vector<std::string> want;
    int row, column, bells;
  };
  // clang-format off
  const PasteCase cases[] = {
      {"line ends and tabs", {"ab"}, {kEnd}, "x\ty\nz", {}, {"abx y", "z"}, 2, 2, 0},
      // As typing them would: the last that fits makes "fiend", the next would push text out.
      {"in front of a text, which stays", {"end"}, {}, "one two three four five six seven", {},
       {"one", "two", "three", "four fiend"}, 4, 8, 1},
      {"a line end with no line to spare", {"a", "b", "c", "d"}, {kEnd}, "x\ny", {}, {"ax", "b", "c", "d"}, 1, 3, 1},
      {"overwriting up to the last cell", {}, {kIns}, std::string(45, 'x'), {},
       {std::string(10, 'x'), std::string(10, 'x'), std::string(10, 'x'), std::string(10, 'x')}, 4, 10, 1},
      {"one step of undo", {"ab"}, {kEnd}, "cd ef\ngh", {key::kCtrlU}, {"ab"}, 1, 3, 0},
      {"and of redo", {"ab"}, {kEnd}, "cd ef\ngh", {key::kCtrlU, key::kCtrlR}, {"abcd ef", "gh"}, 2, 3, 0},
  };
  // clang-format on
  // The same characters typed leave the same lines, and one more pushes a word out.
  SetUp();
  EXPECT_EQ(Edit(Layout({"end"}, kW), {"one two three four fi"}).lines,
            Padded({"one", "two", "three", "four fiend"}, kW, kN));
  SetUp();
  EXPECT_EQ(Edit(Layout({"end"}, kW), {"one two three four fiv"}).lines,
            Padded({"one", "two", "three", "four"}, kW, kN));
  for (const PasteCase& c : cases) {
    SetUp();
    probe.Script(c.before);
    probe.Paste(c.paste);
    std::string text = Layout(c.lines, kW);
    const Outcome out = Edit(text, c.after);
    EXPECT_EQ(out.lines, Padded(c.want, kW, kN)) << c.what;
    EXPECT_EQ(out.row, c.row) << c.what;
    EXPECT_EQ(out.column, c.column) << c.what;
    EXPECT_EQ(out.bells, c.bells) << c.what;
  }
}

// Takes the text as it is and not as box lines, because Layout would put a blank between the two
// parts of a word wider than a line and make two words of it.
struct TextCase {
  const char* what;
  std::string text;
  std::vector<Stroke> keys;
  std::vector<std::string> want;
  int row, column;
};

// Typed characters form one step up to and including a blank, so undoing "ab cd" takes cd away and
// leaves the cursor at column 4, behind the blank. A move, a Del or another editing key ends the
// run, and keys that change no line make no step. A new change discards what could be redone,
// while moves keep it. Undo restores whole lines, including words that a full box had dropped.
TEST_F(EditBoxKeys, UndoAndRedo) {
  constexpr int kU = key::kCtrlU, kR = key::kCtrlR, kDel = key::kDel, kLeft = key::kLeft;
  const std::string a10(10, 'a'), word = "abcdefghijklm";  // word opens as abcdefghij / klm
  // From column 1 this leads to column 5, the d of "abc defgh".
  const std::vector<Stroke> four = {kRight, kRight, kRight, kRight};
  // Works on a copy of the keys, so that four can start several cases.
  auto then = [](std::vector<Stroke> keys, std::initializer_list<Stroke> more) {
    keys.insert(keys.end(), more);
    return keys;
  };
  // clang-format off
  Check({
      {"a run of typed characters is one step", {"hello"}, {"abc", kU}, {"hello"}, 1, 1},
      {"redo puts it back with the cursor after it", {"hello"}, {"abc", kU, kR}, {"abchello"}, 1, 4},
      {"a blank ends the run it belongs to", {""}, {"ab cd", kU}, {"ab"}, 1, 4},
      {"the run before it goes next", {""}, {"ab cd", kU, kU}, {""}, 1, 1},
      {"a move ends the run", {""}, {"ab", kLeft, "c", kU}, {"ab"}, 1, 2},
      {"nothing to undo sounds the tone", {"hello"}, {kRight, kU}, {"hello"}, 1, 2, 1},
      {"undo reaches back to the opening text and no further", {"hello"}, {"x", kU, kU}, {"hello"}, 1, 1, 1},
      {"nothing to redo sounds the tone", {"hello"}, {"x", kR}, {"xhello"}, 1, 2, 1},
      {"a change after an undo drops the redo", {""}, {"ab cd", kU, "x", kR}, {"ab x"}, 1, 5, 1},
      {"moving after an undo keeps the redo", {""}, {"ab cd", kU, kLeft, kR}, {"ab cd"}, 1, 6},
      {"every Del is a step", {"hello"}, {kDel, kDel, kU}, {"ello"}, 1, 1},
      {"Backspace inside a line", {"hello"}, {kEnd, kBs, kBs, kU}, {"hell"}, 1, 5},
      {"a join", {"hello", "world", "xx yy"}, {kDown, kBs, kU}, {"hello", "world", "xx yy"}, 2, 1},
      {"a join redone", {"hello", "world", "xx yy"}, {kDown, kBs, kU, kR}, {"hello", "world xx", "yy"}, 1, 7},
      {"a re-flow", {"ab  cd", "", "ef", "gh"}, {kRight, kDown, key::kHome, key::kUp, kBs, kU},
       {"ab  cd", "", "ef", "gh"}, 1, 1},
      {"Enter", {"abc defgh"}, then(four, {kEnter, kU}), {"abc defgh"}, 1, 5},
      {"Enter redone", {"abc defgh"}, then(four, {kEnter, kU, kR}), {"abc", "defgh"}, 2, 1},
      {"Ctrl+Z", {"aa", "bb", "cc", "dd"}, {kDown, kRight, kCtrlZ, kU}, {"aa", "bb", "cc", "dd"}, 2, 2},
      {"Ctrl+Z on the last line changes no line: the change before it is undone",
       {"aa", "bb", "cc", "dd"}, {"x", kDown, kDown, kDown, kRight, kCtrlZ, kU}, {"aa", "bb", "cc", "dd"}, 1, 1},
      {"Ctrl+Q y", {"abc defgh"}, then(four, {kCtrlQ, "y", kU}), {"abc defgh"}, 1, 5},
      {"Ctrl+Q y is not part of the run before it", {"abc defgh"}, then(four, {"z", kCtrlQ, "y", kU}),
       {"abc zdefgh"}, 1, 6},
      {"undo clears the Ctrl+Q flag", {"abc defgh"}, {"x", kCtrlQ, kU, "y"}, {"yabc defgh"}, 1, 2},
      {"words a full box dropped come back", {"aaaa bbbbb", a10, a10, "cccc dddd"}, {"x", kU},
       {"aaaa bbbbb", a10, a10, "cccc dddd"}, 1, 1},
      {"and go again on redo", {"aaaa bbbbb", a10, a10, "cccc dddd"}, {"x", kU, kR},
       {"xaaaa", "bbbbb", a10, a10}, 1, 2},
  });
  // clang-format on
}

// The marks of a word wider than a line come back with the lines, so that the text edits on as
// it did before the undone change.
TEST_F(EditBoxTest, UndoBringsBackAWideWord) {
  constexpr int kU = key::kCtrlU, kR = key::kCtrlR, kDel = key::kDel;
  // Del leaves bcdefghij above klm, and the join then pulls the k up into the free column. Undoing
  // both and typing x gives xabcdefghi above jklm. The j meets klm without a blank, which shows
  // that the two lines are again known to be one word.
  const std::string word = "abcdefghijklm";  // opens as abcdefghij / klm, one word
  // clang-format off
  const TextCase cases[] = {
      {"a join after a wide word", word, {kDel, kDown, kBs, kU}, {"bcdefghij", "klm"}, 2, 1},
      {"undone to the opening text, it types as it opened", word, {kDel, kDown, kBs, kU, kU, "x"},
       {"xabcdefghi", "jklm"}, 1, 2},
      {"redone, it joins as before", word, {kDel, kDown, kBs, kU, kU, kR, kR}, {"bcdefghijk", "lm"}, 1, 10},
      {"Enter inside it undone", word, {kRight, kRight, kRight, kEnter, kU, kEnd, "x"},
       {"abcdefghij", "xklm"}, 2, 2},
  };
  // clang-format on
  for (const TextCase& c : cases) {
    SetUp();
    const Outcome out = Edit(c.text, c.keys);
    EXPECT_EQ(out.lines, Padded(c.want, kW, kN)) << c.what;
    EXPECT_EQ(out.row, c.row) << c.what;
    EXPECT_EQ(out.column, c.column) << c.what;
  }
}

// However the lines were changed, undoing every step gives the opening lines and cursor, and
// redoing every step the lines and cursor the keys left.
TEST_F(EditBoxTest, UndoingEveryStepGivesTheOpeningLines) {
  struct Script {
    std::vector<Stroke> keys;
    int row, column;  // before the first change
  };
  const Script scripts[] = {
      {{"ab cd", kEnter, "ef", key::kUp, kBs, kDown, kBs, key::kDel, kCtrlZ, "gh ij"}, 1, 1},
      {{kEnd, "xyz uvw", kIns, key::kHome, "qq", kIns, kDown, kEnter, kEnter, kCtrlQ, "y"}, 1, 6},
      {{kDown, kBs, kBs, kBs, "a long run of words", key::kHome, key::kUp, kBs, "!"}, 2, 1},
  };
  for (const auto& [keys, row, column] : scripts) {
    // Names the failing script by its start: 106 is row 1, column 6.
    SCOPED_TRACE(row * 100 + column);
    SetUp();
    const std::string text = Layout({"hello", "world", "xx yy"}, kW);
    // A run without keys gives the opening lines. Its cursor is not used, because a script may
    // move before its first change, and undo returns to where that change began.
    const Outcome opened = Edit(text, {});
    SetUp();
    const Outcome edited = Edit(text, keys);
    std::vector<Stroke> undone = keys, redone;
    // Forty is more than the steps of any of these scripts, so the undos reach the opening text
    // and the ones left over have nothing to do.
    undone.insert(undone.end(), 40, key::kCtrlU);
    redone = undone;
    // The redos follow the undos in one run of the box, since each run opens a new text. They too
    // outnumber the steps, and the surplus must not alter the result.
    redone.insert(redone.end(), 40, key::kCtrlR);
    SetUp();
    const Outcome back = Edit(text, undone);
    EXPECT_EQ(back.lines, opened.lines);
    EXPECT_EQ(back.row, row);
    EXPECT_EQ(back.column, column);
    SetUp();
    const Outcome forward = Edit(text, redone);
    EXPECT_EQ(forward.lines, edited.lines);
    EXPECT_EQ(forward.row, edited.row);
    EXPECT_EQ(forward.column, edited.column);
    EXPECT_GT(back.bells, edited.bells);  // more undos than steps: the rest sound the tone
  }
}

// 1,000 steps are kept; the step before them is let go, and the text it made stays.
TEST_F(EditBoxTest, UndoKeepsTheLast1000Steps) {
  // Each blank ends a run, so this types 1,001 steps of two characters.
  std::string runs;
  for (int i = 0; i < 1001; ++i) runs += "x ";
  std::vector<Stroke> keys = {runs.c_str()};
  keys.insert(keys.end(), 1001, key::kCtrlU);
  // The larger box is needed: 2,002 characters fit into its 38 lines of 69 columns, 2,622 cells,
  // but not into the 40 cells of the default box.
  const Outcome out = Edit("", keys, 8, 5, 47, 77);
  EXPECT_EQ(out.text, "x");
  // The first 1,000 undos each take a step back; the last finds none left and sounds the tone,
  // leaving the first x.
  EXPECT_EQ(out.bells, 1);
  EXPECT_EQ(EditBoxDroppedStepsForTest(), 1u);
}

// A word wider than a line is broken inside it; moving the break must not leave a blank behind,
// or typing in front of a word already there would spread its letters apart.
TEST_F(EditBoxTest, TypingAndJoiningKeepAWordWhole) {
  const std::string x13(13, 'x'), x45(45, 'x'), x10(10, 'x');
  const std::string word = "abcdefghijklm";  // opens as abcdefghij / klm, one word
  constexpr int kDel = key::kDel, kUp = key::kUp, kHome = key::kHome;
  // clang-format off
  const TextCase cases[] = {
      {"a run typed in front of a word carries it whole", "words in memory", {x13.c_str()},
       {x10, "xxxwords", "in memory"}, 2, 4},
      {"a run typed on past a full box drops only what no longer fits", "words in memory", {x45.c_str()},
       {x10, x10, x10, x10}, 4, 10},
      {"typing moves the break of a wide word", word, {"x"}, {"xabcdefghi", "jklm"}, 1, 2},
      {"a word that ends in the last column stays apart from the next", "abcdefghij klm", {"x"},
       {"xabcdefghi", "j klm"}, 1, 2},
      {"letters deleted from a wide word leave it one word", word, {kDel, "xy"}, {"xybcdefghi", "jklm"}, 1, 3},
      {"a blank overwritten at the break ends the word", word,
       {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kIns, " ", kUp, kIns, "xy"},
       {"xyabcdefgh", "i klm"}, 1, 3},
      {"Enter inside a wide word, then joining, leaves the two parts apart", word,
       {kRight, kRight, kRight, kEnter, kBs}, {"abc", "defghijklm"}, 1, 5},
      {"joining where a wide word goes on changes nothing", word, {kDown, kBs}, {"abcdefghij", "klm"}, 2, 1},
      {"joining where a wide word goes on takes up the room deleting left", word, {kDel, kDown, kBs},
       {"bcdefghijk", "lm"}, 1, 10},
      {"deleting the line a wide word goes on into ends the word above", "aaaaaaaaaabbbbbbbbbbccc",
       {kDown, kCtrlZ, kUp, "x"}, {"xaaaaaaaaa", "a ccc"}, 1, 2},
      {"Ctrl+Q y cuts the word at the end of its line", word,
       {kRight, kRight, kRight, kRight, kCtrlQ, "y", kHome, kBs}, {"abcd jklm"}, 1, 1},
      {"Backspace at the top keeps a wide word whole", word, {kEnter, kUp, kBs, "x"}, {"xabcdefghi", "jklm"}, 1, 2},
      // Each change that ends the word at the line end; later typing keeps the parts apart.
      {"Enter at the start of the line the word goes on into ends the word above", word,
       {kDown, kHome, kEnter, kUp, "x", kUp, kHome, "Z"}, {"Zabcdefghi", "j x klm"}, 1, 2},
      {"Ctrl+Q y at the start of that line ends the word above", word,
       {kDown, kCtrlQ, "y", "x", kUp, kHome, "Z"}, {"Zabcdefghi", "j x"}, 1, 2},
      {"a blank typed there and deleted again leaves the word ended", word,
       {kDown, " ", key::kLeft, kDel, kUp, kHome, "Z"}, {"Zabcdefghi", "j klm"}, 1, 2},
      {"Backspace that leaves a blank there ends the word", "abcdefghijk lm",
       {kDown, kRight, kBs, kDel, kUp, kHome, "Z"}, {"Zabcdefghi", "j lm"}, 1, 2},
      {"Del that empties that line ends the word", word,
       {kDown, kDel, kDel, kDel, "x", kUp, kHome, "Z"}, {"Zabcdefghi", "j x"}, 1, 2},
  };
  // clang-format on
  for (const TextCase& c : cases) {
    SetUp();
    const Outcome out = Edit(c.text, c.keys);
    EXPECT_EQ(out.lines, Padded(c.want, kW, kN)) << c.what;
    EXPECT_EQ(out.row, c.row) << c.what;
    EXPECT_EQ(out.column, c.column) << c.what;
  }
}

// The entry window's box, as the fault was seen: a long run typed at line 1, column 1 in front
// of a text already there, until the box is full and beyond.
TEST_F(EditBoxTest, ARunTypedInFrontOfATextKeepsItsWords) {
  const std::string run(2100, 'x');
  const Outcome out = Edit("words in memory", {run.c_str()}, 8, 5, 47, 77);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(out.lines[static_cast<size_t>(k)], std::string(69, 'x')) << k + 1;
  EXPECT_EQ(out.lines[30], std::string(30, 'x') + "words in memory" + std::string(24, ' '));
  EXPECT_EQ(out.row, 31);
  EXPECT_EQ(out.column, 31);
  // Leaving puts a blank at every line end, as for any word wider than a line.
  std::string want;
  for (int k = 0; k < 30; ++k) want += std::string(69, 'x') + " ";
  EXPECT_EQ(out.text, want + std::string(30, 'x') + "words in memory");
}

struct LeaveCase {
  std::string text;
  std::vector<Stroke> keys;
  std::string want;
};

// Blanks at the start and end go, and a run of them inside, whether typed, opened or left by blank
// lines, becomes one. Of the five words of ten letters the box has lines for four, so the fifth is
// missing from the result.
TEST_F(EditBoxTest, LeavingGivesWordsWithSingleBlanks) {
  // clang-format off
  const LeaveCase cases[] = {
      {"", {}, ""},
      {Layout({"Hello", "", "World"}, kW), {}, "Hello World"},
      {"  lead  and   runs  ", {}, "lead and runs"},
      {"abc defgh", {kRight, kRight, kRight, kRight, kEnter}, "abc defgh"},
      {"abcdefghij klm", {}, "abcdefghij klm"},
      {"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee", {}, "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd"},
      {"abc", {kEnd, " ", " ", "d"}, "abc d"},
  };
  // clang-format on
  for (const LeaveCase& c : cases) {
    SetUp();
    EXPECT_EQ(Edit(c.text, c.keys).text, c.want) << '"' << c.text << '"';
  }
}

TEST_F(EditBoxTest, OpensBlankInTheCallersColoursAndRestoresTheCursor) {
  // Fills the box and its surroundings with a mark, so that a cell written outside the text lines
  // shows up in the checks below.
  for (int row = 1; row <= 8; ++row) PrintAt(row, 1, std::string(16, '#'), 7);
  LocateCursor(40, 5);
  // Hidden here and expected visible afterwards: the box puts the cursor's position back, but
  // leaves the cursor switched on.
  SetCursorVisible(false);
  const Outcome out = Edit("", {});
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(out.lines, Padded({}, kW, kN));
  EXPECT_EQ(out.row, 1);
  EXPECT_EQ(out.column, 1);
  EXPECT_EQ(probe.shapeStart, 6);
  EXPECT_EQ(probe.shapeEnd, 7);
  EXPECT_TRUE(probe.visibleAtEscape);
  EXPECT_EQ(CursorRow(), 40);
  EXPECT_EQ(CursorCol(), 5);
  EXPECT_TRUE(CursorVisible());
  for (int k = 1; k <= kN; ++k)
    for (int c = 3; c <= 12; ++c) EXPECT_EQ(Attr(kTop + k, c), 0 + 16 * 3) << k << "," << c;
  // Only the text lines are the box's; the edges and the two columns beside them stay.
  EXPECT_EQ(Row(2).substr(0, 16), std::string(16, '#'));
  EXPECT_EQ(Row(7).substr(0, 16), std::string(16, '#'));
  for (int row = 3; row <= 6; ++row) {
    EXPECT_EQ(At(row, 1, 2), "##");
    EXPECT_EQ(At(row, 13, 4), "####");
  }
}

// The two keys are waiting before the box opens. If opening it threw away waiting input, the text
// would come back empty.
TEST_F(EditBoxTest, KeysTypedAheadAreUsed) {
  probe.TypeAhead({'h', 'i'});
  EXPECT_EQ(Edit("", {}).text, "hi");
}

TEST_F(EditBoxTest, OverwriteModeShowsABlockCursor) {
  Edit("", {kIns});
  EXPECT_EQ(probe.shapeStart, 1);
  EXPECT_EQ(probe.shapeEnd, 7);
}

// The entry window's box: 38 lines of 69 columns on rows 9 to 46 from column 7.
TEST_F(EditBoxTest, EntryWindowGeometry) {
  {
    const Outcome out = Edit(std::string(100, 'w'), {}, 8, 5, 47, 77);
    EXPECT_EQ(out.lines[0], std::string(69, 'w'));
    EXPECT_EQ(out.lines[1], std::string(31, 'w') + std::string(38, ' '));
    // Reads the screen at fixed places, so the check does not rest on the arithmetic in Edit.
    EXPECT_EQ(At(9, 7, 69), std::string(69, 'w'));
    // The break inside the long word becomes a blank on leaving, so 100 letters come back as 101
    // characters.
    EXPECT_EQ(out.text, std::string(69, 'w') + " " + std::string(31, 'w'));
  }
  {
    SetUp();
    const Outcome out = Edit(Layout({"hello", "world"}, 69), {kDown, kBs}, 8, 5, 47, 77);
    EXPECT_EQ(out.lines[0], "hello world" + std::string(58, ' '));
    EXPECT_EQ(out.lines[1], std::string(69, ' '));
    EXPECT_EQ(out.row, 1);
    EXPECT_EQ(out.column, 7);
  }
  {
    SetUp();
    std::string full;
    // Neighbouring lines hold different letters, so a line that is lost or moved shows up. Each
    // word fills its line exactly, which makes 38 * 69 letters and 37 blanks between them.
    for (int k = 0; k < 38; ++k) full += (k ? " " : "") + std::string(69, static_cast<char>('A' + k % 26));
    const Outcome out = Edit(full, {}, 8, 5, 47, 77);
    EXPECT_EQ(out.text.size(), 38u * 69u + 37u);
    EXPECT_EQ(out.text, full);
  }
}

TEST_F(EditBoxTest, TypingWritesOnlyTheCellsThatChange) {
  Edit(Layout({"hello", "world"}, 69), {"x", kRight, kDown}, 8, 5, 47, 77);
  // The three keys and the Escape. The test stops here if the count is wrong, as the indexes below
  // rely on it.
  ASSERT_EQ(probe.generations.size(), 4u);
  // "x" shifts six cells of line 1; the moves change no cell. Cursor updates count a few each.
  EXPECT_LE(probe.generations[1] - probe.generations[0], 6u + 6u);
  EXPECT_LE(probe.generations[2] - probe.generations[1], 6u);
  EXPECT_LE(probe.generations[3] - probe.generations[2], 6u);
}

// Every typed character redraws all 38 lines, but a frame is told only of the rows whose cells
// changed: the cursor's line, and the next one when the word wraps onto it.
TEST_F(EditBoxTest, AFrameAfterTypingHasOnlyTheRowsThatChanged) {
  // Screen row r is bit r - 1, and the entry window's text starts on row 9.
  constexpr uint64_t kRow9 = uint64_t{1} << 8, kRow10 = uint64_t{1} << 9;
  struct Case {
    std::vector<std::string> lines;
    std::vector<Stroke> keys;
    std::vector<uint64_t> frames;  // the rows of each frame after the first
  };
  const Case cases[] = {
      {{"hello", "world"}, {"x", kRight, kDown}, {kRow9, 0, 0}},
      {{std::string(60, 'a') + " bbbbbbbb", "world"}, {kEnd, "c"}, {0, kRow9 | kRow10}},
      {{"hello"}, {kIns, "h"}, {0, 0}},  // overwriting a cell with what it holds changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    SetUp();
    Edit(Layout(c.lines, 69), c.keys, 8, 5, 47, 77);
    ASSERT_EQ(probe.frameRows.size(), c.frames.size() + 1);
    EXPECT_EQ(std::vector<uint64_t>(probe.frameRows.begin() + 1, probe.frameRows.end()), c.frames);
  }
}

// A watcher of the box (the crash path) sees its lines as it opens and after every change, undo
// and redo included, so that the last lines it saw hold the words the box hands back.
std::vector<std::vector<std::string>> watched;
void Watch(std::span<const std::string> lines) { watched.emplace_back(lines.begin(), lines.end()); }

TEST_F(EditBoxTest, AWatcherSeesTheLinesAfterEveryChange) {
  // Each ends with a change (an undo too): the watcher's last look is after it.
  const std::vector<Stroke> scripts[] = {
      {"ab", kEnter, "cd", kBs, key::kCtrlU, key::kCtrlR, key::kUp, kCtrlZ},
      {kEnd, " more words", kRight, kDown, key::kDel, kCtrlQ, "y"},
      {"xy", kEnter, key::kCtrlU},
  };
  for (const std::vector<Stroke>& keys : scripts) {
    SCOPED_TRACE(testing::PrintToString(keys.size()));
    SetUp();
    watched.clear();
    Script(keys);
    std::string text = Layout({"hello", "world"}, kW);
    auto end = Run([&] { EditBox(text, kTop, kLeft, kBottom, kRight14, Watch); });
    ASSERT_FALSE(end.has_value());
    ASSERT_FALSE(watched.empty());
    EXPECT_EQ(watched.front(), Padded({"hello", "world"}, kW, kN));
    std::string cells;
    for (const std::string& line : watched.back()) cells += line;
    std::string joined(cells.size() + kN + 1, '\0');
    joined.resize(JoinLineWords(cells.data(), kN, kW, joined.data()));
    EXPECT_EQ(joined, text);
  }
  // A paste is a change as well.
  SetUp();
  watched.clear();
  probe.Paste("pasted\nwords");
  probe.Key(key::kEscape);
  std::string text = Layout({"hello"}, kW);
  ASSERT_FALSE(Run([&] { EditBox(text, kTop, kLeft, kBottom, kRight14, Watch); }).has_value());
  ASSERT_EQ(watched.size(), 2u);
  std::string cells;
  for (const std::string& line : watched.back()) cells += line;
  std::string joined(cells.size() + kN + 1, '\0');
  joined.resize(JoinLineWords(cells.data(), kN, kW, joined.data()));
  EXPECT_EQ(joined, text);
  EXPECT_EQ(text.substr(0, 12), "pasted words");
}

}  // namespace
